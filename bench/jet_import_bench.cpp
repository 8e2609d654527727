// The import of a Jet 4 journal against the library's own reading of it: the
// median time of `renkalo-db import` (JetImport, child process and all) beside that
// of `mdb-export FILE VREMIA` printing the hours of the same file.
//
//   jet_import_bench --jet FILE.mdb [--runs N]
//   jet_import_bench --make-with make_jet4.py [--rows N] [--runs N]
//
// The second form makes a file of N hourly rows (1,000,000 by default) with the
// test-data tool first, which takes a few minutes for a million rows.

#include "JetImport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Works on a sorted copy; with an even count it averages the two middle values, so 1, 2, 4, 5 give
// 3.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

[[noreturn]] void fail(const QString &message)
{
    std::fprintf(stderr, "jet_import_bench: %s\n", qPrintable(message));
    std::exit(1);
}

// The child's output goes straight to this process's channels. A failure to start, a crash or a
// non-zero exit ends the benchmark and prints the command line.
void runOrFail(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted() || !process.waitForFinished(-1) ||
        process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        fail(QStringLiteral("%1 %2 failed").arg(program, arguments.join(u' ')));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    QString jet, maker;
    int rows = 1000000, runs = 3;
    // Options are read as name-value pairs, and a trailing name without a value is ignored. --runs
    // is held to at least 1, so every median has a value.
    for (int i = 1; i + 1 < arguments.size(); i += 2) {
        if (arguments[i] == u"--jet")
            jet = arguments[i + 1];
        else if (arguments[i] == u"--make-with")
            maker = arguments[i + 1];
        else if (arguments[i] == u"--rows")
            rows = arguments[i + 1].toInt();
        else if (arguments[i] == u"--runs")
            runs = std::max(1, arguments[i + 1].toInt());
        else
            fail(QStringLiteral("unknown option %1").arg(arguments[i]));
    }
    // Exactly one of --jet and --make-with must be given; both or neither is a usage error.
    if (jet.isEmpty() == maker.isEmpty())
        fail(QStringLiteral(
            "usage: jet_import_bench --jet FILE.mdb | --make-with make_jet4.py [--rows N] [--runs N]"));

    QTemporaryDir folder;
    if (!folder.isValid())
        fail(QStringLiteral("no temporary folder"));
    // The maker runs twice: first it writes the sample rows as JSON, then it turns that JSON into
    // the Jet file. The JSON is removed afterwards.
    if (!maker.isEmpty()) {
        const QString json = folder.filePath(QStringLiteral("rows.json"));
        jet = folder.filePath(QStringLiteral("journal.mdb"));
        std::printf("making a Jet journal of %d hourly rows...\n", rows);
        // Flushed so that the notice appears before the long child run, whose output is forwarded.
        std::fflush(stdout);
        runOrFail(QStringLiteral("python3"),
                  {maker, QStringLiteral("--sample"), QString::number(rows), json});
        runOrFail(QStringLiteral("python3"), {maker, json, jet});
        QFile::remove(json);
    }

    std::vector<double> exportTimes, importTimes;
    qint64 hourRows = -1;
    for (int run = 0; run < runs; ++run) {
        QProcess exporter;
        // The exported text is discarded, so only the reading and printing are timed.
        exporter.setStandardOutputFile(QProcess::nullDevice());
        QElapsedTimer clock;
        clock.start();
        exporter.start(QStringLiteral("mdb-export"), {jet, QStringLiteral("VREMIA")});
        if (!exporter.waitForStarted())
            fail(QStringLiteral("mdb-export cannot be started (Debian package mdbtools)"));
        exporter.waitForFinished(-1);
        // The millisecond clock reading is turned into seconds.
        exportTimes.push_back(clock.elapsed() / 1000.0);
        if (exporter.exitCode() != 0)
            fail(QStringLiteral("mdb-export failed"));

        const QString journal = folder.filePath(QStringLiteral("Renkalo.mdb"));
        // The journal is removed before each run, so every import writes a new file.
        QFile::remove(journal);
        QString out, err;
        QTextStream outStream(&out), errStream(&err);
        clock.restart();
        // The import's report and errors go to in-memory strings; a non-zero result ends the
        // benchmark with the error text.
        const int code = renkalo::JetImport::import(jet, journal, {}, outStream, errStream);
        importTimes.push_back(clock.elapsed() / 1000.0);
        if (code != 0)
            fail(err.trimmed());
        // The row count comes from the import's report on VREMIA and stays -1 when the report has
        // no such line. Each run overwrites it, so the last run's count is printed.
        const QRegularExpressionMatch count =
            QRegularExpression(QStringLiteral("VREMIA: (\\d+) rows")).match(out);
        hourRows = count.hasMatch() ? count.captured(1).toLongLong() : -1;
    }

    const double exportMedian = median(exportTimes), importMedian = median(importTimes);
    std::printf("%lld hourly rows, %d runs (medians)\n", static_cast<long long>(hourRows), runs);
    std::printf("  mdb-export VREMIA      %8.3f s\n", exportMedian);
    std::printf("  renkalo-db import      %8.3f s\n", importMedian);
    // The "at most 3" is only printed text; nothing here compares the ratio with it.
    std::printf("  import / export        %8.2f (at most 3)\n", importMedian / exportMedian);
    // Each figure line gives a name, the row count and the value, with four decimals.
    std::printf("figure mdb_export_vremia %lld %.4f\n", static_cast<long long>(hourRows), exportMedian);
    std::printf("figure jet_import %lld %.4f\n", static_cast<long long>(hourRows), importMedian);
    std::printf("figure jet_import_ratio %lld %.4f\n", static_cast<long long>(hourRows),
                importMedian / exportMedian);
    return 0;
}
