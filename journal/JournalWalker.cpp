#include "JournalWalker.h"

#include "DayNumberText.h"
#include "Errors.h"
#include "JournalSchema.h"
#include "PgCursor.h"
#include "PgDatabase.h"
#include "PgSchema.h"
#include "PgTable.h"
#include "RussianPlural.h"
#include "SqliteStatement.h"
#include "VectorState.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <tuple>

namespace renkalo {

namespace {

// A column's value read as it stands in the row, without a copy. The connection
// is used by one thread, where the value's own accessors are safe and spare the
// per-call checks of the column accessors.
sqlite3_value *valueAt(sqlite3_stmt *stmt, int column)
{
    return sqlite3_column_value(stmt, column);
}

std::optional<qint32> integerOf(sqlite3_value *value)
{
    if (sqlite3_value_type(value) != SQLITE_INTEGER)
        return std::nullopt;
    const qint64 v = sqlite3_value_int64(value);
    if (v < std::numeric_limits<qint32>::min() || v > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return static_cast<qint32>(v);
}

// As the grids read a date: a Julian day of years 1 to 9999, or a text (a blob of
// text too) the date reader takes.
std::optional<double> dateOf(sqlite3_value *value, DayNumberReader &reader)
{
    switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER:
    case SQLITE_FLOAT: {
        const double day = DayNumberText::fromJulianDay(sqlite3_value_double(value));
        if (!std::isfinite(day) || day < -693593.0 || day >= 2958466.0)
            return std::nullopt;
        return day;
    }
    case SQLITE_TEXT:
    case SQLITE_BLOB:
        return reader.parse(reinterpret_cast<const char *>(sqlite3_value_text(value)),
                            sqlite3_value_bytes(value));
    default:
        return std::nullopt;
    }
}

// A value read as none that is not NULL: one the program cannot read.
bool lost(const auto &read, sqlite3_value *value)
{
    return !read && sqlite3_value_type(value) != SQLITE_NULL;
}

// The stored value as text, for the user; a long one cut.
QString storedText(sqlite3_value *value)
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(value));
    const int bytes = sqlite3_value_bytes(value);
    constexpr qsizetype quoted = JournalWalker::Unreadable::Quoted;
    // Enough bytes for the characters quoted, whatever their UTF-8 length.
    QString result = QString::fromUtf8(text, std::min<qsizetype>(bytes, quoted * 4 + 4));
    if (result.size() > quoted || bytes > quoted * 4 + 4)
        result = result.left(quoted) + QChar(0x2026);
    return result;
}

// The times of day of a journal's hours are few ("08:00:00" on every day): each
// stored text is read once, then found by its bytes.
class TimeTexts {
public:
    std::optional<double> of(sqlite3_value *value)
    {
        if (sqlite3_value_type(value) != SQLITE_TEXT)
            return dateOf(value, m_reader);
        const char *text = reinterpret_cast<const char *>(sqlite3_value_text(value));
        const int length = sqlite3_value_bytes(value);
        if (length < 8 || length > MaxLength)
            return m_reader.parse(text, length);
        // The time stands at the end: its last eight bytes pick the slot.
        quint64 tail = 0;
        std::memcpy(&tail, text + length - 8, 8);
        Slot &slot = m_slots[((tail + static_cast<quint64>(length)) * 0x9E3779B97F4A7C15ull) >> 57];
        if (slot.length != length || std::memcmp(slot.text, text, static_cast<std::size_t>(length)) != 0) {
            slot.length = length;
            std::memcpy(slot.text, text, static_cast<std::size_t>(length));
            slot.value = m_reader.parse(text, length);
        }
        return slot.value;
    }

private:
    static constexpr int MaxLength = 31;
    static constexpr unsigned Slots = 128; // the product's top seven bits
    struct Slot {
        int length = -1;
        char text[MaxLength];
        std::optional<double> value;
    };
    Slot m_slots[Slots];
    DayNumberReader m_reader;
};

