#include "JournalCopyTool.h"

#include "BackupFolder.h"
#include "DayNumberText.h"
#include "Errors.h"
#include "ExportFile.h"
#include "JournalBackup.h"
#include "JournalFileTool.h"
#include "JournalOpening.h"
#include "JournalSchema.h"
#include "NoReplaceRename.h"
#include "PgDatabase.h"
#include "PgSchema.h"
#include "SqliteDatabase.h"
#include "SqliteStatement.h"
#include "StoredText.h"
#include "TerminalPassword.h"

#include <QByteArrayView>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStringList>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace renkalo {

namespace {

// The server's SQLSTATE for a lock that outlasted lock_timeout.
constexpr char lockNotAvailable[] = "55P03";

enum class Kind { Integer, DateTime, Text, Weight };

struct Column {
    QByteArray name; // as the file names it
    Kind kind;
    int maxLength;
};

// One of the journal's tables as it is copied: its columns, and the patients'
// weight VES after them when the source has it.
struct Table {
    const TableSpec *definition;
    std::vector<Column> columns;

    QByteArray name() const { return definition->name; }
    QByteArray serverName() const { return name().toLower(); }
};

std::vector<Table> journalTables(bool weight)
{
    std::vector<Table> tables;
    for (const TableSpec *definition : {&JournalSchema::patients(), &JournalSchema::days(), &JournalSchema::hours()}) {
        Table table{definition, {}};
        for (const ColumnSpec &c : definition->columns)
            table.columns.push_back({c.name, c.kind == ColumnKind::Integer    ? Kind::Integer
                                             : c.kind == ColumnKind::DateTime ? Kind::DateTime
                                                                              : Kind::Text,
                                     c.maxLength});
        if (weight && definition == &JournalSchema::patients())
            table.columns.push_back({"VES", Kind::Weight, 0});
        tables.push_back(std::move(table));
    }
    return tables;
}

// A value in the form both engines take: integers and weights as the text of the
// number, date-times as the file's ISO text ("2024-03-01 08:00:00[.123]"), texts as
// UTF-8.
struct Field {
    const char *data = nullptr;
    int size = 0;
    bool null = true;
};

// Room for a value made on the way: a number's or a date's text.
struct Scratch {
    char number[40];
    QByteArray text;
};

[[noreturn]] void refuse(const Table &table, const Field &key, const Column &column, QByteArrayView stored,
                         const QString &why = QString())
{
    throw Error(QStringLiteral("unreadable value: table %1, ID %2, column %3: '%4'%5")
                    .arg(QLatin1String(table.name()), QString::fromUtf8(key.data, key.size),
                         QLatin1String(column.name), visibleText(stored), why));
}

std::optional<qint64> readInteger(const char *text, int size)
{
    qint64 v = 0;
    const auto [end, error] = std::from_chars(text, text + size, v);
    if (error != std::errc() || end != text + size)
        return std::nullopt;
    return v;
}

std::optional<double> readDouble(const char *text, int size)
{
    double v = 0;
    const auto [end, error] = std::from_chars(text, text + size, v);
    if (error != std::errc() || end != text + size)
        return std::nullopt;
    return v;
}

bool fitsKey(qint64 v)
{
    return v >= std::numeric_limits<qint32>::min() && v <= std::numeric_limits<qint32>::max();
}

// The dates the journal shows: years 1 to 9999.
bool dayInRange(double day)
{
    return std::isfinite(day) && day >= -693593.0 && day < 2958466.0;
}

void setText(Field &field, Scratch &scratch, const QByteArray &text)
{
    scratch.text = text;
    field = {scratch.text.constData(), static_cast<int>(scratch.text.size()), false};
}

constexpr qint64 msPerDay = 86400000;

// A date-time text in the file's form, "YYYY-MM-DD HH:MM:SS" and the decimals of a
// second as they were given, which the copy keeps as they are (a server rounds them
// to what it keeps); false when the program cannot read it. A text in that form
// already, nearly every one, is taken where it stands.
bool dateText(DayNumberReader &reader, Field &field, Scratch &scratch)
{
    const char *text = field.data;
    const int size = field.size;
    if (!reader.parse(text, size))
        return false;
    const bool bareTime = size >= 3 && text[2] == ':';
    // The year itself: a time that rounds up to the next day is still of its own.
    if (!bareTime && std::memcmp(text, "0000", 4) == 0)
        return false;
    if (size >= 19 && text[10] == ' ' && text[16] == ':')
        return true;
    QByteArray made = bareTime ? QByteArray("1899-12-30 ") : QByteArray(text, 10) + ' ';
    const QByteArrayView time = bareTime    ? QByteArrayView(text, size)
                                : size > 11 ? QByteArrayView(text + 11, size - 11)
                                            : QByteArrayView("00:00:00");
    made += time;
    if (time.size() == 5)
        made += ":00";
    setText(field, scratch, made);
    return true;
}

// A date-time kept as SQLite's Julian day, a double: to the millisecond, about all
// it holds at that size, and within its own day. False outside the years 1 to 9999.
bool julianText(double julianDay, Field &field, Scratch &scratch)
{
    const double day = DayNumberText::fromJulianDay(julianDay);
    if (!dayInRange(std::trunc(day)))
        return false;
    const auto days = static_cast<qint64>(std::trunc(day));
    const qint64 ms =
        std::min(std::llround(std::fabs(day - static_cast<double>(days)) * msPerDay), msPerDay - 1);
    setText(field, scratch, DayNumberText::format(DayNumberText::compose(days, ms)));
    return true;
}

// Rounds the decimals of a second of a date-time text in the file's form to
// `digits`, half up and within its day: 23:59:59.9999 to the millisecond is
// 23:59:59.999, never the next day's midnight. True when the value changed.
bool roundWithinDay(Field &field, Scratch &scratch, int digits)
{
    constexpr int fractionAt = 20; // after "YYYY-MM-DD HH:MM:SS."
    if (field.size <= fractionAt + digits)
        return false;
    const char *fraction = field.data + fractionAt;
    const int given = field.size - fractionAt;
    bool changed = false;
    for (int i = digits; i < given; ++i)
        changed = changed || fraction[i] != '0';
    if (!changed) {
        field.size = digits > 0 ? fractionAt + digits : fractionAt - 1;
        return false;
    }
    const auto two = [&](int at) { return (field.data[at] - '0') * 10 + (field.data[at + 1] - '0'); };
    qint64 scale = 1;
    qint64 kept = 0;
    for (int i = 0; i < digits; ++i) {
        scale *= 10;
        kept = kept * 10 + (fraction[i] - '0');
    }
    qint64 units =
        (two(11) * 3600 + two(14) * 60 + two(17)) * scale + kept + (fraction[digits] >= '5' ? 1 : 0);
    units = std::min(units, 86400 * scale - 1);
    const qint64 seconds = units / scale;
    char text[64];
    int n = std::snprintf(text, sizeof text, "%.10s %02lld:%02lld:%02lld", field.data,
                          static_cast<long long>(seconds / 3600), static_cast<long long>(seconds / 60 % 60),
                          static_cast<long long>(seconds % 60));
    if (digits > 0)
        n += std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), ".%0*lld", digits,
                           static_cast<long long>(units % scale));
    setText(field, scratch, QByteArray(text, n));
    return true;
}

