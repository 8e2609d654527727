#pragma once

#include "JournalSchema.h"

#include <QString>
#include <QVariant>

#include <cstdint>
#include <optional>
#include <vector>

namespace renkalo {

// One null bit a row. No bits are held until the column holds a null, so a
// column without nulls costs nothing and reading it does no bit work.
class NullMask {
public:
    bool test(std::size_t row) const
    {
        return (row >> 6) < m_words.size() && ((m_words[row >> 6] >> (row & 63)) & 1u) != 0;
    }
    void set(std::size_t row, bool null);
    // Drops the bit of `row`; the bits after it move down one place.
    void erase(std::size_t row);
    void clear() { m_words = {}; }
    std::size_t bytesHeld() const { return m_words.capacity() * sizeof(std::uint64_t); }

private:
    std::vector<std::uint64_t> m_words;
};

// The rows of one table, or of one master's rows, held in memory column by
// column: 32-bit integers, day numbers as doubles, texts as QString, and a null
// bit per value. Rows are kept in the order they were read (the order of their
// keys); rows added later go to the end.
class RowStore {
public:
    explicit RowStore(const TableSpec &table);

    int size() const { return m_size; }
    int columnCount() const { return static_cast<int>(m_columns.size()); }
    void clear();
    void reserve(std::size_t rows);

    // Filling a row column by column, in column order, then ending it.
    void pushNull(int column);
    void pushInt(int column, qint32 value);
    void pushReal(int column, double value);
    void pushText(int column, QString value);
    void endRow();

    bool isNull(int row, int column) const { return m_columns[column].nulls.test(static_cast<std::size_t>(row)); }
    // A value the file holds that the program cannot read: held as null, and
    // marked so that it is shown as such and never written over unasked.
    bool isUnreadable(int row, int column) const
    {
        return m_columns[column].unreadable.test(static_cast<std::size_t>(row));
    }
    void setUnreadable(int row, int column, bool unreadable);
    // Marks the value just pushed, as null, in the row being filled.
    void markUnreadable(int column);
    qint32 intValue(int row, int column) const { return m_columns[column].ints[row]; }
    // Null as an invalid QVariant; integers as int, day numbers as double, texts as
    // QString.
    QVariant value(int row, int column) const;
    std::vector<QVariant> row(int row) const;

    int appendRow(const std::vector<QVariant> &values);
    void setRow(int row, const std::vector<QVariant> &values);
    void removeRow(int row);

    // Row of the key ID, or -1.
    int findKey(qint32 id) const;

    std::size_t bytesHeld() const;

private:
    struct Column {
        ColumnKind kind;
        std::vector<qint32> ints;
        std::vector<double> reals;
        std::vector<QString> texts;
        NullMask nulls;
        NullMask unreadable;
    };
    void set(int row, int column, const QVariant &value);

    std::vector<Column> m_columns;
    int m_size = 0;
};

} // namespace renkalo