// Where the hours' cursor stands, as the index orders the links: numbers by value,
// then texts and blobs; none when past the last.
struct LinkKey {
    enum Kind { Number, Other, End } kind = End;
    double number = 0;
    qint64 integer = 0;
    bool isInteger = false;

    static LinkKey of(sqlite3_value *value)
    {
        LinkKey key;
        switch (sqlite3_value_type(value)) {
        case SQLITE_INTEGER:
            key.kind = Number;
            key.isInteger = true;
            key.integer = sqlite3_value_int64(value);
            key.number = static_cast<double>(key.integer);
            break;
        case SQLITE_FLOAT:
            key.kind = Number;
            key.number = sqlite3_value_double(value);
            break;
        default:
            key.kind = Other;
        }
        return key;
    }
    // The row links to the day `day`.
    bool is(qint64 day) const { return kind == Number && compare(day) == 0; }
    // The cursor has not yet come to the day `day`'s rows.
    bool before(qint64 day) const { return kind == Number && compare(day) < 0; }

private:
    // -1, 0 or 1 as SQLite orders the number against the day: a real exactly, not
    // through the day's nearest double (2^63 - 1 is 2^63 as a double).
    int compare(qint64 day) const
    {
        if (isInteger)
            return integer < day ? -1 : integer > day ? 1 : 0;
        if (number < -9223372036854775808.0)
            return -1;
        if (number >= 9223372036854775808.0)
            return 1;
        const auto whole = static_cast<qint64>(number); // toward zero, exact
        if (whole != day)
            return whole < day ? -1 : 1;
        const double exact = static_cast<double>(whole);
        return number < exact ? -1 : number > exact ? 1 : 0;
    }
};

} // namespace

void JournalWalker::Unreadable::add(const char *table, qint64 key, const char *column, QString stored)
{
    if (m_listed.size() < Listed)
        m_listed.push_back({table, key, column, std::move(stored)});
    ++m_count;
}

QStringList JournalWalker::Unreadable::lines() const
{
    QStringList lines;
    for (const Value &v : m_listed)
        lines << QStringLiteral("table %1, ID %2, column %3: '%4'")
                     .arg(QLatin1String(v.table))
                     .arg(v.key)
                     .arg(QLatin1String(v.column), v.stored);
    if (m_count > qint64(m_listed.size()))
        lines << QStringLiteral("and %1 more").arg(m_count - qint64(m_listed.size()));
    return lines;
}

QStringList JournalWalker::Unreadable::russianLines() const
{
    QStringList lines;
    for (const Value &v : m_listed)
        lines << QStringLiteral("таблица %1, запись с ID %2, поле %3: «%4»")
                     .arg(QLatin1String(v.table))
                     .arg(v.key)
                     .arg(QLatin1String(v.column), v.stored);
    if (m_count > qint64(m_listed.size()))
        lines << QStringLiteral("и ещё %1").arg(m_count - qint64(m_listed.size()));
    return lines;
}

QString JournalWalker::Unreadable::russianWarning(const QString &file) const
{
    if (isEmpty())
        return {};
    return QStringLiteral("Файл «%1» сохранён, но %2 из журнала программа не может прочитать (их "
                          "записала другая программа): в файле они пустые, а день или запись, чья ссылка не "
                          "читается, в него не вошли:\r\n")
               .arg(file, russianCount(m_count, QStringLiteral("значение"), QStringLiteral("значения"),
                                       QStringLiteral("значений"))) +
           russianLines().join(QStringLiteral("\r\n"));
}

JournalWalker::JournalWalker(JournalSource source) : m_db(source.file()), m_server(source.server())
{
    for (const TableSpec *table :
         {&JournalSchema::patients(), &JournalSchema::days(), &JournalSchema::hours()}) {
        const QString problem = m_server ? PgSchema::check(*m_server, *table, QLatin1String(table->name),
                                                           source.journal())
                                         : JournalSchema::check(m_db, *table, QLatin1String(table->name));
        if (!problem.isEmpty())
            throw Error(problem);
    }
}