void setNumber(Field &field, Scratch &scratch, qint64 v)
{
    const auto [end, error] = std::to_chars(scratch.number, scratch.number + sizeof scratch.number, v);
    field = {scratch.number, static_cast<int>(end - scratch.number), false};
}

void setNumber(Field &field, Scratch &scratch, double v)
{
    // The shortest text that reads back as the same double.
    const auto [end, error] = std::to_chars(scratch.number, scratch.number + sizeof scratch.number, v);
    field = {scratch.number, static_cast<int>(end - scratch.number), false};
}

// ---- sources -------------------------------------------------------------------

class Source {
public:
    virtual ~Source() = default;
    // Whether the patients' table has the weight column VES.
    virtual bool hasWeight() = 0;
    // Every row of the table, in the order of its keys; each value checked as the
    // program reads it.
    virtual void read(const Table &table, const std::function<void(const Field *)> &row) = 0;
    // The largest key the table has given, a deleted last row's included; 0 when
    // none is known.
    virtual qint64 keysGiven(const Table &table) = 0;
};

class FileSource : public Source {
public:
    explicit FileSource(const QString &path) : m_db(openJournalForReading(path))
    {
        for (const TableSpec *definition : {&JournalSchema::patients(), &JournalSchema::days(), &JournalSchema::hours()})
            if (const QString problem = JournalSchema::check(m_db.handle(), *definition, QLatin1String(definition->name), path);
                !problem.isEmpty())
                throw Error(problem);
        // One moment of the journal: a program saving meanwhile waits for the copy
        // or comes after it, never half.
        m_db.exec("BEGIN");
        m_db.exec("SELECT count(*) FROM sqlite_schema");
    }
    ~FileSource() override
    {
        if (m_db.isOpen())
            sqlite3_exec(m_db.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    }

    bool hasWeight() override
    {
        SqliteStatement column(m_db.handle(),
                               QByteArray("SELECT 1 FROM pragma_table_info('fio') WHERE name = 'VES' COLLATE NOCASE"));
        return column.step();
    }

    void read(const Table &table, const std::function<void(const Field *)> &row) override
    {
        QByteArray columns;
        for (const Column &c : table.columns)
            columns += (columns.isEmpty() ? "\"" : ", \"") + c.name + "\"";
        SqliteStatement select(m_db.handle(), "SELECT " + columns + " FROM \"" + table.name() + "\" ORDER BY 1");
        sqlite3_stmt *stmt = select.handle();
        const int count = static_cast<int>(table.columns.size());
        std::vector<Field> fields(table.columns.size());
        std::vector<Scratch> scratch(table.columns.size());
        std::vector<DayNumberReader> dates(table.columns.size());
        while (select.step()) {
            for (int c = 0; c < count; ++c) {
                const auto at = static_cast<std::size_t>(c);
                Field &field = fields[at];
                const int type = sqlite3_column_type(stmt, c);
                if (type == SQLITE_NULL) {
                    field = {};
                    continue;
                }
                switch (table.columns[at].kind) {
                case Kind::Integer: {
                    const qint64 v = sqlite3_column_int64(stmt, c);
                    if (type == SQLITE_INTEGER && fitsKey(v)) {
                        setNumber(field, scratch[at], v);
                        continue;
                    }
                    break;
                }
                case Kind::DateTime:
                    if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) {
                        if (julianText(sqlite3_column_double(stmt, c), field, scratch[at]))
                            continue;
                        break;
                    }
                    field = {reinterpret_cast<const char *>(sqlite3_column_text(stmt, c)),
                             sqlite3_column_bytes(stmt, c), false};
                    if (dateText(dates[at], field, scratch[at]))
                        continue;
                    break;
                case Kind::Text:
                    field = {reinterpret_cast<const char *>(sqlite3_column_text(stmt, c)),
                             sqlite3_column_bytes(stmt, c), false};
                    continue;
                case Kind::Weight:
                    if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) {
                        setNumber(field, scratch[at], sqlite3_column_double(stmt, c));
                        continue;
                    }
                    break;
                }
                // The key itself is read first, so it names the row.
                refuse(table, fields[0], table.columns[at],
                       QByteArrayView(reinterpret_cast<const char *>(sqlite3_column_text(stmt, c)),
                                      sqlite3_column_bytes(stmt, c)));
            }
            row(fields.data());
        }
    }

    qint64 keysGiven(const Table &table) override
    {
        SqliteStatement exists(m_db.handle(), QByteArray("SELECT 1 FROM sqlite_schema WHERE name = 'sqlite_sequence'"));
        if (!exists.step())
            return 0;
        SqliteStatement seq(m_db.handle(),
                            QByteArray("SELECT max(seq) FROM sqlite_sequence WHERE name = ? COLLATE NOCASE"));
        seq.bindText(1, table.name());
        return seq.step() && seq.columnType(0) == SQLITE_INTEGER ? seq.columnInt(0) : 0;
    }

