/*
 * Presents a TableDataSet's rows as a Qt table model, one column per GridColumn, each column bound
 * once to a data-set field index. When a sort column is set, m_order maps view rows to data rows
 * and m_inverse maps back; both empty means the two coincide. The data set's signals drive the
 * model: a row change resets it and rebuilds the order, a value change repaints only the current
 * row's cells for that field, and a state change resets only when the shown row count differs.
 * sort reorders while keeping persistent indexes on their data rows.
 */
#include "DataSetModel.h"

#include "RegionalFormats.h"
#include "TableDataSet.h"

#include <QColor>

#include <algorithm>
#include <numeric>

namespace renkalo {

DataSetModel::DataSetModel(TableDataSet *dataSet, QList<GridColumn> columns, QObject *parent)
    : QAbstractTableModel(parent), m_dataSet(dataSet), m_columns(std::move(columns))
{
    // m_fields runs parallel to m_columns, so column c reads field m_fields[c] without a lookup by
    // name later.
    for (const GridColumn &c : std::as_const(m_columns))
        m_fields.append(dataSet->fieldIndex(QLatin1String(c.field)));
    m_rows = dataSet->active() ? dataSet->recordCount() : 0;
    buildOrder();
    connect(dataSet, &TableDataSet::rowsChanged, this, &DataSetModel::rowsChanged);
    connect(dataSet, &TableDataSet::valueChanged, this, &DataSetModel::valueChanged);
    connect(dataSet, &TableDataSet::currentRowChanged, this, &DataSetModel::currentRowChanged);
    connect(dataSet, &TableDataSet::stateChanged, this, [this] {
        // The row count follows the state too: a closed data set shows no rows.
        if ((m_dataSet->active() ? m_dataSet->recordCount() : 0) != m_rows)
            rowsChanged();
        emit stateChanged();
    });
}

int DataSetModel::dataRow(int viewRow) const
{
    if (viewRow < 0 || viewRow >= m_rows)
        return -1;
    // An empty order means no sort is active, so view row and data row are the same number.
    return m_order.empty() ? viewRow : m_order[static_cast<std::size_t>(viewRow)];
}

int DataSetModel::viewRow(int dataRow) const
{
    if (dataRow < 0 || dataRow >= m_rows)
        return -1;
    // Out-of-range rows give -1 both here and in dataRow, so callers must check before using the
    // result.
    return m_inverse.empty() ? dataRow : m_inverse[static_cast<std::size_t>(dataRow)];
}

QString DataSetModel::displayText(const QVariant &value, CellFormat format)
{
    if (!value.isValid())
        return {};
    switch (format) {
    case CellFormat::Text:
        return value.toString();
    case CellFormat::Date:
        return RegionalFormats::dateText(value.toDouble());
    case CellFormat::Time:
        return RegionalFormats::timeText(value.toDouble());
    case CellFormat::Volume:
        return QString::number(value.toInt());
    }
    return {};
}

QString DataSetModel::displayText(int row, int column) const
{
    return displayText(m_dataSet->value(dataRow(row), m_fields[column]), m_columns[column].format);
}

int DataSetModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int DataSetModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

QVariant DataSetModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return displayText(index.row(), index.column());
    case Qt::EditRole:
        return m_dataSet->value(dataRow(index.row()), m_fields[index.column()]);
    case Qt::TextAlignmentRole:
        // The column sets only the horizontal alignment; every cell is centred vertically.
        return QVariant::fromValue(m_columns[index.column()].cellAlign | Qt::AlignVCenter);
    case Qt::BackgroundRole:
        // A value the journal cannot read shows empty on a warning colour.
        if (m_dataSet->unreadable(dataRow(index.row()), m_fields[index.column()]))
            return QColor(255, 200, 200);
        return {};
    case Qt::ToolTipRole:
        if (m_dataSet->unreadable(dataRow(index.row()), m_fields[index.column()]))
            return QStringLiteral("Значение в файле не читается: его записала другая программа. "
                                  "Оно остаётся в файле как есть, пока здесь не введено новое.");
        return {};
    default:
        return {};
    }
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only horizontal headers carry captions; a vertical header gets nothing from the model.
    if (orientation == Qt::Vertical || section < 0 || section >= m_columns.size())
        return {};
    if (role == Qt::DisplayRole)
        return m_columns[section].caption;
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    return {};
}

