/*
 * Reads and writes one table of a journal file through SQLite, and each public method runs its
 * work inside the connection's onFile. Reads select every column, optionally filtered by the link
 * column, and push each value into a RowStore by its column kind. A value the kind cannot hold
 * becomes a marked null and is passed to noteUnreadable. Writes run in a SqliteTransaction. Update
 * and delete first compare the stored row with the one read (checkUnchanged), insert and update
 * check the owner row, and then the row is read back (readBack) before commit, so that what
 * triggers did reaches the caller.
 */
#include "TableFile.h"

#include "DayNumberText.h"
#include "Errors.h"
#include "JournalConnection.h"
#include "RowStore.h"
#include "SqliteStatement.h"
#include "SqliteTransaction.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace renkalo {

namespace {

// Wraps a table or column name in double quotes, SQL's identifier quoting, so a name is never
// taken as a keyword.
QByteArray quoted(const char *name)
{
    return QByteArray("\"") + name + "\"";
}

// Quoted names from column `from` to the last, joined by commas: for columns a, b, c and from 1 it
// gives "b", "c". From 0 includes the key at index 0, and a `from` past the end gives an empty
// list.
QByteArray columnList(const TableSpec &table, int from)
{
    QByteArray list;
    for (std::size_t c = static_cast<std::size_t>(from); c < table.columns.size(); ++c) {
        if (!list.isEmpty())
            list += ", ";
        list += quoted(table.columns[c].name);
    }
    return list;
}

} // namespace

namespace {

// A stored value as the data set holds it; false when the column cannot hold it.
bool decode(sqlite3_stmt *stmt, int column, ColumnKind kind, QVariant &value)
{
    const int type = sqlite3_column_type(stmt, column);
    // A stored NULL is an empty value for every kind and counts as readable.
    if (type == SQLITE_NULL) {
        value = QVariant();
        return true;
    }
    switch (kind) {
    case ColumnKind::Integer: {
        // Only SQLite integers within qint32 are accepted: a stored 2147483648 is refused, and so
        // is the text '5'.
        if (type != SQLITE_INTEGER)
            return false;
        const qint64 v = sqlite3_column_int64(stmt, column);
        if (v < std::numeric_limits<qint32>::min() || v > std::numeric_limits<qint32>::max())
            return false;
        value = static_cast<int>(v);
        return true;
    }
    case ColumnKind::DateTime: {
        if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) {
            // A Julian day of years 1 to 9999; anything else (infinities, 1e300) is
            // no date the journal can show or store.
            const double day = DayNumberText::fromJulianDay(sqlite3_column_double(stmt, column));
            if (!std::isfinite(day) || day < -693593.0 || day >= 2958466.0)
                return false;
            value = day;
            return true;
        }
        // Text or a blob is parsed as a date text; a failed parse makes the value unreadable.
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, column));
        const auto day = DayNumberText::parse(text, sqlite3_column_bytes(stmt, column));
        if (!day)
            return false;
        value = *day;
        return true;
    }
    case ColumnKind::Text: {
        // Any stored type is taken through SQLite's text conversion, so a Text column never
        // refuses a value.
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, column));
        value = QString::fromUtf8(text, sqlite3_column_bytes(stmt, column));
        return true;
    }
    }
    // Reached only for a kind outside the three handled above.
    return false;
}

// An invalid or null QVariant binds SQL NULL whatever the kind. Dates are written in
// DayNumberText's text form rather than as numbers, and integers go through toInt.
void bindValue(SqliteStatement &statement, int position, ColumnKind kind, const QVariant &value)
{
    if (!value.isValid() || value.isNull()) {
        statement.bindNull(position);
        return;
    }
    switch (kind) {
    case ColumnKind::Integer:
        statement.bindInt(position, value.toInt());
        break;
    case ColumnKind::DateTime:
        statement.bindText(position, DayNumberText::format(value.toDouble()));
        break;
    case ColumnKind::Text:
        statement.bindText(position, value.toString());
        break;
    }
}

} // namespace

// Only a reference to table is kept, so the TableSpec must outlive this object.
TableFile::TableFile(const TableSpec &table, JournalConnection *connection, const QObject *owner)
    : m_spec(table), m_connection(connection), m_owner(owner)
{
}

QString TableFile::name() const
{
    // Without an owner the name is empty.
    return m_owner ? m_owner->objectName() : QString();
}

// Returns an empty string when the schema fits; otherwise the problem, phrased for the user by the
// connection.
QString TableFile::checkSchema() const
{
    return m_connection->onFile([&] {
        const QString problem =
            JournalSchema::check(m_connection->handle(), m_spec, name(), m_connection->filePath());
        // A missing table is told in the engine's words, which userText knows.
        return problem.isEmpty() ? problem : m_connection->userText(Error(problem));
    });
}

