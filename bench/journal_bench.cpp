// Generates journals of 1,000, 100,000 and 1,000,000 hourly rows (10 days a
// patient, 24 hours a day) and prints the median time of the start-up opening,
// the two re-read gestures and the moves to the next patient and day, each after
// another program changed the file, beside a step-only and a reading scan of
// VREMIA on the same file, and the bytes the data sets hold.

#include "AggregateQuery.h"
#include "Journal.h"
#include "JournalConnection.h"
#include "JournalGenerator.h"
#include "TableDataSet.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace renkalo;

namespace {

// prepare runs outside the clock and step inside it. Taking the value at size/2 is the exact
// middle for the odd run counts used here (11 or 31).
double medianMs(int runs, const std::function<void()> &prepare, const std::function<void()> &step)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        prepare();
        QElapsedTimer clock;
        clock.start();
        step();
        times.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// The engine's bytes held in all its data sets.
double bytesHeld(const Journal &journal)
{
    return static_cast<double>(journal.ADOTable1->bytesHeld() + journal.ADOTable2->bytesHeld() +
                               journal.ADOTable3->bytesHeld());
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QList<int> sizes{1000, 100000, 1000000};
    const QStringList args = QCoreApplication::arguments();
    // --rows replaces the three sizes with a single one.
    const qsizetype rowsAt = args.indexOf(QStringLiteral("--rows"));
    if (rowsAt >= 0 && rowsAt + 1 < args.size())
        sizes = {args[rowsAt + 1].toInt()};
    QTemporaryDir dir;
    std::printf("%9s %8s %8s %9s %9s %9s %9s %9s %11s %11s\n", "hour rows", "scan", "read", "open", "click",
                "enter", "next pat.", "next day", "click held", "bytes held");
    QStringList figures;
    const auto figure = [&](const char *name, int rows, double value) {
        figures << QStringLiteral("figure %1 %2 %3").arg(QLatin1String(name)).arg(rows).arg(value, 0, 'f', 4);
    };
    for (int rows : sizes) {
        const QString path = dir.filePath(QStringLiteral("journal-%1.mdb").arg(rows));
        bench::generateJournal(path, rows);
        // The largest file gets fewer runs, since each of its runs takes longest.
        const int runs = rows >= 1000000 ? 11 : 31;

        // A second connection acts as the other program; its commits come before the gestures.
        sqlite3 *other = nullptr;
        sqlite3_open(QFile::encodeName(path).constData(), &other);
        // Another program's commit before each gesture, so that nothing held can be
        // taken for the file.
        int bumps = 0;
        const auto bump = [&] {
            // Each bump writes a new name into patient 1, so every commit changes the file.
            const QByteArray sql = "UPDATE fio SET fio = 'Пациент " + QByteArray::number(++bumps) + "' WHERE ID = 1";
            bench::execOrExit(other, sql.constData());
        };
        const auto none = [] {};

        // The yardsticks, on a connection opened as the journal opens its own: the
        // step-only scan of VREMIA, and the reading scan that also takes each value
        // out (a type check, then the value).
        sqlite3 *scanner = nullptr;
        sqlite3_open_v2(QFile::encodeName(path).constData(), &scanner, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                        nullptr);
        // The scanner connection is opened outside the timings; each run prepares, steps and
        // finalizes its own statement.
        const double scan = medianMs(runs, none, [&] {
            sqlite3_stmt *stmt = nullptr;
            sqlite3_prepare_v2(scanner, "SELECT * FROM VREMIA", -1, &stmt, nullptr);
            while (sqlite3_step(stmt) == SQLITE_ROW) {
            }
            sqlite3_finalize(stmt);
        });
        long long checksum = 0;
        const double readingScan = medianMs(runs, none, [&] {
            sqlite3_stmt *stmt = nullptr;
            sqlite3_prepare_v2(scanner, "SELECT * FROM VREMIA", -1, &stmt, nullptr);
            while (sqlite3_step(stmt) == SQLITE_ROW) {
                // Each VREMIA row is read as four columns: a text column adds its length and first
                // byte, and any other column adds its integer value.
                for (int c = 0; c < 4; ++c) {
                    if (sqlite3_column_type(stmt, c) == SQLITE_TEXT)
                        checksum += sqlite3_column_bytes(stmt, c) + *static_cast<const char *>(sqlite3_column_blob(stmt, c));
                    else
                        checksum += sqlite3_column_int64(stmt, c);
                }
            }
            sqlite3_finalize(stmt);
        });
        // Each run builds, opens and destroys its own Journal inside the timed step, so the
        // teardown is counted too.
        const double open = medianMs(runs, none, [&] {
            Journal journal(nullptr, path);
            journal.open();
        });

        Journal journal(nullptr, path);
        journal.open();
        const double click = medianMs(runs, bump, [&] { journal.DBGrid1CellClick(); });
        // Unlike click, clickHeld has no bump before it, so the pair shows a click with and
        // without a changed file.
        const double clickHeld = medianMs(runs, none, [&] { journal.DBGrid1CellClick(); });
        const double enter = medianMs(runs, bump, [&] { journal.cxGrid1MouseEnter(); });
        // Before each timed step, prepare bumps the file and rewinds to the first patient when the
        // cursor is on the last one, so that next has a row to move to.
        const double nextPatient = medianMs(runs, [&] {
            bump();
            if (journal.ADOTable1->currentRow() + 1 >= journal.ADOTable1->recordCount())
                journal.ADOTable1->first();
        }, [&] { journal.ADOTable1->next(); });
        // The same wrap as for patients, applied to the days of the current data set.
        const double nextDay = medianMs(runs, [&] {
            bump();
            if (journal.ADOTable2->currentRow() + 1 >= journal.ADOTable2->recordCount())
                journal.ADOTable2->first();
        }, [&] { journal.ADOTable2->next(); });
        // Taken after all the gestures, on the data sets as they left them.
        const double bytes = bytesHeld(journal);
        std::printf("%9d %8.3f %8.3f %9.3f %9.3f %9.3f %9.3f %9.3f %11.3f %11.0f\n", rows, scan, readingScan, open,
                    click, enter, nextPatient, nextDay, clickHeld, bytes);
        // These two rows give each gesture as a multiple of the step-only scan, then of the
        // reading scan.
        std::printf("%9s %8s %8s %9.3f %9.3f %9.3f %9.3f %9.3f   (x the step-only scan)\n", "", "", "",
                    open / scan, click / scan, enter / scan, nextPatient / scan, nextDay / scan);
        std::printf("%9s %8s %8s %9.3f %9.3f %9.3f %9.3f %9.3f   (x the reading scan)\n", "", "", "",
                    open / readingScan, click / readingScan, enter / readingScan, nextPatient / readingScan,
                    nextDay / readingScan);
        std::fflush(stdout);
        figure("scan_step", rows, scan);
        figure("scan_read", rows, readingScan);
        figure("engine_open", rows, open);
        figure("click_changed", rows, click);
        figure("enter_changed", rows, enter);
        figure("next_patient_changed", rows, nextPatient);
        figure("next_day_changed", rows, nextDay);
        figure("click_held", rows, clickHeld);
        // Bytes are printed with no decimals, unlike the four-decimal figures.
        figures << QStringLiteral("figure bytes_held %1 %2").arg(rows).arg(bytes, 0, 'f', 0);
        // The checksum is read here so that the values the reading scan took out have a use; at
        // most a blank line is printed.
        if (checksum == 42)
            std::printf(" \n");
        // Both helper connections are closed before the next size's file is made.
        sqlite3_close(scanner);
        sqlite3_close(other);
    }
    std::printf("times in ms, medians; \"changed\": another program committed just before each gesture, so\n"
                "nothing held can stand for the file; open: the five data sets opened; click held: a click with the\n"
                "file unchanged; bytes held: all the data sets together\n");
    // The figure lines from all sizes are printed together after the table and its note.
    for (const QString &line : std::as_const(figures))
        std::printf("%s\n", qPrintable(line));
    return 0;
}
