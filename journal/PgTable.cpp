/*
 * Reads and writes one journal table on a PostgreSQL server for the data set, with every public
 * operation run through the connection's onFile and the server reached by db(). Statements are
 * built from the spec's names in lower case and take their values as numbered parameters. Reads
 * decode libpq's text into a RowStore; a value a column cannot hold is stored as null, marked
 * unreadable and noted. A write runs in a PgTransaction: check the row against what was read, hold
 * the owner row, write with RETURNING, take the server's row back, then commit. A commit whose
 * answer was lost with the connection is kept in m_inDoubt, and keptEarlier settles it at the next
 * matching write.
 */
#include "PgTable.h"

#include "DayNumberText.h"
#include "Errors.h"
#include "JournalConnection.h"
#include "PgDatabase.h"
#include "PgSchema.h"
#include "RowStore.h"

#include <QObject>

#include <charconv>
#include <limits>
#include <utility>

namespace renkalo {

namespace {

// The whole text must be a decimal number that fits in 32 bits. "12a" fails the end check, an
// empty text fails in from_chars, and "2147483648" parses as 64 bits but is over the limit.
std::optional<qint32> readInt(const char *text, int length)
{
    qint64 v = 0;
    const auto [end, error] = std::from_chars(text, text + length, v);
    if (error != std::errc() || end != text + length || v < std::numeric_limits<qint32>::min() ||
        v > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return static_cast<qint32>(v);
}

// The lower bound is inclusive and the upper exclusive; decode and read both use it, so both
// reject the same day numbers.
bool dayInRange(double day)
{
    return day >= -693593.0 && day < 2958466.0;
}

} // namespace

PgTable::PgTable(const TableSpec &table, JournalConnection *connection, const QObject *owner)
    : m_spec(table), m_connection(connection), m_owner(owner)
{
}

// Each call may reopen the connection, so every statement a method sends goes to an open server.
PgDatabase &PgTable::db() const
{
    // A connection lost meanwhile is opened again here, at the user's next gesture.
    m_connection->ensureOpen();
    return m_connection->server();
}

QString PgTable::name() const
{
    return m_owner ? m_owner->objectName() : QString();
}

QByteArray PgTable::table() const
{
    // The server keeps unquoted names in lower case, so the spec's name is lowered to match what
    // it reports and stores.
    return QByteArray(m_spec.name).toLower();
}

QByteArray PgTable::column(int c) const
{
    return QByteArray(m_spec.columns[static_cast<std::size_t>(c)].name).toLower();
}

QByteArray PgTable::columns() const
{
    // Columns come in spec order, so result column c is spec column c, which read and takeRow rely
    // on; id and IDN give "id, idn".
    QByteArray list;
    for (int c = 0; c < columnCount(); ++c)
        list += (c ? ", " : "") + column(c);
    return list;
}

// NULL is not handled here: callers test isNull first. On failure `value` is left as it was.
bool PgTable::decode(const char *text, int length, ColumnKind kind, QVariant &value)
{
    switch (kind) {
    case ColumnKind::Integer:
        if (const auto v = readInt(text, length)) {
            value = int(*v);
            return true;
        }
        return false;
    case ColumnKind::DateTime:
        // "infinity", a year beyond 9999 or before Christ: no date the journal shows.
        if (const auto day = DayNumberText::parse(text, length); day && dayInRange(*day)) {
            value = *day;
            return true;
        }
        return false;
    case ColumnKind::Text:
        value = QString::fromUtf8(text, length);
        return true;
    }
    return false;
}

std::optional<QByteArray> PgTable::encode(ColumnKind kind, const QVariant &value)
{
    // An invalid or null value goes out as SQL NULL.
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    switch (kind) {
    case ColumnKind::Integer:
        return QByteArray::number(value.toInt());
    case ColumnKind::DateTime:
        return DayNumberText::format(value.toDouble());
    case ColumnKind::Text:
        return value.toString().toUtf8();
    }
    return std::nullopt;
}

QString PgTable::checkSchema() const
{
    return m_connection->onFile(
        [&] { return PgSchema::check(db(), m_spec, name(), m_connection->filePath()); });
}

void PgTable::readAll(RowStore &store)
{
    // ORDER BY id hands the rows to the store in key order.
    m_connection->onFile([&] { read(store, "SELECT " + columns() + " FROM " + table() + " ORDER BY id", {}); });
}

void PgTable::readSlice(RowStore &store, std::optional<qint32> link)
{
    m_connection->onFile([&] {
        const QByteArray linkColumn = column(m_spec.linkColumn);
        const QByteArray select = "SELECT " + columns() + " FROM " + table() + " WHERE " + linkColumn;
        // A missing link reads the rows with no owner: "= NULL" would match none, so IS NULL is
        // used instead.
        if (link)
            read(store, select + " = $1 ORDER BY id", QByteArray::number(*link));
        else
            read(store, select + " IS NULL ORDER BY id", {});
    });
}

void PgTable::read(RowStore &store, const QByteArray &sql, const std::optional<QByteArray> &link)
{
    PgDatabase &server = db();
    // The store is emptied before the query, so a failing query leaves it empty rather than stale.
    store.clear();
    forgetUnreadable();
    const PgResult rows = link ? server.query(sql, {*link}) : server.query(sql);
    const int count = rows.rows();
    store.reserve(static_cast<std::size_t>(count));
    const int columns = columnCount();
    // One date reader per column, reused for every row of that column.
    std::vector<DayNumberReader> dates(static_cast<std::size_t>(columns));
    for (int r = 0; r < count; ++r) {
        for (int c = 0; c < columns; ++c) {
            if (rows.isNull(r, c)) {
                store.pushNull(c);
                continue;
            }
            const char *text = rows.text(r, c);
            const int length = rows.length(r, c);
            switch (m_spec.columns[static_cast<std::size_t>(c)].kind) {
            case ColumnKind::Integer:
                if (const auto v = readInt(text, length)) {
                    store.pushInt(c, *v);
                    continue;
                }
                break;
            case ColumnKind::DateTime:
                if (const auto day = dates[static_cast<std::size_t>(c)].parse(text, length);
                    day && dayInRange(*day)) {
                    store.pushReal(c, *day);
                    continue;
                }
                break;
            case ColumnKind::Text:
                store.pushText(c, QString::fromUtf8(text, length));
                continue;
            }
            // Reached only when an integer or date could not be read: the cell becomes null,
            // marked unreadable, and noted with the row's first column, the column's name and at
            // most 1024 characters of its text.
            store.pushNull(c);
            store.markUnreadable(c);
            noteUnreadable({rows.string(r, 0), QLatin1String(m_spec.columns[static_cast<std::size_t>(c)].name),
                            QString::fromUtf8(text, std::min(length, 1024))});
        }
        store.endRow();
    }
}

void PgTable::checkOwner(const std::vector<QVariant> &values, const TableSpec *owner)
{
    // Nothing to check without an owner table, without a link column, or when the link is null.
    if (!owner || m_spec.linkColumn < 0 || !values[static_cast<std::size_t>(m_spec.linkColumn)].isValid())
        return;
    // Held until the write commits: the owner cannot go meanwhile.
    const PgResult exists =
        db().query("SELECT 1 FROM " + QByteArray(owner->name).toLower() + " WHERE id = $1 FOR KEY SHARE",
                   {QByteArray::number(values[static_cast<std::size_t>(m_spec.linkColumn)].toInt())});
    // No row: the owner was deleted, and the write is refused before anything is written.
    if (exists.rows() == 0)
        throw Error(ownerGoneText(*owner));
}

// Reads row 0 only; callers make sure the result has exactly one row. NULL gives an invalid value
// that is not unreadable, and a failed decode gives an invalid value that is.
void PgTable::takeRow(const PgResult &result, std::vector<QVariant> &values, std::vector<bool> &unreadable)
{
    for (int c = 0; c < columnCount(); ++c) {
        const auto at = static_cast<std::size_t>(c);
        if (result.isNull(0, c)) {
            values[at] = QVariant();
            unreadable[at] = false;
            continue;
        }
        unreadable[at] = !decode(result.text(0, c), result.length(0, c), m_spec.columns[at].kind, values[at]);
        if (unreadable[at])
            values[at] = QVariant();
    }
}

void PgTable::commit(PgTransaction &transaction, Write write, const std::vector<QVariant> &asked,
                     const std::vector<QVariant> &written)
{
    // Any failure is rethrown, but only a lost connection leaves the write in doubt, keyed by
    // written[0], the id the server returned.
    try {
        transaction.commit();
        m_inDoubt.reset();
    } catch (const PgError &e) {
        if (e.connectionLost())
            m_inDoubt = InDoubt{write, written[0].toInt(), asked, written};
        throw;
    }
}

bool PgTable::keptEarlier(Write write, std::optional<qint32> id, std::vector<QVariant> &values,
                          std::vector<bool> &unreadable)
{
    // An insert passes no id, so any insert in doubt matches it. A mismatch leaves the doubt in
    // place.
    if (!m_inDoubt || m_inDoubt->write != write || (id && *id != m_inDoubt->id))
        return false;
    // Taken out before checking, so only one later write tests it, whatever the answer.
    const InDoubt earlier = *std::exchange(m_inDoubt, std::nullopt);
    // A delete was kept when the row is gone.
    if (write == Write::Delete)
        return db().query("SELECT 1 FROM " + table() + " WHERE id = $1", {QByteArray::number(earlier.id)}).rows() == 0;
    // The same values again: a retry of the write in doubt.
    for (int c = 1; c < columnCount(); ++c)
        if (values[static_cast<std::size_t>(c)] != earlier.asked[static_cast<std::size_t>(c)])
            return false;
    const PgResult row = db().query("SELECT " + columns() + " FROM " + table() + " WHERE id = $1",
                                    {QByteArray::number(earlier.id)});
    if (row.rows() != 1)
        return false;
    std::vector<QVariant> stored(values.size());
    std::vector<bool> storedUnreadable(values.size(), false);
    takeRow(row, stored, storedUnreadable);
    // A new row's key is never given twice: being there, it was kept. A changed
    // row was kept when it holds what was written.
    if (write == Write::Update && stored != earlier.written)
        return false;
    values = std::move(stored);
    unreadable = std::move(storedUnreadable);
    return true;
}

// `asked` is copied before takeRow overwrites `values` with the server's row. If anything throws,
// the transaction rolls back when destroyed.
void PgTable::insert(std::vector<QVariant> &values, std::vector<bool> &unreadable, const TableSpec *owner)
{
    m_connection->onFile([&] {
        if (keptEarlier(Write::Insert, std::nullopt, values, unreadable))
            return;
        const std::vector<QVariant> asked = values;
        PgDatabase &server = db();
        PgTransaction transaction(server);
        checkOwner(values, owner);
        QByteArray names, placeholders;
        PgParams params;
        // The id is left to the identity column. With columns id, a, b the statement reads "(a, b)
        // VALUES ($1, $2)".
        for (int c = 1; c < columnCount(); ++c) {
            names += (c > 1 ? ", " : "") + column(c);
            placeholders += (c > 1 ? ", $" : "$") + QByteArray::number(c);
            params.push_back(encode(m_spec.columns[static_cast<std::size_t>(c)].kind, values[static_cast<std::size_t>(c)]));
        }
        const PgResult row = server.query("INSERT INTO " + table() + " (" + names + ") VALUES (" + placeholders +
                                              ") RETURNING " + columns(),
                                          params);
        // With RETURNING, zero rows means a trigger suppressed the insert.
        if (row.rows() != 1)
            throw Error(QStringLiteral("Журнал «%1» не принял новую запись таблицы %2: её отклонило правило "
                                       "(триггер) на сервере. Ничего не записано.")
                            .arg(m_connection->filePath(), QLatin1String(m_spec.name)));
        takeRow(row, values, unreadable);
        commit(transaction, Write::Insert, asked, values);
    });
}

void PgTable::checkUnchanged(const RowStore &store, int storeRow, Verb verb, const TableSpec *owner)
{
    const QVariant id = store.value(storeRow, 0);
    if (!id.isValid())
        throw Error(collisionText(verb, m_connection->filePath()));
    // Locked until the write commits: no other workstation changes it between the
    // comparison and the write.
    const PgResult current = db().query("SELECT " + columns() + " FROM " + table() + " WHERE id = $1 FOR UPDATE",
                                        {QByteArray::number(id.toInt())});
    if (current.rows() != 1) {
        // For a row gone, the owner is looked up without a lock, only to tell the user whether the
        // row could be written again.
        const QVariant link = m_spec.linkColumn < 0 ? QVariant() : store.value(storeRow, m_spec.linkColumn);
        const bool ownerThere =
            owner && link.isValid() &&
            db().query("SELECT 1 FROM " + QByteArray(owner->name).toLower() + " WHERE id = $1",
                       {QByteArray::number(link.toInt())})
                    .rows() == 1;
        refuseChange(verb, m_connection->filePath(), id.toInt(), {}, {}, ownerThere);
    }
    std::vector<QVariant> stored(static_cast<std::size_t>(columnCount()));
    std::vector<bool> unreadable(stored.size(), false);
    takeRow(current, stored, unreadable);
    bool same = true;
    for (int c = 0; c < columnCount(); ++c) {
        const auto at = static_cast<std::size_t>(c);
        // A cell unreadable in the store must still be unreadable on the server, and its value is
        // not compared. A readable cell must be readable and equal.
        if (store.isUnreadable(storeRow, c) ? !unreadable[at] : (unreadable[at] || stored[at] != store.value(storeRow, c)))
            same = false;
    }
    if (!same)
        refuseChange(verb, m_connection->filePath(), id.toInt(), std::move(stored), std::move(unreadable), true);
}

void PgTable::update(const RowStore &store, int storeRow, const std::vector<bool> &touched,
                     std::vector<QVariant> &values, std::vector<bool> &unreadable, const TableSpec *owner)
{
    m_connection->onFile([&] {
        if (keptEarlier(Write::Update, store.value(storeRow, 0).toInt(), values, unreadable))
            return;
        const std::vector<QVariant> asked = values;
        PgDatabase &server = db();
        PgTransaction transaction(server);
        checkUnchanged(store, storeRow, Verb::Update, owner);
        checkOwner(values, owner);
        // Unreadable cells the user did not touch are left as the server has them.
        const auto written = [&](int c) {
            return !store.isUnreadable(storeRow, c) || touched[static_cast<std::size_t>(c)];
        };
        QByteArray assignments;
        PgParams params;
        for (int c = 1; c < columnCount(); ++c)
            if (written(c)) {
                params.push_back(
                    encode(m_spec.columns[static_cast<std::size_t>(c)].kind, values[static_cast<std::size_t>(c)]));
                assignments += (assignments.isEmpty() ? "" : ", ") + column(c) + " = $" +
                               QByteArray::number(params.size());
            }
        // The id is the last parameter. With columns 1 and 3 written: "a = $1, c = $2 WHERE id =
        // $3".
        params.push_back(QByteArray::number(store.value(storeRow, 0).toInt()));
        const QByteArray where = " WHERE id = $" + QByteArray::number(params.size());
        // With nothing to assign, the locked row is simply read back, so `values` still gets the
        // server's row.
        const PgResult row =
            assignments.isEmpty()
                ? server.query("SELECT " + columns() + " FROM " + table() + where, params)
                : server.query("UPDATE " + table() + " SET " + assignments + where + " RETURNING " + columns(), params);
        if (row.rows() != 1)
            throw Error(collisionText(Verb::Update, m_connection->filePath()));
        takeRow(row, values, unreadable);
        commit(transaction, Write::Update, asked, values);
    });
}

void PgTable::remove(const RowStore &store, int storeRow)
{
    m_connection->onFile([&] {
        std::vector<QVariant> row = store.row(storeRow);
        std::vector<bool> unreadable(row.size(), false);
        // The delete path of keptEarlier leaves `row` as it is.
        if (keptEarlier(Write::Delete, row[0].toInt(), row, unreadable))
            return;
        PgDatabase &server = db();
        PgTransaction transaction(server);
        checkUnchanged(store, storeRow, Verb::Delete, nullptr);
        const PgResult gone = server.query("DELETE FROM " + table() + " WHERE id = $1",
                                           {QByteArray::number(store.value(storeRow, 0).toInt())});
        // Anything but one row deleted counts as a collision; the transaction rolls back with the
        // throw.
        if (gone.affected() != 1)
            throw Error(collisionText(Verb::Delete, m_connection->filePath()));
        // The row is passed as both asked and written, so an in-doubt delete is keyed by row[0],
        // its id.
        commit(transaction, Write::Delete, row, row);
    });
}

} // namespace renkalo
