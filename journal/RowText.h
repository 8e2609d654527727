#pragma once

#include <QString>
#include <QVariant>

#include <vector>

namespace renkalo {

class RowConflict;
class TableDataSet;

// A journal row told in words, for the boxes that name it: each column the user
// sees, by its grid caption, with its value as the grids show it. The key and the
// link to the owner row are left out.
class RowText {
public:
    // "Время: 08:00:00, Кол. мочи(мл): 50"; a row not yet saved is said to be new.
    static QString describe(const TableDataSet &table, int row);
    // The values on screen beside those the journal holds now, a line a column:
    // "Кол. мочи(мл): на экране 99, в журнале 50".
    static QString compare(const TableDataSet &table, const RowConflict &conflict);
    // The current row's values, a line a column, as she would type them again.
    static QString lines(const TableDataSet &table);

    static QString caption(const TableDataSet &table, int column);
    static QString valueText(const TableDataSet &table, int column, const QVariant &value, bool unreadable = false);

private:
    static bool shown(const TableDataSet &table, int column);
};

} // namespace renkalo