private:
    SqliteDatabase m_db;
};

// Raises the connection's failure with the server's SQLSTATE.
[[noreturn]] void raise(PGresult *result, pg_conn *conn)
{
    const char *state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    const QString text = QString::fromUtf8(result ? PQresultErrorMessage(result) : PQerrorMessage(conn)).trimmed();
    PQclear(result);
    throw PgError(text.isEmpty() ? QStringLiteral("the server gave no reason") : text.section(u'\n', 0, 0),
                  state ? QByteArray(state) : QByteArray(), PQstatus(conn) != CONNECTION_OK);
}

// Connected for the copy: a lock held by another session is waited for as the
// program waits (its busy timeout), never longer.
PgDatabase connectForCopy(const QString &name)
{
    PgDatabase db = TerminalPassword::connect(name);
    db.exec("SET lock_timeout = " + QByteArray::number(JournalConnection::busyTimeoutMs) +
            "; SET statement_timeout = 0");
    return db;
}

bool serverHasWeight(PgDatabase &db)
{
    return db.query("SELECT count(*) FROM pg_catalog.pg_attribute a JOIN pg_catalog.pg_class c ON c.oid = a.attrelid "
                    "WHERE c.relname = 'fio' AND pg_catalog.pg_table_is_visible(c.oid) AND a.attname = 'ves' "
                    "AND a.attnum > 0 AND NOT a.attisdropped")
               .string(0, 0)
               .toInt() > 0;
}

QByteArray serverColumns(const Table &table)
{
    QByteArray columns;
    for (const Column &c : table.columns)
        columns += (columns.isEmpty() ? "" : ", ") + c.name.toLower();
    return columns;
}

