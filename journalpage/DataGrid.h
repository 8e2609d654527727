#pragma once

#include "DataSetModel.h"

#include <QPointer>
#include <QTableView>

namespace renkalo {

class DataSource;
class TableDataSet;

// A grid column as a named object, as the table view's columns are named in the
// window's description, for finding it by name.
class DataGridColumn : public QObject {
    Q_OBJECT
public:
    DataGridColumn(const GridColumn &definition, int index, QTableView *view);
    int index() const { return m_index; }
    QString caption() const { return m_caption; }
    QString fieldName() const { return m_field; }
    int width() const;

private:
    int m_index;
    QString m_caption;
    QString m_field;
    QTableView *m_view;
};

// An editable grid over one data set, reading its rows through a DataSetModel.
// The grid's current row is the data set's: a move in the grid moves the data set
// (settling its pending row first), and a refused save question leaves both where
// they were; a move of the data set moves the grid. An indicator column marks the
// current row as browsed, edited or inserted.
//
// Two kinds: the patient grid, with the keys of a classic database grid (Insert,
// Ctrl+Delete, Down on the last row appending, Up or Down dropping an unchanged new
// row, Esc abandoning the row), and the table views of the daily and hourly grids
// (Insert, Delete with no editor open, Ctrl+Delete, a click opening the editor,
// header clicks sorting the view, columns moved by dragging their headers).
class DataGrid : public QTableView {
    Q_OBJECT
public:
    enum class Kind { Patients, TableView };
    // Fixed: one line a row and in the header. Growing: rows grow to fit their
    // text and the header's captions wrap within their columns.
    enum class Rows { Fixed, Growing };

    DataGrid(Kind kind, DataSource *source, const QList<GridColumn> &columns, QWidget *parent,
             Rows rows = Rows::Fixed);

    Kind kind() const { return m_kind; }
    DataSetModel *dataModel() const { return m_model; }
    TableDataSet *dataSet() const;
    // The cell editor now open, or nullptr.
    QWidget *cellEditor() const { return m_editor; }
    // Whether the open editor holds a change the user made: an editor only
    // opened, with nothing typed, holds nothing back.
    bool hasTypedText() const;
    // The current row's mark in the indicator column: 0 none, else the state.
    enum class Mark { None, Browse, Edit, Insert };
    Mark indicatorMark(int viewRow) const;

    // The Russian refusal of a volume that is not a whole number.
    static QString volumeRefusal(const QString &text);

signals:
    // The left button released over a data cell after a press on one.
    void cellClicked();
    // A cell editor has its place in the cell and is about to show.
    void editorPlaced(QWidget *editor);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;
    void keyboardSearch(const QString &search) override;
    bool event(QEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;
    void commitData(QWidget *editor) override;

public:
    // What becomes of a text the row cannot take: shown now, handed to the save
    // that asked for the edits, or kept in the editor without a word.
    enum class Refusal { Report, HandToSave, Keep };

private:
    friend class GridSelection;
    friend class GridDelegate;
    friend class IndicatorHeader;

    // Moves the data set to a data row; false when a question was refused or an
    // error shown.
    bool requestMove(int dataRow);
    void syncCurrent();
    // The data set asks for unsaved edits: the open editor's text is written.
    void writeEdits();
    // Writes the editor's text into the pending row when the user changed it;
    // false when the text was refused (the editor keeps it).
    bool commitEditor(Refusal how);
    void closeCellEditor();
    // Opens the cell's editor where one may open; elsewhere nothing happens.
    void openEditor(const QModelIndex &index);
    void editorModified();
    void editorKey(QKeyEvent *event);
    // Tab or Shift+Tab out of an editor: the next or previous cell, its editor open.
    void tabToCell(bool back);
    // A press on a row's indicator.
    void indicatorPressed(int viewRow);
    // Whether a page up or down from the current row ends early at the first or
    // last row.
    bool pageCutShort(bool up) const;
    void editorFocusLost();
    void editorCreated(QWidget *editor, const QModelIndex &index);
    void deleteRow();
    void dropUnchangedNewRow();
    bool modifiable() const;

    Kind m_kind;
    DataSource *m_source;
    DataSetModel *m_model;
    QPointer<QWidget> m_editor;
    QPersistentModelIndex m_editIndex;
    // The row (by its key) and column of an untouched editor to open again once
    // the rows read again are shown; column -1 for none.
    struct Reopen {
        QVariant key;
        int column = -1;
    } m_reopen;
    bool m_syncing = false;
    bool m_pressOnCell = false;
    // Set when a user's move was refused (a save question answered No).
    bool m_moveRefused = false;
};

} // namespace renkalo
