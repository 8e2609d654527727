// Opens the window of urine output per kilogram (KDIGO) for a patient with 30 days
// of 24 hourly entries and prints the median time from its construction to its
// first full paint, and the calculation alone.

#include "Application.h"
#include "JournalConnection.h"
#include "JournalSchema.h"
#include "KdigoWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace renkalo;

namespace {

// Stops the whole bench with SQLite's message at the first failing statement, so nothing is timed
// on a half-filled journal.
void exec(sqlite3 *db, const QByteArray &sql)
{
    if (sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "%s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
}

// Sorts its own copy. With 21 runs it returns index 10, the middle value.
double median(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    setUpApplication(app);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Renkalo.mdb"));
    const int days = 30, hours = 24;
    sqlite3 *db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    // A journal as renkalo-db create makes it, with the weight column.
    exec(db, JournalSchema::createStatements() + JournalSchema::weightColumnStatement());
    // The transaction opened here is committed at 352, so the 30 day rows and 720 hour rows are
    // written in one commit.
    exec(db, "BEGIN; INSERT INTO fio (ID, fio) VALUES (1, 'Иванов Иван Иванович');"
             "UPDATE fio SET VES = 70 WHERE ID = 1;");
    for (int d = 0; d < days; ++d) {
        // Day d gets ID d+1 and a date d days after the literal's date, so the days follow one
        // another.
        exec(db, QStringLiteral("INSERT INTO SUT (ID, IDN, SUT, SUTML) VALUES (%1, 1, date('2024-03-01', '+%2 days'), 900);")
                     .arg(d + 1)
                     .arg(d)
                     .toUtf8());
        for (int h = 0; h < hours; ++h)
            exec(db, QStringLiteral("INSERT INTO VREMIA (IDT, VREMIA, ML) VALUES (%1, '1899-12-30 %2:00:00', %3);")
                         .arg(d + 1)
                         .arg(h, 2, 10, QLatin1Char('0'))
                         .arg(10 + (d * 7 + h * 3) % 40)
                         .toUtf8());
    }
    exec(db, "COMMIT;");
    sqlite3_close(db);

    JournalConnection connection(path);
    connection.open();
    std::vector<double> open, paint;
    for (int run = 0; run < 21; ++run) {
        QElapsedTimer clock;
        clock.start();
        // A new window each run, so every open timing includes construction and the first
        // calculation.
        KdigoWindow window(&connection, 1, nullptr);
        window.show();
        // repaint() paints synchronously, so the first timing ends only after a full paint.
        window.repaint();
        open.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        clock.restart();
        // The second timing reuses the shown window: the calculation run again, then painted.
        window.recompute();
        window.repaint();
        paint.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    }
    const int entries = days * hours;
    std::printf("KDIGO window for %d entries (%d days x %d), medians of 21 runs, ms\n", entries, days, hours);
    std::printf("  open and first paint   %8.3f   (target 100 ms)\n", median(open));
    std::printf("  recompute and repaint  %8.3f\n", median(paint));
    std::printf("figure kdigo_window_open %d %.3f\n", entries, median(open));
    std::printf("figure kdigo_recompute_paint %d %.3f\n", entries, median(paint));
    return 0;
}