class ServerSource : public Source {
public:
    explicit ServerSource(const QString &name) : m_db(connectForCopy(name))
    {
        const QString shown = PgDatabase::displayName(name);
        // One moment of the journal across its tables.
        m_db.exec("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
        for (const TableSpec *definition : {&JournalSchema::patients(), &JournalSchema::days(), &JournalSchema::hours()})
            if (const QString problem = PgSchema::check(m_db, *definition, QLatin1String(definition->name), shown);
                !problem.isEmpty())
                throw Error(problem);
        // The tables are read now; no one may drop them meanwhile.
        m_db.exec("LOCK TABLE fio, sut, vremia IN ACCESS SHARE MODE");
    }

    bool hasWeight() override { return serverHasWeight(m_db); }

    void read(const Table &table, const std::function<void(const Field *)> &row) override
    {
        pg_conn *conn = m_db.handle();
        const QByteArray sql =
            "COPY (SELECT " + serverColumns(table) + " FROM " + table.serverName() + " ORDER BY id) TO STDOUT";
        PGresult *started = PQexec(conn, sql.constData());
        if (PQresultStatus(started) != PGRES_COPY_OUT)
            raise(started, conn);
        PQclear(started);
        const auto count = table.columns.size();
        std::vector<Field> fields(count);
        std::vector<Scratch> scratch(count);
        std::vector<DayNumberReader> dates(count);
        std::vector<QByteArray> unescaped(count);
        for (;;) {
            char *buffer = nullptr;
            const int size = PQgetCopyData(conn, &buffer, 0);
            if (size == -1)
                break;
            if (size < 0)
                raise(PQgetResult(conn), conn);
            const std::unique_ptr<char, void (*)(void *)> line(buffer, &PQfreemem);
            split(buffer, size, fields, unescaped);
            for (std::size_t c = 0; c < count; ++c) {
                Field &field = fields[c];
                if (field.null)
                    continue;
                bool ok = true;
                switch (table.columns[c].kind) {
                case Kind::Integer: {
                    const auto v = readInteger(field.data, field.size);
                    ok = v && fitsKey(*v);
                    break;
                }
                case Kind::DateTime:
                    // "infinity", a year before Christ or after 9999: no date the
                    // journal shows.
                    ok = dateText(dates[c], field, scratch[c]);
                    break;
                case Kind::Text:
                    break;
                case Kind::Weight: {
                    // NaN: a file keeps it as no value at all.
                    const auto v = readDouble(field.data, field.size);
                    ok = v && !std::isnan(*v);
                    break;
                }
                }
                if (!ok)
                    refuse(table, fields[0], table.columns[c], QByteArrayView(field.data, field.size));
            }
            row(fields.data());
        }
        PGresult *end = PQgetResult(conn);
        if (PQresultStatus(end) != PGRES_COMMAND_OK)
            raise(end, conn);
        PQclear(end);
        while (PGresult *more = PQgetResult(conn))
            PQclear(more);
    }

    qint64 keysGiven(const Table &table) override
    {
        const PgResult name = m_db.query("SELECT pg_catalog.pg_get_serial_sequence($1, 'id')", {table.serverName()});
        if (name.isNull(0, 0))
            return 0;
        // Before the first key is given, last_value is the one to come.
        const PgResult seq = m_db.queryOnce("SELECT CASE WHEN is_called THEN last_value ELSE last_value - 1 END FROM " +
                                            QByteArray(name.text(0, 0)));
        return seq.string(0, 0).toLongLong();
    }

private:
    // A line of COPY's text format: the fields apart by tabs (a tab in a value is
    // written \t), \N for NULL, backslash escapes within a value. A value without
    // a backslash, nearly every one, is taken where it stands.
    static void split(const char *data, int size, std::vector<Field> &fields, std::vector<QByteArray> &unescaped)
    {
        const char *p = data;
        const char *end = data + size;
        if (end != p && end[-1] == '\n')
            --end;
        for (std::size_t c = 0; c < fields.size(); ++c) {
            const char *stop = static_cast<const char *>(std::memchr(p, '\t', static_cast<std::size_t>(end - p)));
            if (!stop)
                stop = end;
            const auto length = static_cast<std::size_t>(stop - p);
            if (length == 2 && p[0] == '\\' && p[1] == 'N') {
                fields[c] = {};
            } else if (!std::memchr(p, '\\', length)) {
                fields[c] = {p, static_cast<int>(length), false};
            } else {
                QByteArray &out = unescaped[c];
                out.clear();
                for (const char *q = p; q < stop; ++q) {
                    if (*q != '\\' || q + 1 == stop) {
                        out += *q;
                        continue;
                    }
                    switch (*++q) {
                    case 'b': out += '\b'; break;
                    case 'f': out += '\f'; break;
                    case 'n': out += '\n'; break;
                    case 'r': out += '\r'; break;
                    case 't': out += '\t'; break;
                    case 'v': out += '\v'; break;
                    default: out += *q; break;
                    }
                }
                fields[c] = {out.constData(), static_cast<int>(out.size()), false};
            }
            p = stop == end ? end : stop + 1;
        }
    }

    PgDatabase m_db;
};

// ---- targets -------------------------------------------------------------------

class Target {
public:
    virtual ~Target() = default;
    virtual void begin(const Table &table) = 0;
    virtual void row(const Field *fields) = 0;
    virtual void end() = 0;
    // After the rows: no key up to `largest` is given again.
    virtual void keysGiven(const Table &table, qint64 largest) = 0;
    // `from` names the source, `rows` the rows per table.
    virtual void commit(const QString &from, const QString &rows) = 0;
    // How many date-times had more decimals of a second than the target keeps, and
    // how many it keeps.
    virtual qint64 datesRounded() const { return 0; }
    virtual int secondDecimals() const { return 0; }
};

class ServerTarget : public Target {
public:
    ServerTarget(const QString &name, const QString &shown) : m_db(connectForCopy(name))
    {
        m_db.exec("BEGIN");
        if (!PgSchema::hasJournalTables(m_db)) {
            m_db.exec(PgSchema::createStatements());
            m_weight = true;
        } else {
            prepareExisting(shown);
        }
        holdAudit();
    }
    // A failure leaves the transaction open: the connection's end rolls it back.

    void begin(const Table &table) override
    {
        m_table = &table;
        m_columns = table.columns;
        // A weight the target has no column for: refused when a patient has one.
        m_dropWeight = !m_weight && !m_columns.empty() && m_columns.back().kind == Kind::Weight;
        if (m_dropWeight)
            m_columns.pop_back();
        QByteArray columns;
        for (const Column &c : m_columns) {
            columns += (columns.isEmpty() ? "" : ", ") + c.name.toLower();
            if (c.kind == Kind::DateTime)
                m_decimals = decimalsKept(table.serverName(), c.name.toLower());
        }
        const QByteArray sql = "COPY " + table.serverName() + " (" + columns + ") FROM STDIN";
        PGresult *started = PQexec(m_db.handle(), sql.constData());
        if (PQresultStatus(started) != PGRES_COPY_IN)
            raise(started, m_db.handle());
        PQclear(started);
        m_buffer.clear();
        m_buffer.reserve(BatchBytes + 4096);
    }