void TableFile::readAll(RowStore &store)
{
    // An empty filter reads every row in the order SQLite returns them.
    m_connection->onFile([&] { read(store, {}, std::nullopt); });
}

void TableFile::readSlice(RowStore &store, std::optional<qint32> link)
{
    // Without a link, the rows whose link column is NULL are read; with one, the link binds to the
    // filter's single placeholder.
    m_connection->onFile([&] {
        const QByteArray column = quoted(m_spec.columns[static_cast<std::size_t>(m_spec.linkColumn)].name);
        // The link's index finds the rows; the key keeps them in the order of entry.
        read(store,
             link ? " WHERE " + column + " = ? ORDER BY " + quoted(m_spec.columns[0].name)
                  : " WHERE " + column + " IS NULL ORDER BY " + quoted(m_spec.columns[0].name),
             link);
    });
}

// The store and the earlier unreadable notes are cleared first. A failed step throws with the rows
// read so far already in the store.
void TableFile::read(RowStore &store, const QByteArray &where, std::optional<qint32> link)
{
    sqlite3 *db = m_connection->handle();
    store.clear();
    forgetUnreadable();
    if (where.isEmpty()) {
        // Room for the rows there are: SQLite counts them from the table's pages
        // without reading a row, where the largest key may lie far beyond.
        SqliteStatement count(db, "SELECT count(*) FROM " + quoted(m_spec.name));
        // A negative count is clamped to zero before it sizes the store.
        if (count.step())
            store.reserve(static_cast<std::size_t>(std::max<qint64>(count.columnInt(0), 0)));
    }
    // Date texts are read from the stored bytes when those are UTF-8; a file of
    // UTF-16 text needs SQLite's conversion.
    const bool utf8 = m_connection->textIsUtf8();
    // The columns are selected in the spec's order, so result column c is spec column c
    // throughout.
    SqliteStatement select(db, "SELECT " + columnList(m_spec, 0) + " FROM " + quoted(m_spec.name) + where);
    if (link)
        select.bindInt(1, *link);
    sqlite3_stmt *stmt = select.handle();
    const int columns = static_cast<int>(m_spec.columns.size());
    // One DayNumberReader per column, reused for every row of that column; the entries of non-date
    // columns stay unused.
    std::vector<DayNumberReader> dates(static_cast<std::size_t>(columns));
    for (;;) {
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW)
            throw Error(QString::fromUtf8(sqlite3_errmsg(db)));
        // Fast paths push an in-range integer or a date text straight into the store. An Integer
        // column has no other path: an out-of-range integer or any other stored type goes straight
        // to the unreadable branch below. A date text the reader refuses also goes there, without
        // a retry through decode.
        for (int c = 0; c < columns; ++c) {
            const int type = sqlite3_column_type(stmt, c);
            const ColumnKind kind = m_spec.columns[c].kind;
            if (type == SQLITE_NULL) {
                store.pushNull(c);
                continue;
            }
            if (kind == ColumnKind::Integer && type == SQLITE_INTEGER) {
                const qint64 v = sqlite3_column_int64(stmt, c);
                if (v >= std::numeric_limits<qint32>::min() && v <= std::numeric_limits<qint32>::max()) {
                    store.pushInt(c, static_cast<qint32>(v));
                    continue;
                }
            } else if (kind == ColumnKind::DateTime && type == SQLITE_TEXT) {
                // UTF-8 bytes as stored, without the terminated copy that
                // sqlite3_column_text may make.
                const auto *text = utf8 ? static_cast<const char *>(sqlite3_column_blob(stmt, c))
                                        : reinterpret_cast<const char *>(sqlite3_column_text(stmt, c));
                if (const auto day =
                        dates[static_cast<std::size_t>(c)].parse(text, sqlite3_column_bytes(stmt, c))) {
                    store.pushReal(c, *day);
                    continue;
                }
            } else if (kind != ColumnKind::Integer) {
                QVariant v;
                if (decode(stmt, c, kind, v)) {
                    if (kind == ColumnKind::Text)
                        store.pushText(c, v.toString());
                    else
                        store.pushReal(c, v.toDouble());
                    continue;
                }
            }
            // Another program's value the journal cannot read: the row is kept,
            // the value held as empty and marked.
            store.pushNull(c);
            store.markUnreadable(c);
            // The row's key is read as text from column 0 for the note.
            noteUnreadable(
                {QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0))),
                 QLatin1String(m_spec.columns[c].name),
                 // Only the start is ever shown: a value of megabytes is not held whole.
                 QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, c)),
                                   std::min(sqlite3_column_bytes(stmt, c), 1024))});
        }
        // Ends the row once all its columns are pushed, whether or not some were unreadable.
        store.endRow();
    }
}

