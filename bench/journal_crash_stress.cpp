// Crashes a writer of the journal at random moments and checks what is left: a
// child process saves rows in a loop through the program's own data sets (every
// save question answered Yes) and prints each save as soon as it is confirmed;
// the parent kills it with SIGKILL after a random delay, a few hundred times.
// After every kill the file must pass SQLite's integrity check and hold every
// confirmed save (an hour changed later but not confirmed may hold either
// value). Not run by the tests; see README.md:
//
//   build/bench/journal_crash_stress [--kills N] [--max-delay MS] [--seed S]

#include "Dialogs.h"
#include "Errors.h"
#include "Journal.h"
#include "JournalSchema.h"
#include "ScriptedDialogs.h"
#include "TableDataSet.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>
#include <functional>

#include <unistd.h>

using namespace renkalo;

namespace {

// One whole line per write, so that a kill never leaves half a confirmation.
void say(const QByteArray &line)
{
    // The newline is joined to the line before the single write, so a line and its end leave
    // together. A write that returns fewer bytes than asked ends the process through _exit with
    // code 3.
    const QByteArray text = line + '\n';
    if (::write(STDOUT_FILENO, text.constData(), static_cast<size_t>(text.size())) != text.size())
        _exit(3);
}

// Opens the journal at path and saves random rows until it is killed. It returns 1 only after an
// error or an unanswered question, and the parent treats that as a failure.
int runChild(const QString &path, quint32 seed)
{
    ScriptedDialogs dialogs;
    Journal journal(nullptr, path);
    journal.open();
    // Opening must ask nothing. Any question asked while opening is printed to stderr, and the
    // child gives up.
    if (!dialogs.asked().isEmpty()) {
        std::fprintf(stderr, "child: %s\n", qPrintable(dialogs.askedTexts().join(QLatin1Char('\n'))));
        return 1;
    }
    // The parent sends a new seed to each child, so every run follows its own sequence and that
    // sequence can be repeated.
    QRandomGenerator random(seed);
    // One Yes is queued just before post(), so the save question that post() asks is answered. The
    // key is read after post() returns.
    const auto save = [&](TableDataSet *table) {
        dialogs.answer(DialogButton::Yes);
        table->post();
        return QByteArray::number(table->currentKey().toLongLong());
    };
    try {
        for (;;) {
            // The value of what, from 0 to 99, picks the step: below 2 adds a patient, 2–7 adds a
            // day, 8–59 adds an hour, 60–94 edits an hour and 95–99 clicks the patient grid. An
            // empty table overrides this and forces its own insert first, so a patient always
            // exists before a day, and a day before an hour.
            const int what = static_cast<int>(random.bounded(100));
            if (journal.ADOTable1->isEmpty() || what < 2) {
                journal.ADOTable1->append();
                journal.ADOTable1->setFieldByName(QStringLiteral("fio"),
                                                  QStringLiteral("Пациент %1").arg(random.generate()));
                // Printed only after post() has returned, so every "patient" line marks a save
                // that completed in the child.
                say("patient " + save(journal.ADOTable1));
            } else if (journal.ADOTable2->isEmpty() || what < 8) {
                journal.ADOTable2->append();
                journal.ADOTable2->setFieldByName(QStringLiteral("SUT"), 45000.0 + random.bounded(1000));
                journal.ADOTable2->setFieldByName(QStringLiteral("SUTML"),
                                                  static_cast<int>(random.bounded(3000)));
                say("day " + save(journal.ADOTable2));
            } else if (journal.ADOTable3->isEmpty() || what < 60) {
                const int ml = static_cast<int>(random.bounded(500));
                journal.ADOTable3->append();
                // A minute from 0 to 1439 is stored as a fraction of a day. For example, minute
                // 720 becomes 0.5.
                journal.ADOTable3->setFieldByName(QStringLiteral("VREMIA"), random.bounded(1440) / 1440.0);
                journal.ADOTable3->setFieldByName(QStringLiteral("ML"), ml);
                // The key and the volume go on one line, so the parent learns which value the hour
                // must hold.
                const QByteArray key = save(journal.ADOTable3);
                say("hour " + key + ' ' + QByteArray::number(ml));
            } else if (what < 95) {
                // Reached only when ADOTable3 is not empty, so the bound given to bounded() is
                // never zero.
                journal.ADOTable3->moveTo(static_cast<int>(random.bounded(journal.ADOTable3->recordCount())));
                const QByteArray key = QByteArray::number(journal.ADOTable3->currentKey().toLongLong());
                const int ml = static_cast<int>(random.bounded(500));
                journal.ADOTable3->edit();
                journal.ADOTable3->setFieldByName(QStringLiteral("ML"), ml);
                // "try" is printed before the save. If the kill falls inside the save, the file
                // may hold either the old volume or this one, and both are allowed.
                say("try " + key + ' ' + QByteArray::number(ml));
                save(journal.ADOTable3);
                // This confirmation narrows the allowed volumes for the key back to this one.
                say("hour " + key + ' ' + QByteArray::number(ml));
            } else {
                journal.DBGrid1CellClick();
            }
        }
    } catch (const Error &e) {
        // Both catches end the loop. The message reaches the parent's stderr because the parent
        // forwards the child's error channel.
        std::fprintf(stderr, "child: %s\n", qPrintable(e.message()));
    } catch (const SilentAbort &) {
        std::fprintf(stderr, "child: a save question went unanswered\n");
    }
    // Every way out of the loop ends here, and the parent counts it as the child ending by itself.
    return 1;
}

// What the confirmations promise about the file.
struct Promises {
    // Keys from "patient" lines. The set holds across kills, so every later run must keep all
    // earlier rows.
    QSet<qint64> patients;
    QSet<qint64> days;
    // The hour's volumes the file may hold: the last confirmed one and those tried
    // after it.
    QHash<qint64, QSet<int>> hours;
    // Counts every confirmation line, including repeated "hour" lines for the same key, so it
    // counts saves, not rows.
    int confirmed = 0;