    void row(const Field *fields) override
    {
        const std::size_t count = m_columns.size();
        if (m_dropWeight && !fields[count].null)
            throw Error(QStringLiteral("table fio of the target has no weight column ves for the weight of ID %1")
                            .arg(QString::fromUtf8(fields[0].data, fields[0].size)));
        for (std::size_t c = 0; c < count; ++c) {
            if (c)
                m_buffer += '\t';
            const Field &f = fields[c];
            if (f.null) {
                m_buffer += "\\N";
                continue;
            }
            if (m_columns[c].kind == Kind::Text)
                checkText(fields[0], m_columns[c], f);
            if (m_columns[c].kind == Kind::DateTime) {
                // The server would round a time of 23:59:59.9999 into the next day.
                Field rounded = f;
                if (roundWithinDay(rounded, m_scratch, m_decimals))
                    ++m_rounded;
                escape(rounded);
                continue;
            }
            escape(f);
        }
        m_buffer += '\n';
        if (m_buffer.size() >= BatchBytes)
            send();
    }

    void end() override
    {
        send();
        pg_conn *conn = m_db.handle();
        if (PQputCopyEnd(conn, nullptr) != 1)
            raise(nullptr, conn);
        PGresult *result = PQgetResult(conn);
        if (PQresultStatus(result) != PGRES_COMMAND_OK)
            raise(result, conn);
        PQclear(result);
        while (PGresult *more = PQgetResult(conn))
            PQclear(more);
    }

    void keysGiven(const Table &table, qint64 largest) override
    {
        // The last key given, as given: the key 2147483647 is the last the column
        // holds, and no key is to come after it.
        const qint64 last = std::min<qint64>(largest, std::numeric_limits<qint32>::max());
        if (last > 0)
            m_db.queryOnce("SELECT pg_catalog.setval(pg_catalog.pg_get_serial_sequence($1, 'id'), $2, true)",
                           {table.serverName(), QByteArray::number(last)});
        else
            m_db.queryOnce("SELECT pg_catalog.setval(pg_catalog.pg_get_serial_sequence($1, 'id'), 1, false)",
                           {table.serverName()});
    }

    qint64 datesRounded() const override { return m_rounded; }
    int secondDecimals() const override { return m_decimals; }

    void commit(const QString &from, const QString &rows) override
    {
        // The audit says who brought the rows in, and from where, in one row; and
        // one row for each patient brought, so that a patient's history starts
        // with the copy.
        if (!m_auditHeld.empty())
            m_db.queryOnce("WITH copy AS (SELECT jsonb_build_object('from', $1::text, 'rows', $2::text) AS v) "
                           "INSERT INTO renkalo_audit (table_name, row_id, action, new_values, patient) "
                           "SELECT 'fio, sut, vremia', NULL, 'COPY', v, NULL FROM copy "
                           "UNION ALL (SELECT 'fio', f.id, 'COPY', v, f.id FROM fio f, copy ORDER BY f.id)",
                           {from.toUtf8(), rows.toUtf8()});
        for (const auto &[table, trigger] : m_auditHeld)
            m_db.exec("ALTER TABLE " + table + " ENABLE TRIGGER " + trigger);
        m_db.exec("COMMIT");
    }

private:
    static constexpr qsizetype BatchBytes = 1 << 20;

    void prepareExisting(const QString &shown)
    {
        for (const TableSpec *definition : {&JournalSchema::patients(), &JournalSchema::days(), &JournalSchema::hours()})
            if (const QString problem = PgSchema::check(m_db, *definition, QLatin1String(definition->name), shown);
                !problem.isEmpty())
                throw Error(QStringLiteral("its tables are not a journal's: %1").arg(problem));
        // No workstation adds a row between the look and the copy.
        m_db.exec("LOCK TABLE fio, sut, vremia IN SHARE ROW EXCLUSIVE MODE");
        const PgResult rows = m_db.query("SELECT (SELECT count(*) FROM fio), (SELECT count(*) FROM sut), "
                                         "(SELECT count(*) FROM vremia)");
        if (rows.string(0, 0) != u"0" || rows.string(0, 1) != u"0" || rows.string(0, 2) != u"0")
            throw Error(QStringLiteral("the target holds rows (fio %1, SUT %2, VREMIA %3): a journal is copied into "
                                       "an empty one only")
                            .arg(rows.string(0, 0), rows.string(0, 1), rows.string(0, 2)));
        m_weight = serverHasWeight(m_db);
    }