// True when the owner table has a row whose key equals link's integer value.
bool TableFile::ownerExists(const QVariant &link, const TableSpec &owner)
{
    SqliteStatement exists(m_connection->handle(), "SELECT 1 FROM " + quoted(owner.name) + " WHERE " +
                                                       quoted(owner.columns[0].name) + " = ?");
    exists.bindInt(1, link.toInt());
    return exists.step();
}

void TableFile::checkOwner(const std::vector<QVariant> &values, const TableSpec *ownerTable)
{
    // Nothing is checked without an owner table, without a link column (-1), or when the link
    // value is empty.
    if (!ownerTable || m_spec.linkColumn < 0 ||
        !values[static_cast<std::size_t>(m_spec.linkColumn)].isValid())
        return;
    if (!ownerExists(values[static_cast<std::size_t>(m_spec.linkColumn)], *ownerTable))
        throw Error(ownerGoneText(*ownerTable));
}

// Both vectors must already hold one entry per column, since they are indexed, not grown. Each
// throw leaves the caller's transaction uncommitted.
void TableFile::readBack(const QVariant &id, std::vector<QVariant> &values, std::vector<bool> &unreadable)
{
    // What the file holds now, triggers and all, is what the data set holds.
    if (!id.isValid())
        throw Error(QStringLiteral("Журнал «%1» не принял новую запись таблицы %2: её отклонило правило "
                                   "(триггер) в файле. Ничего не записано.")
                        .arg(m_connection->filePath(), QLatin1String(m_spec.name)));
    SqliteStatement current(m_connection->handle(), "SELECT " + columnList(m_spec, 0) + " FROM " +
                                                        quoted(m_spec.name) + " WHERE " +
                                                        quoted(m_spec.columns[0].name) + " = ?");
    current.bindInt(1, id.toInt());
    if (!current.step())
        throw Error(QStringLiteral("Журнал «%1» не сохранил запись таблицы %2: её удалило правило (триггер) "
                                   "в файле. Ничего не записано.")
                        .arg(m_connection->filePath(), QLatin1String(m_spec.name)));
    // The values are decoded as a read decodes them, so the caller's row matches what a fresh read
    // would give.
    for (int c = 0; c < columnCount(); ++c) {
        // A value the journal cannot read (one left unwritten, or what a trigger
        // made of it) is held empty and marked, as when read.
        const auto at = static_cast<std::size_t>(c);
        unreadable[at] = !decode(current.handle(), c, m_spec.columns[c].kind, values[at]);
        if (unreadable[at])
            values[at] = QVariant();
    }
    // Updates and deletes find the row by its key, so a key that cannot be read is refused
    // outright.
    if (unreadable[0])
        throw Error(QStringLiteral("Журнал «%1» дал записи таблицы %2 ключ, который программа не может "
                                   "прочитать. Ничего не записано.")
                        .arg(m_connection->filePath(), QLatin1String(m_spec.name)));
}

void TableFile::insert(std::vector<QVariant> &values, std::vector<bool> &unreadable, const TableSpec *owner)
{
    m_connection->onFile([&] {
        sqlite3 *db = m_connection->handle();
        SqliteTransaction transaction(db);
        checkOwner(values, owner);
        // Placeholders for every column but the key: 4 columns give "?, ?, ?".
        QByteArray placeholders;
        for (int c = 1; c < columnCount(); ++c)
            placeholders += c == 1 ? "?" : ", ?";
        QVariant id;
        {
            // The key is left out so that SQLite picks it, and RETURNING hands it back.
            SqliteStatement insert(db, "INSERT INTO " + quoted(m_spec.name) + " (" + columnList(m_spec, 1) +
                                           ") VALUES (" + placeholders + ") RETURNING " +
                                           quoted(m_spec.columns[0].name));
            // Positions start at 1 and match column index c because column 0 is left out.
            for (int c = 1; c < columnCount(); ++c)
                bindValue(insert, c, m_spec.columns[c].kind, values[c]);
            // No returned row, or a NULL key, leaves id invalid for readBack to refuse. Only a key
            // that decode refuses, one beyond qint32 or not an integer, throws here.
            if (insert.step() && !decode(insert.handle(), 0, ColumnKind::Integer, id))
                throw Error(QStringLiteral("Журнал «%1» дал новой записи таблицы %2 ключ больше 2147483647, "
                                           "которого программа не может хранить. Ничего не записано.")
                                .arg(m_connection->filePath(), QLatin1String(m_spec.name)));
            // Steps the statement to its end so that it has finished before readBack runs another
            // statement.
            while (insert.step()) {
            }
        }
        // The read-back runs inside the transaction, so a row refused there is never committed.
        readBack(id, values, unreadable);
        transaction.commit();
    });
}