    // Called once per child with its whole stdout, adding to the promises made by earlier
    // children.
    void take(const QByteArray &output)
    {
        // A line cut short by the kill promises nothing.
        const QList<QByteArray> lines = output.left(output.lastIndexOf('\n') + 1).split('\n');
        for (const QByteArray &line : lines) {
            const QList<QByteArray> words = line.split(' ');
            if (words.size() == 2 && words[0] == "patient") {
                patients.insert(words[1].toLongLong());
                ++confirmed;
            } else if (words.size() == 2 && words[0] == "day") {
                days.insert(words[1].toLongLong());
                ++confirmed;
            } else if (words.size() == 3 && words[0] == "try") {
                // An hour whose insertion was never confirmed promises nothing yet.
                const auto promised = hours.find(words[1].toLongLong());
                if (promised != hours.end())
                    promised->insert(words[2].toInt());
            } else if (words.size() == 3 && words[0] == "hour") {
                // For example, "hour 7 120" then "try 7 300" allows {120, 300}. A later "hour 7
                // 300" leaves only {300}.
                hours[words[1].toLongLong()] = {words[2].toInt()};
                ++confirmed;
            }
        }
    }
};

// Opens the file as the program's next start would (rolling back what the killed
// writer left unfinished); returns what is wrong, empty when nothing.
QStringList verify(const QString &path, const Promises &promises)
{
    QStringList wrong;
    sqlite3 *db = nullptr;
    // Opened for writing, because SQLite needs write access to roll back a hot journal left by the
    // killed writer.
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) !=
        SQLITE_OK) {
        // A handle may be set even when the open fails, so the error message is read from it and
        // the handle is closed.
        wrong << QStringLiteral("cannot open: %1").arg(QString::fromUtf8(sqlite3_errmsg(db)));
        sqlite3_close_v2(db);
        return wrong;
    }
    // Runs one statement and calls row for each result row. Prepare and step errors are added to
    // wrong instead of stopping, so the later queries still run.
    const auto rows = [&](const char *sql, const std::function<void(sqlite3_stmt *)> &row) {
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
            wrong << QStringLiteral("%1: %2").arg(QLatin1String(sql), QString::fromUtf8(sqlite3_errmsg(db)));
            return;
        }
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
            row(stmt);
        if (rc != SQLITE_DONE)
            wrong << QStringLiteral("%1: %2").arg(QLatin1String(sql), QString::fromUtf8(sqlite3_errmsg(db)));
        sqlite3_finalize(stmt);
    };
    // A sound file gives the single row "ok". Every other row describes one problem and is
    // reported.
    rows("PRAGMA integrity_check", [&](sqlite3_stmt *stmt) {
        const QString line = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
        if (line != u"ok")
            wrong << QStringLiteral("integrity: %1").arg(line);
    });
    QSet<qint64> patients, days;
    QHash<qint64, int> hours;
    rows("SELECT ID FROM fio", [&](sqlite3_stmt *stmt) { patients.insert(sqlite3_column_int64(stmt, 0)); });
    rows("SELECT ID FROM SUT", [&](sqlite3_stmt *stmt) { days.insert(sqlite3_column_int64(stmt, 0)); });
    rows("SELECT ID, ML FROM VREMIA", [&](sqlite3_stmt *stmt) {
        hours.insert(sqlite3_column_int64(stmt, 0), sqlite3_column_int(stmt, 1));
    });
    sqlite3_close_v2(db);
    for (qint64 key : promises.patients)
        if (!patients.contains(key))
            wrong << QStringLiteral("confirmed patient %1 is missing").arg(key);
    for (qint64 key : promises.days)
        if (!days.contains(key))
            wrong << QStringLiteral("confirmed day %1 is missing").arg(key);
    // Each promised hour must exist and hold one of its allowed volumes. Rows never confirmed are
    // not checked, since a save may commit before its line is printed.
    for (auto it = promises.hours.cbegin(); it != promises.hours.cend(); ++it) {
        const auto held = hours.constFind(it.key());
        if (held == hours.cend())
            wrong << QStringLiteral("confirmed hour %1 is missing").arg(it.key());
        else if (!it.value().contains(*held))
            wrong << QStringLiteral("hour %1 holds %2, which was never confirmed or tried")
                         .arg(it.key())
                         .arg(*held);
    }
    return wrong;
}

