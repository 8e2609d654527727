// The diuresis report's speed and memory. Prints medians, and one line a figure:
// `figure <name> <size> <median>`.
//
//  - preview: from the command to the print preview shown, for a patient of 365
//    days with 24 hourly entries each (the report read from the file, the
//    preview dialog built, every page painted), against 300 ms; the PDF of the
//    same patient written alone.
//  - CSV: the export of a 1,000,000-row journal against a bare scan of VREMIA
//    timed in the same run (target: at most twice), and the export's peak
//    resident size against that of an empty journal's export (target: within
//    10 MB), each measured in a child process of its own; the same export of a
//    journal with the older index (the link alone) beside its own scan.
//
//     report_bench [--rows N] [--runs R] [--part preview|csv] [--journal PATH]

#include "DiuresisReport.h"
#include "JournalCsvExport.h"
#include "JournalGenerator.h"
#include "JournalSchema.h"
#include "JournalWalker.h"
#include "ReportPrinter.h"
#include "SqliteDatabase.h"

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <unistd.h>
#include <cstdio>
#include <vector>

using namespace renkalo;

namespace {

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double msSince(const QElapsedTimer &clock)
{
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

void figure(const char *name, long long size, double value, const char *unit, const char *target = "")
{
    std::printf("  %-22s %9lld %10.2f %s %s\n", name, size, value, unit, target);
    std::printf("figure %s %lld %.3f\n", name, size, value);
    std::fflush(stdout);
}

SqliteDatabase openJournal(const QString &path)
{
    return SqliteDatabase::openExisting(path, nullptr, nullptr, true);
}

// One patient, `days` days of `hours` hourly entries.
void writePatient(const QString &path, int days, int hours)
{
    sqlite3 *db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    bench::execOrExit(db, "BEGIN");
    bench::execOrExit(db, JournalSchema::createStatements().constData());
    bench::execOrExit(db, "INSERT INTO fio (ID, fio) VALUES (1, 'Иванов Иван Иванович')");
    sqlite3_stmt *day = nullptr;
    sqlite3_stmt *hour = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO SUT (ID, IDN, SUT, SUTML) VALUES (?, 1, ?, ?)", -1, &day, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO VREMIA (IDT, VREMIA, ML) VALUES (?, ?, ?)", -1, &hour, nullptr);
    for (int d = 1; d <= days; ++d) {
        const QByteArray date = QDate(2024, 1, 1).addDays(d).toString(Qt::ISODate).toLatin1() + " 00:00:00";
        sqlite3_bind_int(day, 1, d);
        sqlite3_bind_text(day, 2, date.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(day, 3, 1500 + d % 500);
        sqlite3_step(day);
        sqlite3_reset(day);
        for (int h = 0; h < hours; ++h) {
            const QByteArray time = QByteArray("1899-12-30 ") + QByteArray::number(100 + h).mid(1) + ":00:00";
            sqlite3_bind_int(hour, 1, d);
            sqlite3_bind_text(hour, 2, time.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(hour, 3, 40 + (d * 7 + h * 13) % 90);
            sqlite3_step(hour);
            sqlite3_reset(hour);
        }
    }
    sqlite3_finalize(day);
    sqlite3_finalize(hour);
    bench::execOrExit(db, "COMMIT");
    sqlite3_close(db);
}

void measurePreview(const QTemporaryDir &dir, int runs)
{
    const QString path = dir.filePath(QStringLiteral("patient.mdb"));
    writePatient(path, 365, 24);
    std::vector<double> preview;
    std::vector<double> pdf;
    int pages = 0;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer clock;
        clock.start();
        {
            const SqliteDatabase db = openJournal(path);
            const DiuresisReport report = *DiuresisReport::read(db.handle(), 1);
            const ReportPrinter printer(report, QDateTime::currentDateTime());
            QPrinter device(QPrinter::HighResolution);
            ReportPrinter::setUpPage(&device);
            QPrintPreviewDialog dialog(&device);
            QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                             [&](QPrinter *p) { pages = printer.paint(p); });
            dialog.show();
            QCoreApplication::processEvents();
            preview.push_back(msSince(clock));
        }
        QCoreApplication::processEvents();
        clock.restart();
        const SqliteDatabase db = openJournal(path);
        ReportPrinter(*DiuresisReport::read(db.handle(), 1), QDateTime::currentDateTime())
            .writePdf(dir.filePath(QStringLiteral("report.pdf")));
        pdf.push_back(msSince(clock));
    }
    std::printf("patient of 365 days x 24 hours: %d pages, PDF of %lld bytes\n", pages,
                static_cast<long long>(QFile(dir.filePath(QStringLiteral("report.pdf"))).size()));
    figure("report_preview_ms", 365 * 24, median(preview), "ms", "(target <= 300 ms)");
    figure("report_pdf_ms", 365 * 24, median(pdf), "ms");
}

// What a bare read of the hourly table costs: every row, every column read.
double scanHours(const QString &path)
{
    ::sync();
    const SqliteDatabase db = openJournal(path);
    QElapsedTimer clock;
    clock.start();
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db.handle(), "SELECT IDT, VREMIA, ML FROM VREMIA", -1, &stmt, nullptr);
    long long sum = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW)
        sum += sqlite3_column_int(stmt, 0) + sqlite3_column_bytes(stmt, 1) + sqlite3_column_int(stmt, 2);
    sqlite3_finalize(stmt);
    const double ms = msSince(clock);
    if (sum == 42)
        std::printf(" ");
    return ms;
}