    // The rows a copy brings were entered elsewhere, before: they go in without an
    // audit row each (which would cost far more than the copy itself), the audit
    // trigger held for this transaction alone where the tables are ours to alter,
    // and one audit row names the copy. A copy into another role's tables is
    // audited row by row.
    void holdAudit()
    {
        const PgResult triggers = m_db.query(
            "SELECT c.relname, t.tgname FROM pg_catalog.pg_trigger t "
            "JOIN pg_catalog.pg_class c ON c.oid = t.tgrelid JOIN pg_catalog.pg_proc p ON p.oid = t.tgfoid "
            "WHERE p.proname = 'renkalo_audit_row' AND c.relname IN ('fio', 'sut', 'vremia') "
            "AND pg_catalog.pg_table_is_visible(c.oid) AND t.tgenabled <> 'D' "
            "AND pg_catalog.pg_has_role(c.relowner, 'MEMBER')");
        for (int r = 0; r < triggers.rows(); ++r) {
            const QByteArray table = identifier(triggers.text(r, 0)), trigger = identifier(triggers.text(r, 1));
            m_db.exec("ALTER TABLE " + table + " DISABLE TRIGGER " + trigger);
            m_auditHeld.emplace_back(table, trigger);
        }
    }

    // The decimals of a second the column keeps: timestamp(3) keeps 3, timestamp 6.
    int decimalsKept(const QByteArray &table, const QByteArray &column)
    {
        const PgResult typmod = m_db.query("SELECT atttypmod FROM pg_catalog.pg_attribute "
                                           "WHERE attrelid = $1::regclass AND attname = $2",
                                           {table, column});
        const int precision = typmod.rows() > 0 ? typmod.string(0, 0).toInt() : -1;
        return precision >= 0 && precision < 6 ? precision : 6;
    }

    static QByteArray identifier(QByteArray name)
    {
        return '"' + name.replace('"', "\"\"") + '"';
    }