void TableFile::checkUnchanged(const RowStore &store, int storeRow, Verb verb, const TableSpec *owner)
{
    const QVariant id = store.value(storeRow, 0);
    // A store row without a key cannot be matched to any stored row.
    if (!id.isValid())
        throw Error(collisionText(verb, m_connection->filePath()));
    SqliteStatement current(m_connection->handle(), "SELECT " + columnList(m_spec, 0) + " FROM " +
                                                        quoted(m_spec.name) + " WHERE " +
                                                        quoted(m_spec.columns[0].name) + " = ?");
    current.bindInt(1, id.toInt());
    // The row is gone; the last argument says whether its owner row still exists.
    if (!current.step()) {
        const QVariant link = m_spec.linkColumn < 0 ? QVariant() : store.value(storeRow, m_spec.linkColumn);
        refuseChange(verb, m_connection->filePath(), id.toInt(), {}, {},
                     owner && link.isValid() && ownerExists(link, *owner));
    }
    // The stored values are decoded fresh so that, on a difference, refuseChange is handed what
    // the file holds now.
    std::vector<QVariant> stored(static_cast<std::size_t>(columnCount()));
    std::vector<bool> unreadable(stored.size(), false);
    bool same = true;
    for (int c = 0; c < columnCount(); ++c) {
        const auto at = static_cast<std::size_t>(c);
        const bool readable = decode(current.handle(), c, m_spec.columns[c].kind, stored[at]);
        unreadable[at] = !readable;
        if (!readable)
            stored[at] = QVariant();
        // A value held as unreadable must still be one the journal cannot read.
        if (store.isUnreadable(storeRow, c) ? readable : (!readable || stored[at] != store.value(storeRow, c)))
            same = false;
    }
    if (!same)
        refuseChange(verb, m_connection->filePath(), id.toInt(), std::move(stored), std::move(unreadable), true);
}

void TableFile::update(const RowStore &store, int storeRow, const std::vector<bool> &touched,
                       std::vector<QVariant> &values, std::vector<bool> &unreadable, const TableSpec *owner)
{
    m_connection->onFile([&] {
        sqlite3 *db = m_connection->handle();
        SqliteTransaction transaction(db);
        // Saved only over the row as it was read: another program's change is never
        // overwritten.
        checkUnchanged(store, storeRow, Verb::Update, owner);
        checkOwner(values, owner);
        // A value the journal could not read stays as the file holds it unless the
        // user typed a new one.
        const auto written = [&](int c) {
            // A column is written when it was read normally, or when it was marked unreadable and
            // the user touched it.
            return !store.isUnreadable(storeRow, c) || touched[static_cast<std::size_t>(c)];
        };
        // Builds the SET list from the written columns only: with columns 1 and 3 written it is
        // "b" = ?, "d" = ?.
        QByteArray assignments;
        for (int c = 1; c < columnCount(); ++c)
            if (written(c))
                assignments += (assignments.isEmpty() ? "" : ", ") + quoted(m_spec.columns[c].name) + " = ?";
        // When every column left is an untouched unreadable one, no UPDATE runs, but the row is
        // still read back.
        if (!assignments.isEmpty()) {
            SqliteStatement update(db, "UPDATE " + quoted(m_spec.name) + " SET " + assignments + " WHERE " +
                                           quoted(m_spec.columns[0].name) + " = ?");
            // Position counts only the bound columns, so the key goes last: with two written
            // columns it binds at 3.
            int position = 0;
            for (int c = 1; c < columnCount(); ++c)
                if (written(c))
                    bindValue(update, ++position, m_spec.columns[c].kind, values[c]);
            update.bindInt(position + 1, store.value(storeRow, 0).toInt());
            update.step();
            // Any count of changed rows other than one throws the collision message, and nothing
            // is committed.
            if (sqlite3_changes(db) != 1)
                throw Error(collisionText(Verb::Update, m_connection->filePath()));
        }
        // Reads back even after an UPDATE, so values that triggers changed reach the caller.
        readBack(store.value(storeRow, 0), values, unreadable);
        transaction.commit();
    });
}

void TableFile::remove(const RowStore &store, int storeRow)
{
    m_connection->onFile([&] {
        sqlite3 *db = m_connection->handle();
        SqliteTransaction transaction(db);
        // No owner is passed, so a gone row is reported without an owner check.
        checkUnchanged(store, storeRow, Verb::Delete, nullptr);
        {
            SqliteStatement remove(db, "DELETE FROM " + quoted(m_spec.name) + " WHERE " +
                                           quoted(m_spec.columns[0].name) + " = ?");
            remove.bindInt(1, store.value(storeRow, 0).toInt());
            remove.step();
            // If the delete did not remove exactly one row, the transaction is not committed.
            if (sqlite3_changes(db) != 1)
                throw Error(collisionText(Verb::Delete, m_connection->filePath()));
        }
        transaction.commit();
    });
}

} // namespace renkalo
