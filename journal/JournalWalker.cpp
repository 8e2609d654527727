#include "JournalWalker.h"

#include "DayNumberText.h"
#include "Errors.h"
#include "JournalSchema.h"
#include "SqliteStatement.h"

#include <sqlite3.h>

#include <limits>

namespace renkalo {

namespace {

std::optional<qint32> integerAt(sqlite3_stmt *stmt, int column)
{
    if (sqlite3_column_type(stmt, column) != SQLITE_INTEGER)
        return std::nullopt;
    const qint64 v = sqlite3_column_int64(stmt, column);
    if (v < std::numeric_limits<qint32>::min() || v > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return static_cast<qint32>(v);
}

std::optional<double> dateAt(sqlite3_stmt *stmt, int column, DayNumberReader &reader)
{
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
        return DayNumberText::fromJulianDay(sqlite3_column_double(stmt, column));
    case SQLITE_TEXT:
        return reader.parse(reinterpret_cast<const char *>(sqlite3_column_text(stmt, column)),
                            sqlite3_column_bytes(stmt, column));
    default:
        return std::nullopt;
    }
}

} // namespace

JournalWalker::JournalWalker(sqlite3 *db) : m_db(db)
{
    for (const TableSpec *table :
         {&JournalSchema::patients(), &JournalSchema::days(), &JournalSchema::hours()}) {
        const QString problem = JournalSchema::check(db, *table, QLatin1String(table->name));
        if (!problem.isEmpty())
            throw Error(problem);
    }
}

bool JournalWalker::walk(std::optional<qint32> patient, Visitor &visitor)
{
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
    SqliteStatement hours(m_db, QByteArray("SELECT VREMIA, ML FROM VREMIA WHERE IDT = ? ORDER BY ID"));
    DayNumberReader dayReader;
    DayNumberReader hourReader;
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
            visitor.day({dateAt(d, 1, dayReader), integerAt(d, 2)});
            hours.reset();
            hours.bindInt(1, days.columnInt(0));
            while (hours.step()) {
                sqlite3_stmt *h = hours.handle();
                visitor.hour({dateAt(h, 0, hourReader), integerAt(h, 1)});
            }
            visitor.dayEnd();
        }
    }
    return found;
}

} // namespace renkalo