    // What the server's text column cannot take is named here, with its row.
    void checkText(const Field &key, const Column &column, const Field &f)
    {
        const QByteArrayView text(f.data, f.size);
        if (!text.isValidUtf8() || text.contains('\0'))
            refuse(*m_table, key, column, text, QStringLiteral(" (not a text the server takes)"));
        if (column.maxLength > 0) {
            int characters = 0;
            for (const char ch : text)
                characters += (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
            if (characters > column.maxLength)
                refuse(*m_table, key, column, text,
                       QStringLiteral(" (longer than the %1 characters the server's column holds)")
                           .arg(column.maxLength));
        }
    }

    void escape(const Field &f)
    {
        const char *p = f.data;
        const char *end = p + f.size;
        while (p != end) {
            const char *plain = p;
            while (p != end && *p != '\\' && *p != '\t' && *p != '\n' && *p != '\r')
                ++p;
            m_buffer.append(plain, p - plain);
            if (p == end)
                break;
            m_buffer += *p == '\\' ? "\\\\" : *p == '\t' ? "\\t" : *p == '\n' ? "\\n" : "\\r";
            ++p;
        }
    }

    void send()
    {
        if (m_buffer.isEmpty())
            return;
        if (PQputCopyData(m_db.handle(), m_buffer.constData(), static_cast<int>(m_buffer.size())) != 1)
            raise(nullptr, m_db.handle());
        m_buffer.clear();
    }

    PgDatabase m_db;
    bool m_weight = false;
    const Table *m_table = nullptr;
    std::vector<Column> m_columns;
    bool m_dropWeight = false;
    QByteArray m_buffer;
    std::vector<std::pair<QByteArray, QByteArray>> m_auditHeld;
    int m_decimals = 6;
    qint64 m_rounded = 0;
    Scratch m_scratch;
};

// The temporary a new file journal is written to beside its name: owner-only,
// locked while this process writes it (a later backup into the folder removes one
// whose writer is gone), removed unless it got its name.
class Temporary {
public:
    explicit Temporary(const QString &destination)
        : m_path(BackupFolder::temporaryName(QFileInfo(destination).absolutePath(),
                                             BackupFolder::baseName(destination))),
          m_native(QFile::encodeName(m_path))
    {
        m_fd = ::open(m_native.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
        if (m_fd < 0)
            throw Error(QStringLiteral("cannot write in %1: %2")
                            .arg(QFileInfo(destination).absolutePath(), QString::fromLocal8Bit(strerror(errno))));
        ::flock(m_fd, LOCK_EX);
        ::fchmod(m_fd, S_IRUSR | S_IWUSR);
    }
    ~Temporary()
    {
        if (!m_named)
            ::unlink(m_native.constData());
        ::close(m_fd);
    }
    Temporary(const Temporary &) = delete;
    Temporary &operator=(const Temporary &) = delete;

    const QString &path() const { return m_path; }
    const QByteArray &native() const { return m_native; }
    int fd() const { return m_fd; }
    void named() { m_named = true; }

private:
    QString m_path;
    QByteArray m_native;
    int m_fd = -1;
    bool m_named = false;
};

class FileTarget : public Target {
public:
    FileTarget(const QString &destination, bool quickCheck)
        : m_destination(QFileInfo(destination).absoluteFilePath()), m_temporary(m_destination), m_check(quickCheck)
    {
        sqlite3 *db = nullptr;
        const int rc = sqlite3_open_v2(m_temporary.native().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        m_db = std::unique_ptr<sqlite3, int (*)(sqlite3 *)>(db, &sqlite3_close_v2);
        if (rc != SQLITE_OK)
            fail();
        // A half-written temporary is thrown away, never rolled back: no side file.
        exec("PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; BEGIN;\n" + JournalSchema::createStatements() +
             JournalSchema::weightColumnStatement());
    }

    void begin(const Table &table) override
    {
        m_table = &table;
        QByteArray columns, values;
        for (const Column &c : table.columns) {
            columns += (columns.isEmpty() ? "\"" : ", \"") + c.name + "\"";
            values += values.isEmpty() ? "?" : ", ?";
        }
        m_insert = std::make_unique<SqliteStatement>(
            m_db.get(), "INSERT INTO \"" + table.name() + "\" (" + columns + ") VALUES (" + values + ")");
    }

    void row(const Field *fields) override
    {
        sqlite3_stmt *stmt = m_insert->handle();
        const int count = static_cast<int>(m_table->columns.size());
        for (int c = 0; c < count; ++c) {
            const Field &f = fields[c];
            if (f.null) {
                sqlite3_bind_null(stmt, c + 1);
                continue;
            }
            switch (m_table->columns[static_cast<std::size_t>(c)].kind) {
            case Kind::Integer:
                sqlite3_bind_int64(stmt, c + 1, readInteger(f.data, f.size).value_or(0));
                break;
            case Kind::Weight:
                sqlite3_bind_double(stmt, c + 1, readDouble(f.data, f.size).value_or(0));
                break;
            case Kind::DateTime:
            case Kind::Text:
                sqlite3_bind_text(stmt, c + 1, f.data, f.size, SQLITE_STATIC);
                break;
            }
        }
        m_insert->step();
        m_insert->reset();
    }

    void end() override { m_insert.reset(); }

    void keysGiven(const Table &table, qint64 largest) override
    {
        if (largest <= 0)
            return;
        SqliteStatement raise(m_db.get(), QByteArray("UPDATE sqlite_sequence SET seq = max(seq, ?1) WHERE name = ?2"));
        raise.bindInt(1, largest);
        raise.bindText(2, table.name());
        raise.step();
        if (sqlite3_changes(m_db.get()) == 0) {
            SqliteStatement add(m_db.get(), QByteArray("INSERT INTO sqlite_sequence (name, seq) VALUES (?2, ?1)"));
            add.bindInt(1, largest);
            add.bindText(2, table.name());
            add.step();
        }
    }

    void commit(const QString &, const QString &) override
    {
        exec("COMMIT");
        if (sqlite3_close(m_db.release()) != SQLITE_OK)
            throw Error(QStringLiteral("the new journal could not be closed"));
        if (m_check) {
            if (const QString problem = JournalBackup::check(m_temporary.path()); !problem.isEmpty())
                throw Error(QStringLiteral("the copy did not pass SQLite's quick check: %1").arg(problem));
        }
        if (::fsync(m_temporary.fd()) != 0)
            throw Error(QString::fromLocal8Bit(strerror(errno)));
        if (!renameNoReplace(m_temporary.native(), QFile::encodeName(m_destination))) {
            if (errno == EEXIST)
                throw Error(QStringLiteral("%1 was made meanwhile; nothing was written").arg(m_destination));
            throw Error(QString::fromLocal8Bit(strerror(errno)));
        }
        m_temporary.named();
        JournalBackup::syncFolder(QFileInfo(m_destination).absolutePath());
    }

private:
    void exec(const QByteArray &sql)
    {
        if (sqlite3_exec(m_db.get(), sql.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
            fail();
    }
    [[noreturn]] void fail()
    {
        throw Error(QString::fromUtf8(m_db ? sqlite3_errmsg(m_db.get()) : "out of memory"));
    }

    QString m_destination;
    Temporary m_temporary;
    bool m_check;
    std::unique_ptr<sqlite3, int (*)(sqlite3 *)> m_db{nullptr, &sqlite3_close_v2};
    const Table *m_table = nullptr;
    std::unique_ptr<SqliteStatement> m_insert;
};

// A reason as it goes into the line: the server's Russian texts end with a stop.
QString reason(QString text)
{
    if (text.endsWith(u'.'))
        text.chop(1);
    return text;
}

QString shownName(const QString &name)
{
    return PgDatabase::isServerName(name) ? PgDatabase::displayName(name) : name;
}

// Refuses a file target that exists, or whose side file does (an interrupted
// writer's journal would be applied to the new file).
bool fileTargetFree(const QString &path, QTextStream &err)
{
    for (const char *suffix : {"", "-journal", "-wal", "-shm"}) {
        const QString name = path + QLatin1String(suffix);
        struct stat st {};
        if (lstat(QFile::encodeName(name).constData(), &st) == 0) {
            err << "renkalo-db: " << name << " already exists; nothing was written\n";
            return false;
        }
    }
    return true;
}

// What a copy says of the values it had to change: the decimals of a second the
// target does not keep.
QString roundedNote(qint64 rounded, int decimals)
{
    const QString unit = decimals == 0   ? QStringLiteral("the second")
                         : decimals == 3 ? QStringLiteral("the millisecond")
                         : decimals == 6 ? QStringLiteral("the microsecond")
                                         : QStringLiteral("%1 decimals of a second").arg(decimals);
    return QStringLiteral(
               "%1 date-time%2 had more decimals of a second than the target keeps: rounded to %3, "
               "each within its own day")
        .arg(rounded)
        .arg(rounded == 1 ? QString() : QStringLiteral("s"), unit);
}

int run(const QString &source, const QString &target, bool quickCheck, QTextStream &err, QString *rowsLine,
        QStringList *notes)
{
    const bool toServer = PgDatabase::isServerName(target);
    if (!toServer) {
        const QString why =
            ExportFile::newFileRefusal(target, PgDatabase::isServerName(source) ? QString() : source, false);
        if (!why.isEmpty()) {
            err << "renkalo-db: " << why << "; nothing was written\n";
            return JournalFileTool::Failed;
        }
        if (!fileTargetFree(target, err))
            return JournalFileTool::Failed;
    }
    // What a copy killed before it finished left beside its target.
    if (!toServer)
        BackupFolder::removeStaleTemporaries(QFileInfo(target).absolutePath());
    const QString from = shownName(source), to = shownName(target);
    if (!PgDatabase::isServerName(source) && !QFileInfo(source).isFile()) {
        err << "renkalo-db: " << source << ": no such journal file; nothing was written\n";
        return JournalFileTool::Failed;
    }
    try {
        std::unique_ptr<Source> reader;
        if (PgDatabase::isServerName(source))
            reader = std::make_unique<ServerSource>(source);
        else
            reader = std::make_unique<FileSource>(source);
        std::unique_ptr<Target> writer;
        if (toServer)
            writer = std::make_unique<ServerTarget>(target, to);
        else
            writer = std::make_unique<FileTarget>(target, quickCheck);
        QStringList counts;
        for (const Table &table : journalTables(reader->hasWeight())) {
            qint64 rows = 0;
            qint64 largest = 0;
            writer->begin(table);
            reader->read(table, [&](const Field *fields) {
                // The key is never NULL: the source's check took it for its primary key.
                largest = std::max(largest, readInteger(fields[0].data, fields[0].size).value_or(0));
                writer->row(fields);
                ++rows;
            });
            writer->end();
            const qint64 given = std::max(largest, reader->keysGiven(table));
            writer->keysGiven(table, given);
            if (given >= std::numeric_limits<qint32>::max())
                *notes << QStringLiteral(
                              "table %1: its keys have reached %2, the largest the program reads: no "
                              "new row can be added to it")
                              .arg(QLatin1String(table.name()))
                              .arg(std::numeric_limits<qint32>::max());
            counts << QStringLiteral("%1 %2").arg(QLatin1String(table.name())).arg(rows);
        }
        *rowsLine = counts.join(QStringLiteral(", "));
        writer->commit(from, *rowsLine);
        if (writer->datesRounded() > 0)
            *notes << roundedNote(writer->datesRounded(), writer->secondDecimals());
    } catch (const PgError &e) {
        err << "renkalo-db: cannot copy " << from << " into " << to << ": " << reason(e.message()) << "; nothing was written\n";
        if (e.sqlState() == lockNotAvailable) {
            err << "renkalo-db: another session holds the journal's tables locked (waited "
                << JournalConnection::busyTimeoutMs / 1000 << " s); try again when it has finished\n";
            return JournalFileTool::Locked;
        }
        return JournalFileTool::Failed;
    } catch (const Error &e) {
        if (isLockedError(e))
            return reportJournalFailure(from, e, err, JournalFileTool::Failed, JournalFileTool::Locked);
        err << "renkalo-db: cannot copy " << from << " into " << to << ": " << reason(e.message()) << "; nothing was written\n";
        return JournalFileTool::Failed;
    }
    return JournalFileTool::Ok;
}

} // namespace

int JournalCopyTool::copy(const QString &source, const QString &target, QTextStream &out, QTextStream &err)
{
    QString rows;
    QStringList notes;
    const int code = run(source, target, false, err, &rows, &notes);
    if (code != JournalFileTool::Ok)
        return code;
    for (const QString &note : std::as_const(notes))
        out << "note: " << note << "\n";
    out << "Copied " << shownName(source) << " into " << shownName(target) << "\n" << rows << "\n";
    return code;
}

int JournalCopyTool::backupServer(const QString &source, const QString &destination, QTextStream &out,
                                  QTextStream &err)
{
    if (PgDatabase::isServerName(destination) || destination.isEmpty()) {
        err << "renkalo-db: backup URI DEST.mdb: a server journal is backed up into a new journal file; back up the "
               "server itself with pg_dump\n";
        return JournalFileTool::Usage;
    }
    if (QFileInfo(destination).isDir()) {
        err << "renkalo-db: " << destination << " already exists (a folder); give the new file's name\n";
        return JournalFileTool::Failed;
    }
    QString rows;
    QStringList notes;
    const int code = run(source, destination, true, err, &rows, &notes);
    if (code != JournalFileTool::Ok)
        return code;
    for (const QString &note : std::as_const(notes))
        out << "note: " << note << "\n";
    out << rows << "\nBackup written and checked: " << destination << " ("
        << QLocale::c().formattedDataSize(QFileInfo(destination).size(), 1, QLocale::DataSizeIecFormat)
        << ")\n";
    return code;
}

} // namespace renkalo