// The rows read in the export's order, nothing written: what the CSV adds to it.
double walkOnly(const QString &path)
{
    struct Nothing : JournalWalker::Visitor {
        long long n = 0;
        void patient(const JournalWalker::Patient &) override { ++n; }
        void day(const JournalWalker::Day &) override { ++n; }
        void hour(const JournalWalker::Hour &) override { ++n; }
    } nothing;
    const SqliteDatabase db = openJournal(path);
    QElapsedTimer clock;
    clock.start();
    JournalWalker(db.handle()).walk(std::nullopt, nothing);
    return msSince(clock);
}

double exportCsv(const QString &path, const QString &out)
{
    // A new file, as a user's export makes: the last run's removed (freeing its
    // 62 MB of cached pages) and written out beforehand, since the disk's writing
    // back of one run would otherwise take the second core from the next.
    QFile::remove(out);
    ::sync();
    const SqliteDatabase db = openJournal(path);
    QElapsedTimer clock;
    clock.start();
    QFile file(out);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    // In the users' locale, whatever the machine's.
    JournalCsvExport::write(db.handle(), std::nullopt, &file, QLocale(QLocale::Russian, QLocale::Russia));
    file.close();
    return msSince(clock);
}

// The export run in a child of its own; its peak resident size in kB.
long childPeakKb(const QString &journal, const QString &out)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child-export"), journal, out});
    child.waitForFinished(-1);
    return child.readAllStandardOutput().trimmed().toLong();
}

void measureCsv(const QTemporaryDir &dir, int rows, int runs, const QString &journal)
{
    const QString empty = dir.filePath(QStringLiteral("empty.mdb"));
    writePatient(empty, 0, 0);
    const QString path = journal.isEmpty() ? dir.filePath(QStringLiteral("big.mdb")) : journal;
    const int written = journal.isEmpty() ? bench::generateJournal(path, rows) : rows;
    const QString out = dir.filePath(QStringLiteral("out.csv"));
    std::vector<double> scan;
    std::vector<double> csv;
    std::vector<double> walk;
    exportCsv(path, out); // the file in the page cache, as for the scan
    for (int run = 0; run < runs; ++run) {
        scan.push_back(scanHours(path));
        csv.push_back(exportCsv(path, out));
        walk.push_back(walkOnly(path));
    }
    // The same journal with the index older journals have (the link alone): the
    // hours' values are then read from the table, row by row.
    std::vector<double> oldScan;
    std::vector<double> oldCsv;
    if (journal.isEmpty()) {
        const QString old = dir.filePath(QStringLiteral("old-index.mdb"));
        QFile::copy(path, old);
        sqlite3 *db = nullptr;
        sqlite3_open(QFile::encodeName(old).constData(), &db);
        bench::execOrExit(db, "DROP INDEX VREMIA_IDT; CREATE INDEX VREMIA_IDT ON VREMIA (IDT); VACUUM;");
        sqlite3_close(db);
        exportCsv(old, out);
        for (int run = 0; run < runs; ++run) {
            oldScan.push_back(scanHours(old));
            oldCsv.push_back(exportCsv(old, out));
        }
    }
    std::printf("journal of %d hourly rows: CSV of %lld bytes\n", written,
                static_cast<long long>(QFile(out).size()));
    const double s = median(scan);
    const double c = median(csv);
    figure("vremia_scan_ms", written, s, "ms");
    figure("journal_walk_ms", written, median(walk), "ms");
    figure("csv_export_ms", written, c, "ms");
    figure("csv_export_to_scan", written, c / s, "x", "(target <= 2)");
    if (!oldCsv.empty()) {
        figure("vremia_scan_old_index_ms", written, median(oldScan), "ms");
        figure("csv_export_old_index_ms", written, median(oldCsv), "ms");
        figure("csv_export_old_index_to_scan", written, median(oldCsv) / median(oldScan), "x");
    }
    const long emptyKb = childPeakKb(empty, dir.filePath(QStringLiteral("empty.csv")));
    const long bigKb = childPeakKb(path, out);
    figure("csv_peak_rss_empty_kb", 0, static_cast<double>(emptyKb), "kB");
    figure("csv_peak_rss_kb", written, static_cast<double>(bigKb), "kB");
    figure("csv_peak_rss_over_empty_kb", written, static_cast<double>(bigKb - emptyKb), "kB",
           "(target <= 10240 kB)");
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 4 && qstrcmp(argv[1], "--child-export") == 0) {
        QCoreApplication application(argc, argv);
        exportCsv(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
        // VmHWM, not getrusage: the latter keeps the parent's peak across the exec.
        QFile status(QStringLiteral("/proc/self/status"));
        status.open(QIODevice::ReadOnly);
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("VmHWM:"))
                std::printf("%s\n", line.mid(6).trimmed().split(' ').value(0).constData());
        return 0;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const auto option = [&](const char *name, int fallback) {
        const qsizetype i = args.indexOf(QLatin1String(name));
        return i >= 0 && i + 1 < args.size() ? args[i + 1].toInt() : fallback;
    };
    const int rows = option("--rows", 1000000);
    const int runs = option("--runs", 7);
    // --part preview or --part csv measures one of the two.
    const qsizetype part = args.indexOf(QLatin1String("--part"));
    const QString only = part >= 0 && part + 1 < args.size() ? args[part + 1] : QString();
    // --journal PATH exports that journal instead of a generated one.
    const qsizetype journalAt = args.indexOf(QLatin1String("--journal"));
    const QString journalOption = journalAt >= 0 && journalAt + 1 < args.size() ? args[journalAt + 1] : QString();
    QTemporaryDir dir;
    if (only.isEmpty() || only == QLatin1String("preview"))
        measurePreview(dir, runs);
    if (only.isEmpty() || only == QLatin1String("csv"))
        measureCsv(dir, rows, runs, journalOption);
    return 0;
}
