/*
 * Builds synthetic journals for the benchmarks. generateJournal creates the schema inside one
 * transaction, then fills fio, SUT and VREMIA through three prepared inserts. Each day is linked
 * to the latest patient row, and each hour to its day, by the last inserted row id. execOrExit
 * runs the statements that bracket this work and ends the process when one fails.
 */
#include "JournalGenerator.h"

#include "JournalSchema.h"

#include <QByteArray>
#include <QFile>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace renkalo::bench {

void execOrExit(sqlite3 *db, const char *sql)
{
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", sql, sqlite3_errmsg(db));
        std::exit(1);
    }
}

int generateJournal(const QString &path, int hourRows, int hoursPerDay)
{
    sqlite3 *db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    // All the inserts sit in this one transaction, so the file is written in one commit at the
    // end.
    execOrExit(db, "BEGIN");
    execOrExit(db, JournalSchema::createStatements().constData());
    sqlite3_stmt *patient = nullptr, *day = nullptr, *hour = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO fio (fio) VALUES (?)", -1, &patient, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO SUT (IDN, SUT, SUTML) VALUES (?, ?, ?)", -1, &day, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO VREMIA (IDT, VREMIA, ML) VALUES (?, ?, ?)", -1, &hour, nullptr);
    // Only whole days are kept: 1000 rows at 24 a day give 41 days, and 984 rows. There is one day
    // even when hourRows is below hoursPerDay.
    const int days = std::max(1, hourRows / hoursPerDay);
    int patientId = 0;
    int written = 0;
    for (int d = 0; d < days; ++d) {
        // Every tenth day starts a new patient, numbered 1, 2, and so on.
        if (d % 10 == 0) {
            const QByteArray name = "Пациент " + QByteArray::number(d / 10 + 1) + " Иванович";
            sqlite3_bind_text(patient, 1, name.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_step(patient);
            sqlite3_reset(patient);
            patientId = static_cast<int>(sqlite3_last_insert_rowid(db));
        }
        char date[32];
        std::snprintf(date, sizeof date, "2024-%02d-%02d 00:00:00", d % 10 / 28 + 1, d % 10 % 28 + 1);
        sqlite3_bind_int(day, 1, patientId);
        sqlite3_bind_text(day, 2, date, -1, SQLITE_TRANSIENT);
        // The daily volume cycles through 1500–2199 ml.
        sqlite3_bind_int(day, 3, 1500 + d % 700);
        sqlite3_step(day);
        sqlite3_reset(day);
        const int dayId = static_cast<int>(sqlite3_last_insert_rowid(db));
        const int hours = std::min(hoursPerDay, hourRows - d * hoursPerDay);
        for (int h = 0; h < hours; ++h) {
            // The hours are spread evenly over 86,400 seconds: at 24 a day each step is 3600 s,
            // and at 48 it is 1800 s.
            const long long second = 86400LL * h / hoursPerDay;
            char time[32];
            std::snprintf(time, sizeof time, "1899-12-30 %02lld:%02lld:%02lld", second / 3600,
                          second / 60 % 60, second % 60);
            sqlite3_bind_int(hour, 1, dayId);
            sqlite3_bind_text(hour, 2, time, -1, SQLITE_TRANSIENT);
            // The hourly volumes cycle through 20–109 ml.
            sqlite3_bind_int(hour, 3, 20 + (d + h) % 90);
            sqlite3_step(hour);
            sqlite3_reset(hour);
            ++written;
        }
    }
    sqlite3_finalize(patient);
    sqlite3_finalize(day);
    sqlite3_finalize(hour);
    execOrExit(db, "COMMIT");
    sqlite3_close(db);
    return written;
}

} // namespace renkalo::bench
