// Times a backup of a 1,000,000-row journal through the program's backup (SQLite's
// online backup API, the quick check, the syncs and the rename) beside the sqlite3
// shell's ".backup" of the same file, side by side, and prints their medians and
// ratio. Needs the sqlite3 shell (Debian's sqlite3 package).
//
//   build/bench/backup_bench [--rows N] [--runs N] [--journal PATH]

#include "JournalBackup.h"
#include "JournalGenerator.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace renkalo;

namespace {

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const auto option = [&](const char *name, const QString &fallback) {
        const qsizetype at = args.indexOf(QLatin1String(name));
        return at >= 0 && at + 1 < args.size() ? args[at + 1] : fallback;
    };
    int rows = option("--rows", QStringLiteral("1000000")).toInt();
    const int runs = option("--runs", QStringLiteral("7")).toInt();

    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (shell.isEmpty()) {
        std::fprintf(stderr, "backup_bench: the sqlite3 shell is missing (apt-get install sqlite3)\n");
        return 1;
    }
    QTemporaryDir dir;
    QString journal = option("--journal", QString());
    if (journal.isEmpty()) {
        journal = dir.filePath(QStringLiteral("Renkalo.mdb"));
        rows = bench::generateJournal(journal, rows);
    }
    std::printf("journal: %s, %d hourly rows, %.1f MB\n", qPrintable(journal), rows,
                static_cast<double>(QFile(journal).size()) / 1e6);

    std::vector<double> ours;
    std::vector<double> theirs;
    for (int run = 0; run < runs; ++run) {
        // Alternated, so that both meet the same state of the page cache.
        const QString mine = dir.filePath(QStringLiteral("ours-%1.mdb").arg(run));
        QElapsedTimer clock;
        clock.start();
        const JournalBackup::Result result = JournalBackup::copy(journal, mine);
        ours.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        if (!result.ok()) {
            std::fprintf(stderr, "backup_bench: %s\n", qPrintable(result.error));
            return 1;
        }
        const QString other = dir.filePath(QStringLiteral("shell-%1.mdb").arg(run));
        QProcess process;
        clock.restart();
        process.start(shell, {journal, QStringLiteral(".backup '%1'").arg(other)});
        process.waitForFinished(-1);
        theirs.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        if (process.exitCode() != 0) {
            std::fprintf(stderr, "backup_bench: sqlite3: %s\n", process.readAllStandardError().constData());
            return 1;
        }
        QFile::remove(mine);
        QFile::remove(other);
    }
    const double oursMs = median(ours);
    const double theirsMs = median(theirs);
    std::printf("backup (copy, check, sync, rename): %.1f ms; sqlite3 .backup: %.1f ms; ratio %.2f\n", oursMs,
                theirsMs, oursMs / theirsMs);
    std::printf("figure backup_1m %d %.4f\n", rows, oursMs);
    std::printf("figure sqlite3_backup_1m %d %.4f\n", rows, theirsMs);
    std::printf("figure backup_ratio %d %.4f\n", rows, oursMs / theirsMs);
    return 0;
}
