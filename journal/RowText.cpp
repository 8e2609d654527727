/*
 * Turns a journal row into Russian text for message boxes. caption maps a few field names to their
 * grid captions, and valueText formats a value the way the grids do. describe, lines and compare
 * each walk the columns that shown accepts and join "caption: value" pieces, taking values through
 * TableDataSet::value, which returns pending values for a row being edited.
 */
#include "RowText.h"

#include "RegionalFormats.h"
#include "TableAccess.h"
#include "TableDataSet.h"

#include <QStringList>

namespace renkalo {

// Column 0 is the key. A negative linkColumn matches no column, so then every column except the
// key is shown.
bool RowText::shown(const TableDataSet &table, int column)
{
    return column > 0 && column != table.definition().linkColumn;
}

// Field names are compared case-sensitively. Any name not listed is shown as it stands.
QString RowText::caption(const TableDataSet &table, int column)
{
    const QString name = table.fieldName(column);
    if (name == u"fio")
        return QStringLiteral("Ф.И.О. больного");
    if (name == u"SUT")
        return QStringLiteral("Дата");
    if (name == u"VREMIA")
        return QStringLiteral("Время");
    if (name == u"SUTML" || name == u"ML")
        return QStringLiteral("Кол. мочи(мл)");
    return name;
}

// The unreadable check comes first because unreadable values are held as null and would otherwise
// read as empty. SUT and VREMIA hold day numbers and are formatted in the system locale.
QString RowText::valueText(const TableDataSet &table, int column, const QVariant &value, bool unreadable)
{
    if (unreadable)
        return QStringLiteral("(значение, которое программа не может прочитать)");
    if (!value.isValid() || value.isNull())
        return QStringLiteral("(пусто)");
    const QString name = table.fieldName(column);
    if (name == u"SUT")
        return RegionalFormats::dateText(value.toDouble());
    if (name == u"VREMIA")
        return RegionalFormats::timeText(value.toDouble());
    if (table.fieldKind(column) == ColumnKind::Integer)
        return QString::number(value.toInt());
    return value.toString();
}

// `row` is a screen position. The inserted row is recognised only while it is the current row of a
// data set in Insert state.
QString RowText::describe(const TableDataSet &table, int row)
{
    if (row == table.currentRow() && table.state() == DataSetState::Insert)
        return QStringLiteral("Новая запись, ещё не сохранённая");
    QStringList parts;
    for (int c = 0; c < table.fieldCount(); ++c)
        if (shown(table, c))
            parts << caption(table, c) + QStringLiteral(": ") +
                         valueText(table, c, table.value(row, c), table.unreadable(row, c));
    return parts.join(QStringLiteral(", "));
}

QString RowText::lines(const TableDataSet &table)
{
    QStringList parts;
    for (int c = 0; c < table.fieldCount(); ++c)
        if (shown(table, c))
            parts << caption(table, c) + QStringLiteral(": ") +
                         valueText(table, c, table.value(c), table.unreadable(table.currentRow(), c));
    return parts.join(u'\n');
}

// conflict.stored and conflict.storedUnreadable are indexed by column, so they must hold one entry
// for every column of the table.
QString RowText::compare(const TableDataSet &table, const RowConflict &conflict)
{
    QStringList parts;
    for (int c = 0; c < table.fieldCount(); ++c) {
        if (!shown(table, c))
            continue;
        const auto at = static_cast<std::size_t>(c);
        const QString mine = valueText(table, c, table.value(c), table.unreadable(table.currentRow(), c));
        const QString stored = valueText(table, c, conflict.stored[at], conflict.storedUnreadable[at]);
        parts << caption(table, c) + QStringLiteral(": на экране ") + mine + QStringLiteral(", в журнале ") + stored;
    }
    return parts.join(u'\n');
}

} // namespace renkalo
