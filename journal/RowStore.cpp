/*
 * Holds a table's rows column by column. Each Column keeps one value vector for its kind and two
 * NullMask bit sets: one for nulls, one for values the file held but the program could not read. A
 * read fills a row by pushing one value per column and then calling endRow. The push and mark
 * calls use m_size as the row being filled, so endRow must come only after every column has had
 * its value. Edits go through set, and findKey treats column 0 as the integer key.
 */
#include "RowStore.h"

#include <algorithm>

namespace renkalo {

// Clearing a bit beyond the held words needs no storage, since missing words already read as zero.
// Setting a bit grows the vector just far enough to hold it. For example, row 130 lies in word 2
// at bit 2, so setting it resizes the vector to three words.
void NullMask::set(std::size_t row, bool null)
{
    const std::size_t word = row >> 6;
    if (word >= m_words.size()) {
        if (!null)
            return;
        m_words.resize(word + 1);
    }
    const std::uint64_t bit = std::uint64_t(1) << (row & 63);
    m_words[word] = null ? m_words[word] | bit : m_words[word] & ~bit;
}

// A row past the held words has only zero bits after it, so there is nothing to move. The vector
// is never shrunk; the top bit of the last word becomes zero.
void NullMask::erase(std::size_t row)
{
    const std::size_t word = row >> 6;
    if (word >= m_words.size())
        return;
    // Within the row's word the bits above it move down; each later word gives
    // its lowest bit to the word before.
    const std::uint64_t low = (std::uint64_t(1) << (row & 63)) - 1;
    std::uint64_t &w = m_words[word];
    w = (w & low) | ((w >> 1) & ~low);
    for (std::size_t i = word + 1; i < m_words.size(); ++i) {
        m_words[i - 1] |= (m_words[i] & 1u) << 63;
        m_words[i] >>= 1;
    }
}

// There is one Column per spec column, in the spec's order, so column indexes here match the table
// definition's.
RowStore::RowStore(const TableSpec &table)
{
    for (const ColumnSpec &c : table.columns)
        m_columns.push_back(Column{c.kind, {}, {}, {}, {}, {}});
}

void RowStore::clear()
{
    for (Column &c : m_columns) {
        c.ints = {};
        c.reals = {};
        c.texts = {};
        c.nulls.clear();
        c.unreadable.clear();
    }
    m_size = 0;
}

// Only the vector that the column's kind uses is reserved; the other two stay empty.
void RowStore::reserve(std::size_t rows)
{
    for (Column &c : m_columns) {
        switch (c.kind) {
        case ColumnKind::Integer:
            c.ints.reserve(rows);
            break;
        case ColumnKind::DateTime:
            c.reals.reserve(rows);
            break;
        case ColumnKind::Text:
            c.texts.reserve(rows);
            break;
        }
    }
}

// A placeholder value keeps this column's vector as long as the row count, so later rows keep
// their index. Only the null bit at m_size tells the placeholder apart from a real 0 or empty
// text.
void RowStore::pushNull(int column)
{
    Column &c = m_columns[column];
    switch (c.kind) {
    case ColumnKind::Integer:
        c.ints.push_back(0);
        break;
    case ColumnKind::DateTime:
        c.reals.push_back(0);
        break;
    case ColumnKind::Text:
        c.texts.emplace_back();
        break;
    }
    c.nulls.set(static_cast<std::size_t>(m_size), true);
}

// These pushes touch no null bit. The bit of a row not yet filled is zero, so the value reads as
// non-null.
void RowStore::pushInt(int column, qint32 value)
{
    m_columns[column].ints.push_back(value);
}

void RowStore::pushReal(int column, double value)
{
    m_columns[column].reals.push_back(value);
}

void RowStore::pushText(int column, QString value)
{
    m_columns[column].texts.push_back(std::move(value));
}

// Marks row m_size, the row being filled, so this must be called before endRow for that row.
void RowStore::markUnreadable(int column)
{
    m_columns[column].unreadable.set(static_cast<std::size_t>(m_size), true);
}

void RowStore::setUnreadable(int row, int column, bool unreadable)
{
    m_columns[column].unreadable.set(static_cast<std::size_t>(row), unreadable);
}

void RowStore::endRow()
{
    ++m_size;
}

QVariant RowStore::value(int row, int column) const
{
    const Column &c = m_columns[column];
    if (c.nulls.test(static_cast<std::size_t>(row)))
        return {};
    switch (c.kind) {
    case ColumnKind::Integer:
        return c.ints[row];
    case ColumnKind::DateTime:
        return c.reals[row];
    case ColumnKind::Text:
        return c.texts[row];
    }
    return {};
}

std::vector<QVariant> RowStore::row(int row) const
{
    std::vector<QVariant> values;
    for (int c = 0; c < columnCount(); ++c)
        values.push_back(value(row, c));
    return values;
}

// The row must already exist in the vectors. Any write clears the unreadable mark, since the value
// is now one the program set. For an invalid or null QVariant only the null bit is set, and the
// vector slot keeps its old contents.
void RowStore::set(int row, int column, const QVariant &value)
{
    Column &c = m_columns[column];
    c.unreadable.set(static_cast<std::size_t>(row), false);
    const bool null = !value.isValid() || value.isNull();
    c.nulls.set(static_cast<std::size_t>(row), null);
    if (null)
        return;
    switch (c.kind) {
    case ColumnKind::Integer:
        c.ints[row] = value.toInt();
        break;
    case ColumnKind::DateTime:
        c.reals[row] = value.toDouble();
        break;
    case ColumnKind::Text:
        c.texts[row] = value.toString();
        break;
    }
}

// Null placeholders are pushed first so that every vector grows by one. m_size is then advanced
// here instead of through endRow, and each value is written through set. `values` must hold at
// least columnCount() entries.
int RowStore::appendRow(const std::vector<QVariant> &values)
{
    for (int c = 0; c < columnCount(); ++c)
        pushNull(c);
    const int row = m_size++;
    for (int c = 0; c < columnCount(); ++c)
        set(row, c, values[c]);
    return row;
}

void RowStore::setRow(int row, const std::vector<QVariant> &values)
{
    for (int c = 0; c < columnCount(); ++c)
        set(row, c, values[c]);
}

// The value vector and both masks are erased at the same index, so every later store row moves
// down by one and stays aligned across all three.
void RowStore::removeRow(int row)
{
    for (Column &c : m_columns) {
        switch (c.kind) {
        case ColumnKind::Integer:
            c.ints.erase(c.ints.begin() + row);
            break;
        case ColumnKind::DateTime:
            c.reals.erase(c.reals.begin() + row);
            break;
        case ColumnKind::Text:
            c.texts.erase(c.texts.begin() + row);
            break;
        }
        c.nulls.erase(static_cast<std::size_t>(row));
        c.unreadable.erase(static_cast<std::size_t>(row));
    }
    --m_size;
}

// The binary search finds the first row whose key is not less than id; a null key counts as not
// less. For keys 3, 5, 9 and id 5, it ends at lo 1 and returns 1. With duplicate keys, the first
// match found is returned.
int RowStore::findKey(qint32 id) const
{
    // Keys come in ascending order when read; rows added later are larger still.
    const Column &c = m_columns[0];
    int lo = 0, hi = m_size;
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (!c.nulls.test(static_cast<std::size_t>(mid)) && c.ints[mid] < id)
            lo = mid + 1;
        else
            hi = mid;
    }
    // When the keys are out of order, the binary search can land on a wrong row. The linear scan
    // below still finds the key in that case.
    if (lo < m_size && !c.nulls.test(static_cast<std::size_t>(lo)) && c.ints[lo] == id)
        return lo;
    // Not in key order (a table whose key is not its row id): search it all.
    for (int r = 0; r < m_size; ++r) {
        if (!c.nulls.test(static_cast<std::size_t>(r)) && c.ints[r] == id)
            return r;
    }
    return -1;
}

// This is an estimate: the capacities of the vectors and masks, plus a fixed 32 bytes and the
// character capacity for each text that is not a null QString.
std::size_t RowStore::bytesHeld() const
{
    std::size_t bytes = 0;
    for (const Column &c : m_columns) {
        bytes += c.ints.capacity() * sizeof(qint32) + c.reals.capacity() * sizeof(double) +
                 c.texts.capacity() * sizeof(QString) + c.nulls.bytesHeld() + c.unreadable.bytesHeld();
        for (const QString &t : c.texts) {
            if (!t.isNull())
                bytes += 32 + static_cast<std::size_t>(t.capacity()) * sizeof(QChar);
        }
    }
    return bytes;
}

} // namespace renkalo