bool JournalWalker::walk(std::optional<qint32> patient, Visitor &visitor)
{
    if (m_server)
        return walkServer(patient, visitor);
    clearUpperVectorState();
    m_unreadable = Unreadable();
    // One read transaction: the rows stay consistent while another program writes.
    SqliteStatement begin(m_db, QByteArray("BEGIN"));
    begin.step();
    struct End {
        sqlite3 *db;
        ~End() { sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr); }
    } end{m_db};

    SqliteStatement patients(m_db, patient ? QByteArray("SELECT ID, fio FROM fio WHERE ID = ?")
                                           : QByteArray("SELECT ID, fio FROM fio ORDER BY ID"));
    if (patient)
        patients.bindInt(1, *patient);
    // The links are indexed, and the key rides in every index: no sorting.
    SqliteStatement days(m_db, QByteArray("SELECT ID, SUT, SUTML FROM SUT WHERE IDN = ? ORDER BY ID"));
    // One cursor over the hours in the order of their day and key. A patient's
    // days mostly follow one another in it, so the cursor goes on from one day to
    // the next, and seeks again only when it has gone past another patient's rows
    // or the next day lies behind it.
    // Without an index on the link (a journal made by another tool) every seek
    // would sort the rest of the table: each day is then read alone.
    const bool linkIndexed = JournalSchema::linkIndexed(m_db, JournalSchema::hours());
    SqliteStatement hours(m_db, linkIndexed
                                    ? QByteArray("SELECT IDT, VREMIA, ML FROM VREMIA WHERE IDT >= ? ORDER BY IDT, ID")
                                    : QByteArray("SELECT IDT, VREMIA, ML FROM VREMIA WHERE IDT = ? ORDER BY ID"));
    sqlite3_stmt *h = hours.handle();
    bool sought = false;
    qint64 soughtFrom = 0;
    LinkKey at;
    const auto step = [&] { at = hours.step() ? LinkKey::of(valueAt(h, 0)) : LinkKey{}; };

    // The key of a day's n-th hour, for naming a value that cannot be read: found
    // then, as reading every hour's key costs a tenth of the export.
    std::optional<SqliteStatement> keys;
    const auto hourKey = [&](qint64 day, qint64 n) {
        if (!keys)
            keys.emplace(m_db, QByteArray("SELECT ID FROM VREMIA WHERE IDT = ? ORDER BY ID LIMIT 1 OFFSET ?"));
        keys->reset();
        keys->bindInt(1, day);
        keys->bindInt(2, n);
        return keys->step() ? keys->columnInt(0) : qint64(0);
    };
    DayNumberReader dayReader;
    TimeTexts times;
    bool found = false;
    while (patients.step()) {
        found = true;
        const qint64 patientId = patients.columnInt(0);
        Patient p;
        p.id = static_cast<qint32>(patientId);
        p.name = patients.columnText(1);
        visitor.patient(p);
        days.reset();
        days.bindInt(1, patientId);
        while (days.step()) {
            sqlite3_stmt *d = days.handle();
            const qint64 day = days.columnInt(0);
            sqlite3_value *date = valueAt(d, 1);
            sqlite3_value *volume = valueAt(d, 2);
            const Day read{dateOf(date, dayReader), integerOf(volume)};
            if (lost(read.date, date)) [[unlikely]]
                m_unreadable.add("SUT", day, "SUT", storedText(date));
            if (lost(read.volume, volume)) [[unlikely]]
                m_unreadable.add("SUT", day, "SUTML", storedText(volume));
            visitor.day(read);
            // Every row before the cursor and after where it was sought from has
            // been passed in order: the cursor stands at the day's first row, or
            // past where it would be.
            if (!linkIndexed || !sought || soughtFrom > day || at.before(day)) {
                hours.reset();
                hours.bindInt(1, day);
                sought = true;
                soughtFrom = day;
                step();
            }
            for (qint64 n = 0; at.is(day); step(), ++n) {
                sqlite3_value *time = valueAt(h, 1);
                sqlite3_value *ml = valueAt(h, 2);
                const Hour hour{times.of(time), integerOf(ml)};
                if (lost(hour.time, time)) [[unlikely]]
                    m_unreadable.add("VREMIA", hourKey(day, n), "VREMIA", storedText(time));
                if (lost(hour.volume, ml)) [[unlikely]]
                    m_unreadable.add("VREMIA", hourKey(day, n), "ML", storedText(ml));
                visitor.hour(hour);
            }
            visitor.dayEnd();
        }
    }
    if (m_checkLinks)
        checkLinks();
    return found;
}