Qt::ItemFlags DataSetModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

void DataSetModel::rowsChanged()
{
    // A full reset, because both the row count and the sorted order may have changed.
    beginResetModel();
    m_rows = m_dataSet->active() ? m_dataSet->recordCount() : 0;
    buildOrder();
    endResetModel();
}

void DataSetModel::valueChanged(int field)
{
    // Only the current row is treated as edited; if it is not shown (viewRow gives -1), nothing is
    // repainted.
    const int row = viewRow(m_dataSet->currentRow());
    if (row < 0)
        return;
    // Several columns may show one field, so each is repainted.
    for (int c = 0; c < m_fields.size(); ++c) {
        if (m_fields[c] == field)
            emit dataChanged(index(row, c), index(row, c));
    }
    // A sorted view keeps its order until the rows are next read: re-sorting under
    // the user's typing would move the row away from the pointer.
}

void DataSetModel::sort(int column, Qt::SortOrder order)
{
    emit layoutAboutToBeChanged();
    // The data row under each persistent index is taken before the order changes, so selection and
    // an open editor stay on the same record afterwards.
    const QModelIndexList before = persistentIndexList();
    QList<int> dataRows;
    for (const QModelIndex &i : before)
        dataRows.append(dataRow(i.row()));
    // An out-of-range column becomes -1, which returns the view to the data set's own order.
    m_sortColumn = column >= 0 && column < m_columns.size() ? column : -1;
    m_sortOrder = order;
    buildOrder();
    QModelIndexList after;
    for (qsizetype i = 0; i < before.size(); ++i)
        after.append(index(viewRow(dataRows[i]), before[i].column()));
    changePersistentIndexList(before, after);
    emit layoutChanged();
}

void DataSetModel::buildOrder()
{
    m_order.clear();
    m_inverse.clear();
    // No sort or no rows leaves both maps empty, the identity case.
    if (m_sortColumn < 0 || m_rows == 0)
        return;
    m_order.resize(static_cast<std::size_t>(m_rows));
    std::iota(m_order.begin(), m_order.end(), 0);
    const int field = m_fields[m_sortColumn];
    // Nulls first; equal values keep the data set's order.
    const auto less = [&](int a, int b) {
        const QVariant va = m_dataSet->value(a, field), vb = m_dataSet->value(b, field);
        if (!va.isValid() || !vb.isValid())
            return !va.isValid() && vb.isValid();
        return QVariant::compare(va, vb) == QPartialOrdering::Less;
    };
    if (m_sortOrder == Qt::AscendingOrder)
        std::stable_sort(m_order.begin(), m_order.end(), less);
    else
        std::stable_sort(m_order.begin(), m_order.end(), [&](int a, int b) { return less(b, a); });
    // A new row stands where it was inserted, before the row that had the focus,
    // until it is saved and takes its place in the order.
    if (m_dataSet->state() == DataSetState::Insert) {
        const int inserted = m_dataSet->currentRow();
        const auto at = std::find(m_order.begin(), m_order.end(), inserted);
        if (at != m_order.end()) {
            m_order.erase(at);
            const auto before = std::find(m_order.begin(), m_order.end(), inserted + 1);
            // For example, with order [3,5,0,6] and data row 5 being inserted, 5 is removed and
            // put before 6, giving [3,0,5,6]; if no row 6 exists, find returns end and the new row
            // goes last.
            m_order.insert(before, inserted);
        }
    }
    // The inverse is built from the final order, after the inserted row has been moved.
    m_inverse.resize(m_order.size());
    for (std::size_t i = 0; i < m_order.size(); ++i)
        m_inverse[static_cast<std::size_t>(m_order[i])] = static_cast<int>(i);
}

} // namespace renkalo
