#pragma once

#include <QAbstractTableModel>
#include <QList>

#include <vector>

namespace renkalo {

class TableDataSet;

// How a grid column shows and edits its values.
enum class CellFormat { Text, Date, Time, Volume };

struct GridColumn {
    const char *name;  // the grid column's name, e.g. "cxGrid1DBTableView1SUT"
    const char *field; // the data set's column
    QString caption;
    CellFormat format;
    int width;               // pixels
    Qt::Alignment cellAlign; // values
};

// The rows of a data set as a table for a grid, read on demand from the data set
// (no copy of the rows). The data set's notices become model signals: its rows as
// a reset, a value of the current row as a data change, its state as a change of
// the row headers (the indicator). A grid may sort its view: the model then keeps
// a permutation of the data set's rows, and the data set keeps its own order.
class DataSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    DataSetModel(TableDataSet *dataSet, QList<GridColumn> columns, QObject *parent);

    TableDataSet *dataSet() const { return m_dataSet; }
    const GridColumn &column(int index) const { return m_columns[index]; }
    int fieldOf(int column) const { return m_fields[column]; }

    // Between the grid's rows and the data set's.
    int dataRow(int viewRow) const;
    int viewRow(int dataRow) const;

    // A value as the grid shows it in a cell that is not being edited.
    QString displayText(int viewRow, int column) const;
    static QString displayText(const QVariant &value, CellFormat format);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // Sorts the view by a column; -1 goes back to the data set's order.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    int sortColumn() const { return m_sortColumn; }

signals:
    // After the rows were read again or the current row moved: the grid follows.
    void currentRowChanged();
    void stateChanged();

private:
    void rowsChanged();
    void valueChanged(int field);
    void buildOrder();

    TableDataSet *m_dataSet;
    QList<GridColumn> m_columns;
    QList<int> m_fields;
    int m_rows = 0;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    std::vector<int> m_order;   // view row -> data row, when sorted
    std::vector<int> m_inverse; // data row -> view row
};

} // namespace renkalo
