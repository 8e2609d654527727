#pragma once

#include <QStyledItemDelegate>

namespace renkalo {

class DataGrid;

// The grid's cell editors: a line edit for texts and volumes, the date editor with
// its calendar, a time editor. The grid writes the values itself; the delegate
// hands it the editors' keys and focus and tells it when the user changed one.
class GridDelegate : public QStyledItemDelegate {
public:
    explicit GridDelegate(DataGrid *grid);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    // The grid writes the values itself (DataGrid::commitEditor).
    void setModelData(QWidget *, QAbstractItemModel *, const QModelIndex &) const override {}
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &) const override;

    // An editor's text as the cell shows it.
    static QString editorText(const QWidget *editor);
    // Whether the user changed the editor's value, even back to what it showed.
    static bool editorChanged(const QWidget *editor);
    // The text just written from the editor: from here on it counts as unchanged.
    static void setUnchanged(QWidget *editor, const QString &text);

protected:
    bool eventFilter(QObject *object, QEvent *event) override;

private:
    DataGrid *m_grid;
};

} // namespace renkalo