namespace {

// A value of the server's row; none for NULL.
struct ServerValue {
    const char *text = nullptr;
    int length = 0;
    bool null = true;

    ServerValue(const PgResult &rows, int row, int column)
    {
        null = PQgetisnull(rows.handle(), row, column) != 0;
        if (!null) {
            text = PQgetvalue(rows.handle(), row, column);
            length = PQgetlength(rows.handle(), row, column);
        }
    }
    QString stored() const
    {
        constexpr qsizetype quoted = JournalWalker::Unreadable::Quoted;
        QString result = QString::fromUtf8(text, length);
        if (result.size() > quoted)
            result = result.left(quoted) + QChar(0x2026);
        return result;
    }
};

std::optional<qint64> serverInteger(const ServerValue &value)
{
    if (value.null)
        return std::nullopt;
    qint64 v = 0;
    const auto [end, error] = std::from_chars(value.text, value.text + value.length, v);
    if (error != std::errc() || end != value.text + value.length)
        return std::nullopt;
    return v;
}

std::optional<qint32> serverVolume(const ServerValue &value)
{
    const std::optional<qint64> v = serverInteger(value);
    if (!v || *v < std::numeric_limits<qint32>::min() || *v > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return static_cast<qint32>(*v);
}

// As the data sets read a server's date: none for what the journal cannot show.
std::optional<double> serverDate(const ServerValue &value)
{
    if (value.null)
        return std::nullopt;
    QVariant day;
    if (!PgTable::decode(value.text, value.length, ColumnKind::DateTime, day))
        return std::nullopt;
    return day.toDouble();
}

// The times of day of a journal's hours are few: each text is read once.
class ServerTimes {
public:
    std::optional<double> of(const ServerValue &value)
    {
        if (value.null)
            return std::nullopt;
        const QByteArrayView text(value.text, value.length);
        if (text != m_lastText) {
            m_lastText = text.toByteArray();
            m_last = serverDate(value);
        }
        return m_last;
    }

private:
    QByteArray m_lastText;
    std::optional<double> m_last;
};

} // namespace

bool JournalWalker::walkServer(std::optional<qint32> patient, Visitor &visitor)
{
    clearUpperVectorState();
    m_unreadable = Unreadable();
    PgDatabase &db = *m_server;
    // One snapshot for the whole walk, as the file's read transaction gives: the rows
    // stay consistent while other workstations write. Within a transaction the
    // caller has begun, its own snapshot holds.
    const bool ownTransaction = PQtransactionStatus(db.handle()) == PQTRANS_IDLE;
    if (ownTransaction)
        db.queryOnce("BEGIN ISOLATION LEVEL REPEATABLE READ, READ ONLY");
    struct End {
        PgDatabase &db;
        bool own;
        ~End()
        {
            if (!own || !db.isOpen())
                return;
            try {
                db.queryOnce("ROLLBACK");
            } catch (const Error &) {
            }
        }
    } end{db, ownTransaction};

    // One pass in the walk's order: the server joins each patient's days and each
    // day's hours through the links' indexes (the hours' holds their values).
    // Days and hours whose link is NULL or leads nowhere are never reached, as in
    // a file.
    QByteArray sql = "SELECT f.id, f.fio, s.id, s.sut, s.sutml, v.id, v.vremia, v.ml FROM fio f "
                     "LEFT JOIN sut s ON s.idn = f.id LEFT JOIN vremia v ON v.idt = s.id ";
    PgParams params;
    if (patient) {
        sql += "WHERE f.id = $1 ";
        params.push_back(QByteArray::number(*patient));
    }
    sql += "ORDER BY f.id, s.id, v.id";
    std::optional<PgCursor> cursor;
    cursor.emplace(db, QByteArray("renkalo_walk"), sql, params, m_serverBatchRows);

    bool found = false;
    bool inDay = false;
    qint64 patientId = 0;
    qint64 dayId = 0;
    ServerTimes times;
    for (;;) {
        const PgResult &rows = cursor->fetch();
        const int count = rows.rows();
        if (count == 0)
            break;
        for (int r = 0; r < count; ++r) {
            const qint64 id = serverInteger(ServerValue(rows, r, 0)).value_or(0);
            if (!found || id != patientId) {
                if (inDay)
                    visitor.dayEnd();
                inDay = false;
                found = true;
                patientId = id;
                const ServerValue name(rows, r, 1);
                visitor.patient({static_cast<qint32>(id), name.null ? QString() : QString::fromUtf8(name.text, name.length)});
            }
            const std::optional<qint64> day = serverInteger(ServerValue(rows, r, 2));
            if (!day)
                continue;
            if (!inDay || *day != dayId) {
                if (inDay)
                    visitor.dayEnd();
                inDay = true;
                dayId = *day;
                const ServerValue date(rows, r, 3);
                const ServerValue volume(rows, r, 4);
                const Day read{serverDate(date), serverVolume(volume)};
                if (!read.date && !date.null) [[unlikely]]
                    m_unreadable.add("SUT", dayId, "SUT", date.stored());
                if (!read.volume && !volume.null) [[unlikely]]
                    m_unreadable.add("SUT", dayId, "SUTML", volume.stored());
                visitor.day(read);
            }
            const std::optional<qint64> hourId = serverInteger(ServerValue(rows, r, 5));
            if (!hourId)
                continue;
            const ServerValue time(rows, r, 6);
            const ServerValue ml(rows, r, 7);
            const Hour hour{times.of(time), serverVolume(ml)};
            if (!hour.time && !time.null) [[unlikely]]
                m_unreadable.add("VREMIA", *hourId, "VREMIA", time.stored());
            if (!hour.volume && !ml.null) [[unlikely]]
                m_unreadable.add("VREMIA", *hourId, "ML", ml.stored());
            visitor.hour(hour);
        }
    }
    if (inDay)
        visitor.dayEnd();
    cursor.reset();
    return found;
}

void JournalWalker::checkLinks()
{
    // A link is read as the grids read it: a whole number of 32 bits; NULL is no
    // link rather than an unreadable one. The days are few: all their links are
    // read. The hours are many: the index on their link finds at once those that
    // are no number (it orders texts and blobs after every number) or lie beyond
    // 32 bits; a fraction among them (2.5) would take a read of the whole table,
    // as long as the export itself, and is left to renkalo-db check.
    const QByteArray days = "SELECT ID, IDN FROM SUT WHERE IDN IS NOT NULL AND NOT (typeof(IDN) = 'integer' AND "
                            "IDN BETWEEN -2147483648 AND 2147483647) ORDER BY ID";
    // In the index's order: ordered by key, SQLite would read the table instead.
    const QByteArray hours = "SELECT ID, IDT FROM VREMIA WHERE IDT < -2147483648 OR IDT > 2147483647";
    for (const auto &[sql, table, link] : {std::tuple{days, "SUT", "IDN"}, std::tuple{hours, "VREMIA", "IDT"}}) {
        SqliteStatement bad(m_db, sql);
        while (bad.step())
            m_unreadable.add(table, bad.columnInt(0), link, storedText(valueAt(bad.handle(), 1)));
    }
}

} // namespace renkalo
