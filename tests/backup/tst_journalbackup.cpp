/*
 * Tests journal backup, restore and locking end to end, both through the JournalBackup,
 * BackupFolder and JournalLock calls and through the renkalo-db tool started by runTool. A forked
 * child keeps committing transactions while a backup is taken page by page, to show the copy is
 * one consistent snapshot. Other cases set up a hostile folder, a name clash, a killed run or a
 * full disk. They then check the exit code, the exact reason on stderr, and that neither the
 * journal's digest nor the folder's entries changed. Restore cases hold shared or exclusive
 * JournalLocks from this process, or a bare flock, and expect the tool either to refuse or to swap
 * files while keeping the former journal.
 */
#include "BackupClock.h"
#include "BackupFixture.h"
#include "BackupFolder.h"
#include "FileDigest.h"
#include "JournalBackup.h"
#include "JournalFixture.h"
#include "JournalLock.h"
#include "JournalRestore.h"

#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace renkalo;
using namespace renkalo::test;

namespace {

// Hours enough for a file of many pages.
QByteArray manyHours(int count)
{
    // A recursive CTE counts i from 1 to count and inserts one VREMIA row per i, all with IDT 11
    // and ML set to i; manyHours(20000) adds 20000 rows, spreading the database over many pages.
    return "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
           QByteArray::number(count) +
           ") INSERT INTO VREMIA (IDT, VREMIA, ML) SELECT 11, '1899-12-30 09:00:00', i FROM n;\n";
}

// Another process that saves, again and again, a day of 10 ml with its ten hours
// of 1 ml in one transaction, until it is killed.
pid_t startWriter(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    const pid_t pid = ::fork();
    // The parent gets the child's pid and returns; the child never leaves the loop below and ends
    // only when stop() kills it.
    if (pid != 0)
        return pid;
    sqlite3 *db = nullptr;
    sqlite3_open_v2(native.constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    // Waits up to 60 s for a lock, so the child stalls while the backup holds one rather than
    // failing each attempt.
    sqlite3_busy_timeout(db, 60000);
    for (;;) {
        char *message = nullptr;
        // BEGIN IMMEDIATE takes the write lock at once. The VREMIA rows point at max(ID) of SUT,
        // taken as the row just inserted, so each committed day is one SUT row with ten hours of 1
        // ml, which the later per-day check reads as "10/10".
        const int rc = sqlite3_exec(
            db,
            "BEGIN IMMEDIATE;"
            "INSERT INTO SUT (IDN, SUT, SUTML) VALUES (7, '2024-04-01 00:00:00', 10);"
            "INSERT INTO VREMIA (IDT, VREMIA, ML) SELECT (SELECT max(ID) FROM SUT), '1899-12-30 08:00:00', 1"
            " FROM (VALUES (1), (2), (3), (4), (5), (6), (7), (8), (9), (10));"
            "COMMIT;",
            nullptr, nullptr, &message);
        // On failure the open transaction is rolled back so the next BEGIN does not fail inside
        // it.
        if (rc != SQLITE_OK) {
            std::fprintf(stderr, "writer: %s\n", message);
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        }
        // message stays nullptr on success, which sqlite3_free accepts.
        sqlite3_free(message);
    }
}

// SIGKILL cannot be caught, so the child stops at once; waitpid reaps it so no zombie is left.
void stop(pid_t pid)
{
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

} // namespace

class TestJournalBackup : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { BackupClock::set({}); }

    // The copy holds every transaction committed up to one moment and none in part,
    // though the writer keeps committing while it is made, step by step.
    void consistentWhileAnotherProcessWrites()
    {
        JournalFile file(sampleRows + manyHours(20000));
        const pid_t writer = startWriter(file.path);
        // Waits until the writer has committed more than twenty days, so the backup starts while
        // writes are well under way.
        QTRY_VERIFY(count(file.path, "SELECT count(*) FROM SUT WHERE IDN = 7") > 20);
        BackupProgress progress;
        // One page per step gives the writer the most chances to commit between steps of the copy.
        progress.pagesPerStep = 1;
        const JournalBackup::Result result =
            JournalBackup::intoFolder(file.path, BackupFolder::forJournal(file.path), &progress);
        // Retries until the journal holds more days than the copy, which shows commits landed
        // after the copy's moment; only then is the writer stopped.
        QTRY_VERIFY(count(file.path, "SELECT count(*) FROM SUT WHERE IDN = 7") >
                    count(result.path, "SELECT count(*) FROM SUT WHERE IDN = 7"));
        stop(writer);
        QVERIFY2(result.ok(), qPrintable(result.error));

        // check() returns an empty string when the copy passes.
        QCOMPARE(JournalBackup::check(result.path), QString());
        sqlite3 *db = nullptr;
        QCOMPARE(
            sqlite3_open_v2(QFile::encodeName(result.path).constData(), &db, SQLITE_OPEN_READONLY, nullptr),
            SQLITE_OK);
        sqlite3_stmt *stmt = nullptr;
        // integrity_check answers a single row reading "ok" for a sound file.
        sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr);
        QCOMPARE(sqlite3_step(stmt), SQLITE_ROW);
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0))), QByteArray("ok"));
        sqlite3_finalize(stmt);
        sqlite3_close_v2(db);
        const qint64 days = count(result.path, "SELECT count(*) FROM SUT WHERE IDN = 7");
        QVERIFY(days > 20);
        // Every day with all its hours, and the days without a gap.
        QCOMPARE(count(result.path,
                       "SELECT count(*) FROM SUT s WHERE IDN = 7 AND"
                       " (SELECT count(*) || '/' || sum(ML) FROM VREMIA WHERE IDT = s.ID) != '10/10'"),
                 0);
        // If the day IDs run without a gap, max − min + 1 equals the count: IDs 30 to 53 give 24,
        // the same as 24 days.
        QCOMPARE(count(result.path, "SELECT max(ID) - min(ID) + 1 FROM SUT WHERE IDN = 7"), days);
        // 20000 of these rows come from manyHours(20000); the copy must hold them all.
        QCOMPARE(count(result.path, "SELECT count(*) FROM VREMIA WHERE IDT = 11"), 20001);
    }

    void ownerOnlyUnderUmaskZero()
    {
        JournalFile file;
        // With umask 0 no default mode is narrowed, so the 0700 and 0600 checked below must be set
        // by the backup code itself.
        const mode_t previous = ::umask(0);
        const JournalBackup::Result intoFolder =
            JournalBackup::intoFolder(file.path, BackupFolder::forJournal(file.path));
        const QString single = file.dir.filePath("single.mdb");
        const JournalBackup::Result copy = JournalBackup::copy(file.path, single);
        ::umask(previous);
        // The umask is restored before any check, since a failing QVERIFY returns at once and
        // would leave umask 0 for later tests.
        QVERIFY2(intoFolder.ok(), qPrintable(intoFolder.error));
        QVERIFY2(copy.ok(), qPrintable(copy.error));
        QCOMPARE(modeOf(BackupFolder::forJournal(file.path)), 0700);
        QCOMPARE(modeOf(intoFolder.path), 0600);
        QCOMPARE(modeOf(single), 0600);
        // The standalone copy carries the journal's five VREMIA rows.
        QCOMPARE(count(single, "SELECT count(*) FROM VREMIA"), 5);
    }

    // The backups folder found beside the journal is used only as the user's own:
    // made owner-only then; a link, or another user's folder, refused with the
    // reason, and nothing written into it.
    void backupsFolderIsTheUsersOwnOnly_data()
    {
        // kind picks what stands at the backups folder's path; an empty reason means the backup
        // must succeed.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("open to all") << "0777" << QString();
        // Only the reason's prefix up to the opening quote is fixed, since the link's target path
        // follows it.
        QTest::newRow("a link to a folder") << "link" << "это символическая ссылка на «";
        QTest::newRow("another user's") << "owner" << "папка принадлежит другому пользователю (4242)";
        QTest::newRow("a file") << "file" << "это файл, а не папка";
    }
    void backupsFolderIsTheUsersOwnOnly()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        JournalFile file;
        const QString folder = BackupFolder::forJournal(file.path);
        // The link's target; it must stay empty after a refused backup.
        const QString elsewhere = file.dir.filePath("elsewhere");
        QVERIFY(QDir().mkdir(elsewhere));
        if (kind == u"link") {
            QVERIFY(QFile::link(elsewhere, folder));
        } else if (kind == u"file") {
            QFile plain(folder);
            QVERIFY(plain.open(QIODevice::WriteOnly));
        } else {
            QVERIFY(QDir().mkdir(folder));
            QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
            // Giving the folder to uid 4242 works only as root, so without it the case is skipped
            // instead of running on the tester's own folder.
            if (kind == u"owner" && ::chown(QFile::encodeName(folder).constData(), 4242, 4242) != 0)
                QSKIP("giving a folder to another user needs root");
        }
        const ToolRun run = runTool({"backup", file.path});
        if (reason.isEmpty()) {
            // A world-open folder owned by the user is accepted, narrowed to 0700, and holds
            // exactly one backup.
            QCOMPARE(run.exitCode, 0);
            QCOMPARE(modeOf(folder), 0700);
            QCOMPARE(BackupFolder::list(folder, "Renkalo").size(), 1);
            return;
        }
        QCOMPARE(run.exitCode, 1);
        // The message names the folder first, then the reason.
        QVERIFY2(run.err.contains("не удалось сделать резервную копию журнала в папке «" + folder + "»: " + reason),
                 qPrintable(run.err));
        // Nothing was written through the link either.
        QCOMPARE(QDir(elsewhere).entryList(QDir::Files | QDir::Hidden), QStringList());
        if (kind == u"owner") {
            QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList());
            // The other user's folder is left as found: no files, mode still 0777.
            QCOMPARE(modeOf(folder), 0777);
        }
    }

    // A name taken within the minute gets a suffix; a file given as DEST is never
    // overwritten.
    void namesByTimeWithASuffix()
    {
        JournalFile file;
        // The clock is pinned at 08:30:15; the name carries only the minute.
        BackupClock::set([] { return QDateTime(QDate(2026, 12, 12), QTime(8, 30, 15)); });
        const QString folder = BackupFolder::forJournal(file.path);
        QCOMPARE(QFileInfo(JournalBackup::intoFolder(file.path, folder).path).fileName(),
                 QString("Renkalo-2026-12-12T08-30.mdb"));
        // The second backup in the same minute takes suffix -2; the first has none.
        QCOMPARE(QFileInfo(JournalBackup::intoFolder(file.path, folder).path).fileName(),
                 QString("Renkalo-2026-12-12T08-30-2.mdb"));
        // An explicit DEST equal to an existing backup is refused with "уже существует" instead of
        // being numbered.
        const ToolRun again =
            runTool({"backup", file.path, QDir(folder).filePath("Renkalo-2026-12-12T08-30.mdb")});
        QCOMPARE(again.exitCode, 1);
        QVERIFY2(again.err.contains("уже существует"), qPrintable(again.err));
        // The refused run leaves no temporary in the folder.
        QVERIFY(temporaries(folder).isEmpty());
    }

    // A writer killed midway leaves its temporary and nothing under a backup's name;
    // the next run removes that temporary, never a live writer's.
    // Nothing renkalo-db makes lands where SQLite looks for a database's side file,
    // which the next open of that database would delete, or apply to it.
    void outputsNeverTakeASideFilesName_data()
    {
        // J stands for the journal, D for its folder.
        QTest::addColumn<QStringList>("arguments");
        // Rows cover backup, copy and import; the messages differ in language and wording per
        // command, so each row carries its own expected text.
        QTest::addColumn<QString>("reason");
        const QString ofTheJournal = "назван как служебный файл журнала";
        // Each of SQLite's three side-file suffixes, put after the journal's name in its own
        // folder.
        for (const char *side : {"-journal", "-wal", "-shm"})
            QTest::addRow("backup as the journal's %s", side)
                << QStringList{"backup", "J", QStringLiteral("D/Renkalo.mdb") + side} << ofTheJournal;
        // D/back links to D, so this path names the journal's side file only once the link is
        // resolved.
        QTest::newRow("backup through a folder linking back")
            << QStringList{"backup", "J", "D/back/Renkalo.mdb-journal"} << ofTheJournal;
        // New.mdb is a fresh name, but New.mdb-journal already sits beside it, and the refusal
        // names that leftover.
        QTest::newRow("backup beside a leftover side file")
            << QStringList{"backup", "J", "D/New.mdb"} << "New.mdb-journal» уже существует";
        QTest::newRow("copy as the journal's log")
            << QStringList{"copy", "J", "D/Renkalo.mdb-wal"} << "is named as a side file of the journal";
        // Other.mdb, made in setup by the tool's create command, may not be copied to a name that
        // is a side file of the journal.
        QTest::newRow("copy of another journal as this one's")
            << QStringList{"copy", "D/Other.mdb", "D/Renkalo.mdb-journal"}
            << "is named as the side file (-journal) SQLite keeps beside the database";
        QTest::newRow("import as the journal's")
            << QStringList{"import", QStringLiteral(RENKALO_JET_FIXTURES "/small.mdb"), "D/Renkalo.mdb-journal"}
            << "is named as the side file (-journal) SQLite keeps beside the database";
    }
    void outputsNeverTakeASideFilesName()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, reason);
        JournalFile file;
        const QDir dir(file.dir.path());
        // back is a symlink to the folder itself, so D/back/... reaches the folder's own files.
        QVERIFY(QFile::link(dir.path(), dir.filePath("back")));
        QVERIFY(runTool({"create", dir.filePath("Other.mdb")}).exitCode == 0);
        // The leftover side file that the New.mdb row runs into.
        QFile leftover(dir.filePath("New.mdb-journal"));
        QVERIFY(leftover.open(QIODevice::WriteOnly));
        leftover.close();
        // A snapshot of every entry, hidden ones included, proves the refused run created or
        // removed nothing, temporaries included.
        const QStringList before = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        // The J and D/ placeholders become this test's journal path and folder.
        for (QString &argument : arguments) {
            if (argument == u"J")
                argument = file.path;
            else if (argument.startsWith(u"D/"))
                argument = dir.filePath(argument.mid(2));
        }
        const ToolRun refused = runTool(arguments);
        QCOMPARE(refused.exitCode, 1);
        QVERIFY2(refused.err.contains(reason), qPrintable(refused.err));
        // Each refusal must end its stderr with a "nothing was written" line, in English or
        // Russian.
        QVERIFY2(refused.err.contains(QRegularExpression("(nothing was written|ничего не записано)\\n$")),
                 qPrintable(refused.err));
        QCOMPARE(dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
        // The journal still has its five sample VREMIA rows.
        QCOMPARE(count(file.path, "SELECT count(*) FROM VREMIA"), 5);
    }

    void killedBackupLeavesOnlyATemporaryTheNextRunRemoves()
    {
        JournalFile file;
        const QString folder = BackupFolder::forJournal(file.path);
        {
            // The backup waits for this lock after it made its temporary.
            OtherProgram blocker(file.path);
            // The lock is held until the tool is killed, then rolled back so the journal is left
            // as it was.
            QVERIFY(blocker.exec("BEGIN EXCLUSIVE"));
            QProcess tool;
            tool.start(QStringLiteral(RENKALO_DB), {"backup", file.path});
            // Waits up to 4 s for the temporary to appear before killing the tool.
            QTRY_COMPARE_WITH_TIMEOUT(temporaries(folder).size(), 1, 4000);
            tool.kill(); // SIGKILL
            tool.waitForFinished();
            blocker.exec("ROLLBACK");
        }
        // The kill left no file under a backup's name.
        QVERIFY(BackupFolder::list(folder, "Renkalo").isEmpty());
        const QString killed = temporaries(folder).first();

        // A live writer's temporary: locked.
        const QString live = QDir(folder).filePath(".Renkalo-backup-1-1.tmp");
        const int fd = ::open(QFile::encodeName(live).constData(), O_RDWR | O_CREAT, 0600);
        QVERIFY(fd >= 0);
        ::flock(fd, LOCK_EX);
        // This run must remove the killed run's temporary, whose lock ended with its process, and
        // leave the locked one.
        const ToolRun next = runTool({"backup", file.path});
        QCOMPARE(next.exitCode, 0);
        QCOMPARE(temporaries(folder), QStringList{".Renkalo-backup-1-1.tmp"});
        QVERIFY(!QFile::exists(QDir(folder).filePath(killed)));
        QCOMPARE(BackupFolder::list(folder, "Renkalo").size(), 1);
        ::close(fd);
        // Once the descriptor is closed its lock is gone, so the call removes that temporary and
        // reports 1.
        QCOMPARE(BackupFolder::removeStaleTemporaries(folder), 1);
    }

    void fullDiskGivesTheReasonAndKeepsTheJournal()
    {
        // 30000 extra hours make the journal larger than the 64k disk mounted on the backups
        // folder.
        JournalFile file(sampleRows + manyHours(30000));
        const QString folder = BackupFolder::forJournal(file.path);
        SmallDisk disk(folder, "64k");
        // When the small disk cannot be mounted, the test is skipped with the reason given.
        if (!disk.mounted())
            QSKIP(qPrintable(disk.reason()));
        // The digest taken first shows the journal is left byte for byte as it was.
        const QByteArray before = digest(file.path);
        const JournalBackup::Result result = JournalBackup::intoFolder(file.path, folder);
        QVERIFY(!result.ok());
        QVERIFY2(result.error.startsWith("на диске нет места"), qPrintable(result.error));
        QCOMPARE(digest(file.path), before);
        // No partial backup or temporary remains, hidden files included.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList());

        const ToolRun tool = runTool({"backup", file.path});
        QCOMPARE(tool.exitCode, 1);
        // The tool's message names the folder before the reason.
        QVERIFY2(tool.err.contains("«" + folder + "»: на диске нет места"), qPrintable(tool.err));
        QCOMPARE(digest(file.path), before);
    }

    void listsTimeRowsSizeAndCheck()
    {
        JournalFile file;
        BackupClock::set([] { return QDateTime(QDate(2026, 12, 12), QTime(8, 30)); });
        const JournalBackup::Result made =
            JournalBackup::intoFolder(file.path, BackupFolder::forJournal(file.path));
        QVERIFY(made.ok());
        // One line per backup: time, file name, row counts of fio, SUT and VREMIA, size in KiB and
        // the result of the check.
        ToolRun listing = runTool({"backups", file.path});
        QCOMPARE(listing.exitCode, 0);
        QVERIFY2(listing.out.contains(QRegularExpression("2026-12-12 08:30  Renkalo-2026-12-12T08-30.mdb  "
                                                         "fio 2, SUT 4, VREMIA 5  [0-9.]+ KiB  check: ok")),
                 qPrintable(listing.out));

        // A damaged backup shows its problem, and the listing fails.
        QFile damaged(made.path);
        QVERIFY(damaged.open(QIODevice::ReadWrite));
        // Overwrites the second 4 KiB of the backup with 0x5a bytes so the check no longer passes.
        damaged.seek(4096);
        damaged.write(QByteArray(4096, '\x5a'));
        damaged.close();
        listing = runTool({"backups", file.path});
        // A damaged backup makes the listing exit with 1.
        QCOMPARE(listing.exitCode, 1);
        QVERIFY2(!listing.out.contains("check: ok"), qPrintable(listing.out));
    }

    void restoreSwapsAndKeepsTheFormerJournal()
    {
        JournalFile file;
        BackupClock::set([] { return QDateTime(QDate(2026, 12, 12), QTime(8, 30)); });
        const JournalBackup::Result made =
            JournalBackup::intoFolder(file.path, BackupFolder::forJournal(file.path));
        QVERIFY(made.ok());
        {
            OtherProgram later(file.path);
            // A row added after the backup, so the restored journal can be told apart by its fio
            // count.
            QVERIFY(later.exec("INSERT INTO fio (fio) VALUES ('Сидоров')"));
        }
        // The journal as it stands before the restore, to compare with the file kept aside.
        const QByteArray former = digest(file.path);
        const ToolRun restore = runTool({"restore", made.path, file.path});
        QCOMPARE(restore.exitCode, 0);
        // The restored file holds the backup's 2 fio rows, not the 3 of the journal it replaced.
        QCOMPARE(count(file.path, "SELECT count(*) FROM fio"), 2);
        QCOMPARE(modeOf(file.path), 0600);
        // The former journal is kept exactly once under a before-restore name in the journal's
        // folder, and the tool's output names it.
        const QStringList kept = QDir(file.dir.path()).entryList({"Renkalo.before-restore-*.mdb"});
        QCOMPARE(kept.size(), 1);
        QVERIFY2(restore.out.contains(kept.first()), qPrintable(restore.out));
        QCOMPARE(digest(file.dir.filePath(kept.first())), former);
        QVERIFY(temporaries(file.dir.path()).isEmpty());
    }

    void restoreRefusesWhileTheJournalIsInUseOrTheBackupIsBad()
    {
        JournalFile file;
        const JournalBackup::Result made =
            JournalBackup::intoFolder(file.path, BackupFolder::forJournal(file.path));
        QVERIFY(made.ok());
        const QByteArray journal = digest(file.path);
        {
            // What every running program holds.
            const JournalLock program = JournalLock::shared(file.path);
            QVERIFY(program.held());
            // Two shared locks coexist; the restore is refused while either is held.
            const JournalLock other = JournalLock::shared(file.path);
            QVERIFY(other.held()); // several programs side by side
            const ToolRun refused = runTool({"restore", made.path, file.path});
            QCOMPARE(refused.exitCode, 1);
            QVERIFY2(refused.err.contains("открыт в программе Renkalo"), qPrintable(refused.err));
        }
        {
            // Deleting the lock file earlier versions locked, or putting a link in
            // its place, leaves the program's lock on the journal itself.
            const JournalLock program = JournalLock::shared(file.path);
            QVERIFY(program.held());
            // Removing the lock file does not release the program's hold; the restore still
            // refuses.
            QVERIFY(QFile::remove(JournalLock::fileName(file.path)));
            ToolRun refused = runTool({"restore", made.path, file.path});
            QCOMPARE(refused.exitCode, 1);
            QVERIFY2(refused.err.contains("открыт в программе Renkalo"), qPrintable(refused.err));
            // Nor does a symlink put at the lock file's path.
            QVERIFY(QFile::link(file.dir.filePath("elsewhere"), JournalLock::fileName(file.path)));
            refused = runTool({"restore", made.path, file.path});
            QCOMPARE(refused.exitCode, 1);
            QVERIFY2(refused.err.contains("открыт в программе Renkalo"), qPrintable(refused.err));
        }
        // None of the refused restores changed the journal.
        QCOMPARE(digest(file.path), journal);
        {
            // An earlier version's program holds only the lock file: honoured too.
            QVERIFY(QFile::remove(JournalLock::fileName(file.path)));
            // O_CLOEXEC keeps this descriptor out of the process runTool starts, so only this
            // process holds the shared flock.
            const int earlier = ::open(QFile::encodeName(JournalLock::fileName(file.path)).constData(),
                                       O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            QCOMPARE(::flock(earlier, LOCK_SH), 0);
            const ToolRun refused = runTool({"restore", made.path, file.path});
            ::close(earlier);
            // The descriptor was closed before the checks, so a failing QCOMPARE does not leave
            // the lock held.
            QCOMPARE(refused.exitCode, 1);
            QVERIFY2(refused.err.contains("открыт в программе Renkalo"), qPrintable(refused.err));
        }
        {
            // No program, but a link for the lock file, or for the journal: refused,
            // with the reason.
            QVERIFY(QFile::remove(JournalLock::fileName(file.path)));
            // With no program running, a symlink at the lock file's path is refused outright, and
            // the message names the lock file.
            QVERIFY(QFile::link(file.dir.filePath("elsewhere"), JournalLock::fileName(file.path)));
            ToolRun refused = runTool({"restore", made.path, file.path});
            QCOMPARE(refused.exitCode, 1);
            QVERIFY2(refused.err.contains("файл блокировки «" + JournalLock::fileName(file.path) +
                                          "» — символическая ссылка"),
                     qPrintable(refused.err));
            const QString linked = file.dir.filePath("Linked.mdb");
            QVERIFY(QFile::link(file.path, linked));
            // A journal path given as a link is refused, naming both the link and its target.
            refused = runTool({"restore", made.path, linked});
            QCOMPARE(refused.exitCode, 1);
            QVERIFY2(refused.err.contains("«" + linked + "» — символическая ссылка на «" + file.path + "»"),
                     qPrintable(refused.err));
            // The link is removed so the last case starts with no lock file.
            QVERIFY(QFile::remove(JournalLock::fileName(file.path)));
        }
        const QString notAJournal = file.dir.filePath("other.mdb");
        {
            // other.mdb holds one table t, without the fio table a journal has.
            OtherProgram other(notAJournal);
            QVERIFY(other.exec("CREATE TABLE t (x)"));
        }
        const ToolRun refused = runTool({"restore", notAJournal, file.path});
        QCOMPARE(refused.exitCode, 1);
        // The refusal names the missing fio table; the journal stays unchanged and no
        // before-restore copy is made.
        QVERIFY2(refused.err.contains("нет таблицы fio"), qPrintable(refused.err));
        QCOMPARE(digest(file.path), journal);
        QVERIFY(QDir(file.dir.path()).entryList({"*before-restore*"}).isEmpty());
    }

    // A program that starts while a restore runs waits, and then holds the
    // restored file, not the one kept aside: the next restore is refused.
    void aProgramStartingDuringARestoreHoldsTheRestoredFile()
    {
        JournalFile file;
        // This exclusive lock plays a restore in progress.
        JournalLock restoring = JournalLock::exclusive(file.path);
        QVERIFY(restoring.held());
        int waits = 0;
        // The program opened the journal's file, found it locked, and waits.
        const JournalLock program = JournalLock::shared(file.path, [&] {
            if (waits++ > 0)
                return;
            // Meanwhile the restore's rename, then its end.
            const QString restored = file.dir.filePath("restored.mdb");
            // A restore's steps: the new file takes the journal's path by rename, and the former
            // journal stays aside as kept.mdb.
            QVERIFY(QFile::copy(file.path, restored));
            QVERIFY(QFile::rename(file.path, file.dir.filePath("kept.mdb")));
            QVERIFY(QFile::rename(restored, file.path));
            // Releasing lets the waiting shared lock proceed.
            restoring.release();
        });
        QVERIFY(program.held());
        // The callback ran once, so the shared lock was taken after a single wait.
        QCOMPARE(waits, 1);
        const JournalLock next = JournalLock::exclusive(file.path);
        // The program's lock is on the file now at the journal's path, so an exclusive lock there
        // fails with EWOULDBLOCK.
        QVERIFY(!next.held());
        QCOMPARE(next.error(), EWOULDBLOCK);
        // kept.mdb, the file first opened, is free: the program holds nothing on it.
        QVERIFY(JournalLock::exclusive(file.dir.filePath("kept.mdb")).held());
    }
};

QTEST_GUILESS_MAIN(TestJournalBackup)
#include "tst_journalbackup.moc"