// A journal file that is missing, empty or starts with a zero byte counts as nothing left. The
// check runs before verify(), whose opening may roll the journal back.
bool leftJournal(const QString &path)
{
    QFile journal(path + QLatin1String("-journal"));
    char first = 0;
    return journal.open(QIODevice::ReadOnly) && journal.read(&first, 1) == 1 && first != 0;
}

int runParent(int kills, int maxDelayMs, quint32 seed)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Renkalo.mdb"));
    {
        sqlite3 *db = nullptr;
        sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr);
        // The schema is made once, in one transaction. Every child then adds to the same file, so
        // the rows pile up across kills.
        const QByteArray sql = "BEGIN;\n" + JournalSchema::createStatements() + "COMMIT;\n";
        const bool made = sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
        sqlite3_close_v2(db);
        if (!made) {
            std::fprintf(stderr, "cannot make the journal %s\n", qPrintable(path));
            return 1;
        }
    }
    // Draws each child's seed and each delay, so --seed S repeats the same sequence of seeds and
    // delays.
    QRandomGenerator random(seed);
    Promises promises;
    int journalsLeft = 0;
    for (int kill = 1; kill <= kills; ++kill) {
        QProcess child;
        // The child's stderr goes straight to the parent's stderr, while its stdout is kept for
        // take().
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--child"), path, QString::number(random.generate())});
        if (!child.waitForStarted()) {
            std::fprintf(stderr, "cannot start the child: %s\n", qPrintable(child.errorString()));
            return 1;
        }
        // The wait is random, from 0 to maxDelayMs ms; the default 400 gives bounded(401).
        // Finishing within it is a failure, since a healthy child only stops when killed.
        if (child.waitForFinished(static_cast<int>(random.bounded(maxDelayMs + 1)))) {
            std::fprintf(stderr, "kill %d: the child ended by itself (exit code %d)\n", kill,
                         child.exitCode());
            return 1;
        }
        child.kill(); // SIGKILL
        // Waits with no timeout, so all of the child's stdout is collected before take() reads it.
        child.waitForFinished(-1);
        promises.take(child.readAllStandardOutput());
        if (leftJournal(path))
            ++journalsLeft;
        const QStringList wrong = verify(path, promises);
        if (!wrong.isEmpty()) {
            std::printf("kill %d: FAILED\n", kill);
            for (const QString &line : wrong)
                std::printf("  %s\n", qPrintable(line));
            return 1;
        }
        // Progress every 50 kills, flushed so it shows at once even when stdout is a pipe.
        if (kill % 50 == 0) {
            std::printf("%d kills, %d confirmed saves, %d rollback journals left, all present\n", kill,
                        promises.confirmed, journalsLeft);
            std::fflush(stdout);
        }
    }
    std::printf("OK: %d kills, %d confirmed saves all present, %d rollback journals left by a killed writer, "
                "integrity check passed after every kill (seed %u)\n",
                kills, promises.confirmed, journalsLeft, seed);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    // The program runs itself as the child, with exactly three arguments: --child, the path and
    // the seed.
    if (arguments.size() == 4 && arguments[1] == u"--child")
        return runChild(arguments[2], arguments[3].toUInt());
    int kills = 300;
    int maxDelayMs = 400;
    // A random default seed. The final line prints it, so the run can be repeated.
    quint32 seed = QRandomGenerator::global()->generate();
    // Each option takes the next argument as its value. An unknown option, a missing or
    // non-numeric value, or kills or delay below 1 prints the usage line and exits with 2.
    for (int i = 1; i < arguments.size(); ++i) {
        const bool hasValue = i + 1 < arguments.size();
        bool ok = hasValue;
        if (arguments[i] == u"--kills" && hasValue)
            kills = arguments[++i].toInt(&ok);
        else if (arguments[i] == u"--max-delay" && hasValue)
            maxDelayMs = arguments[++i].toInt(&ok);
        else if (arguments[i] == u"--seed" && hasValue)
            seed = arguments[++i].toUInt(&ok);
        else
            ok = false;
        if (!ok || kills < 1 || maxDelayMs < 1) {
            std::fprintf(stderr, "usage: journal_crash_stress [--kills N] [--max-delay MS] [--seed S]\n");
            return 2;
        }
    }
    return runParent(kills, maxDelayMs, seed);
}
