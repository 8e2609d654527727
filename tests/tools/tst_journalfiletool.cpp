/*
 * Runs the journal file tool's create, check and index commands against SQLite journal files made
 * in temporary folders, and checks what each command prints and what it leaves on disk. Each test
 * calls the tool through run, compares the result as the exit code and, where asked, searches the
 * printed verdict. OtherProgram opens the same file on a connection of its own to inspect it, or
 * to lock and write it behind the tool's back. JournalFile builds a file from rows and a schema.
 * The exit codes asserted are 0 for a usable journal (warnings allowed), 1 for a refused or
 * unusable file, 2 for an unknown command, and JournalFileTool::Locked for a held lock.
 */
#include "DbCommand.h"
#include "JournalFileTool.h"
#include "JournalFixture.h"
#include "TableDataSet.h"
#include "ScriptedDialogs.h"
#include "Journal.h"

#include <QtTest>

using namespace renkalo;
using namespace renkalo::test;

class TestJournalFileTool : public QObject {
    Q_OBJECT

private slots:
    // create must give a file that only its owner can read and write, that check then accepts, and
    // that uses SQLite's rollback-journal mode "delete" rather than a write-ahead log.
    void createsAnEmptyJournalForItsOwnerOnly()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("Renkalo.mdb");
        QCOMPARE(run({"create", path}), 0);
        // Masking out the four owner and user read/write flags must leave no bit at all; a
        // group-read or other-read bit left set would make the result non-empty and fail the
        // compare.
        QCOMPARE(QFile::permissions(path) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ReadOwner | QFile::WriteOwner),
                 QFileDevice::Permissions());
        QString verdict;
        QCOMPARE(run({"check", path}, &verdict), 0);
        QVERIFY(verdict.contains(path + ": OK"));
        // A second connection reads the mode the file was left in, not the mode the tool's own
        // connection used.
        OtherProgram other(path);
        QCOMPARE(other.scalar("PRAGMA journal_mode").toString(), QStringLiteral("delete"));
    }

    // Each row puts one file in the folder before create runs: the target itself, or a leftover
    // -journal or -wal beside it that SQLite would pair with a new database of that name.
    void neverOverwrites_data()
    {
        QTest::addColumn<QString>("existing");
        QTest::newRow("the file") << "Renkalo.mdb";
        QTest::newRow("a leftover journal") << "Renkalo.mdb-journal";
        QTest::newRow("a leftover log") << "Renkalo.mdb-wal";
    }
    void neverOverwrites()
    {
        QFETCH(QString, existing);
        QTemporaryDir dir;
        QFile f(dir.filePath(existing));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("keep me");
        f.close();
        // Any of the three files already present makes create exit 1.
        QCOMPARE(run({"create", dir.filePath("Renkalo.mdb")}), 1);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("keep me"));
        // The folder must still hold only the file the row made, so create wrote neither the
        // database nor any side file before it refused.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{existing});
    }

    // Each row gives a schema, rows to insert, the expected exit code, and a fragment that must
    // appear somewhere in the verdict.
    void checkVerdicts_data()
    {
        QTest::addColumn<QByteArray>("schema");
        QTest::addColumn<QByteArray>("rows");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("reason");
        // fio and SUT are declared without AUTOINCREMENT; two of the rows add their own VREMIA to
        // them.
        const QByteArray withoutAutoincrement =
            "CREATE TABLE fio (ID INTEGER PRIMARY KEY, fio TEXT);"
            "CREATE TABLE SUT (ID INTEGER PRIMARY KEY, IDN INTEGER, SUT DATETIME, SUTML INTEGER);";
        // ML declared REAL instead of INTEGER is refused outright, before any row is read.
        QTest::newRow("a floating volume")
            << withoutAutoincrement +
                   "CREATE TABLE VREMIA (ID INTEGER PRIMARY KEY, IDT INTEGER, VREMIA DATETIME, ML REAL);"
            << QByteArray() << 1 << "Type mismatch for field 'ML', expecting: Integer actual: Float";
        // A database that lacks the patients table is not a journal, and SQLite's own message is
        // passed through.
        QTest::newRow("no patients table")
            << QByteArray("CREATE TABLE x (a);") << QByteArray() << 1 << "no such table: fio";
        QTest::newRow("an unreadable value")
            << JournalSchema::createStatements() << QByteArray("INSERT INTO VREMIA VALUES (1, 1, 'noon', 1);")
            << 1 << "unreadable value: table VREMIA, ID 1, column VREMIA: 'noon'";
        // What a copy refuses, named as the copy names it.
        QTest::newRow("a weight that is no number")
            << JournalSchema::createStatements() + JournalSchema::weightColumnStatement()
            << QByteArray("INSERT INTO fio VALUES (1, 'Иванов', 70.5), (3, 'Сидоров', 'NaN');") << 1
            << "unreadable value: table fio, ID 3, column VES: 'NaN'\n";
        // char(10, 0) puts a line feed and a NUL into the value; the verdict escapes them as \x0a
        // and \x00, so the reason stays on one line.
        QTest::newRow("a line break in an unreadable value")
            << JournalSchema::createStatements()
            << QByteArray("INSERT INTO VREMIA VALUES (1, 1, 'noon' || char(10, 0) || 'x', 1);") << 1
            << "unreadable value: table VREMIA, ID 1, column VREMIA: 'noon\\x0a\\x00x'\n";
        // Days of a deleted patient and hours of no day: never shown, counted.
        QTest::newRow("rows of no patient or day")
            << JournalSchema::createStatements()
            << sampleRows + "INSERT INTO SUT VALUES (20, 99, '2024-03-01 00:00:00', 1);"
                            "INSERT INTO VREMIA VALUES (200, 20, '1899-12-30 08:00:00', 1), (201, 77, NULL, 1);"
            << 0
            << "  warning: table SUT: rows whose patient (IDN) does not exist: 2 (kept in the file, never shown "
               "nor exported)\n"
               "  warning: table VREMIA: rows whose day (IDT) does not exist: 2 (kept in the file, never shown "
               "nor exported)\n";
        // Without AUTOINCREMENT a deleted last key comes back for the next new row.
        QTest::newRow("keys that may be reused")
            << withoutAutoincrement + "CREATE TABLE VREMIA (ID INTEGER PRIMARY KEY AUTOINCREMENT, IDT "
                                      "INTEGER, VREMIA DATETIME, ML INTEGER);"
                                      "CREATE INDEX a ON SUT (IDN); CREATE INDEX b ON VREMIA (IDT, VREMIA);"
            << sampleRows << 0
            << "  warning: table fio has no AUTOINCREMENT: the keys of deleted rows may be given to new "
               "rows\n"
               "  warning: table SUT has no AUTOINCREMENT: the keys of deleted rows may be given to new "
               "rows\n";
    }
    // The same check runs for every row; only the expected code, the fragment and the last word
    // change.
    void checkVerdicts()
    {
        QFETCH(QByteArray, schema);
        QFETCH(QByteArray, rows);
        QFETCH(int, code);
        QFETCH(QString, reason);
        // The fixture takes the rows first and the schema second.
        JournalFile file(rows, schema);
        QString verdict;
        QCOMPARE(run({"check", file.path}, &verdict), code);
        QVERIFY2(verdict.contains(reason), qPrintable(verdict));
        // A zero exit must name the path followed by ": OK"; any other exit must say NOT USABLE.
        QVERIFY2(verdict.contains(code == 0 ? file.path + ": OK" : QStringLiteral("NOT USABLE")),
                 qPrintable(verdict));
        // No row may warn about VREMIA's keys: in the one row that reaches the AUTOINCREMENT
        // warnings, VREMIA is declared with AUTOINCREMENT, so only fio and SUT may be named.
        QCOMPARE(verdict.count("VREMIA has no AUTOINCREMENT"), 0);
    }

    // Every value the program cannot read, each on its line, in whichever table.
    void checkListsEveryUnreadableValue()
    {
        // 3000000000 and 4294967296 are both larger than 2147483647, the largest signed 32-bit
        // value, so neither fits as a key or a link. 2023-02-31 is no calendar date, 1e300 is no
        // date at all, and 2.5 and 'n/a' are not whole volumes. SUT rows 13 and 14 and VREMIA row
        // 102 are not in the expected list and the count below is 9, so a text date and a
        // julianday number are both read as dates.
        JournalFile file(
            "INSERT INTO fio VALUES (1, 'Иванов'), (3000000000, 'Петров');"
            "INSERT INTO SUT VALUES (10, 1, '', 100), (11, 1, '2023-02-31 00:00:00', 'n/a'), (12, 1, 1e300, "
            "2.5),"
            " (13, 1, '2024-03-01 00:00:00', 1), (14, 1, julianday('2024-03-02'), 1);"
            "INSERT INTO VREMIA VALUES (100, 10, '1899-12-30 08:00:00', 'n/a'), (101, 4294967296, '8:00', 5),"
            " (102, 13, '1899-12-30 08:00:00', 5);");
        QString verdict;
        QCOMPARE(run({"check", file.path}, &verdict), 1);
        // Each expected line is searched as a whole line, with a newline and two spaces before it
        // and a newline after it; this also pins the indentation of the list.
        for (const char *line : {"unreadable value: table fio, ID 3000000000, column ID: '3000000000'",
                                 "unreadable value: table SUT, ID 10, column SUT: ''",
                                 "unreadable value: table SUT, ID 11, column SUT: '2023-02-31 00:00:00'",
                                 "unreadable value: table SUT, ID 11, column SUTML: 'n/a'",
                                 "unreadable value: table SUT, ID 12, column SUT: '1.0e+300'",
                                 "unreadable value: table SUT, ID 12, column SUTML: '2.5'",
                                 "unreadable value: table VREMIA, ID 100, column ML: 'n/a'",
                                 "unreadable value: table VREMIA, ID 101, column IDT: '4294967296'",
                                 "unreadable value: table VREMIA, ID 101, column VREMIA: '8:00'"})
            QVERIFY2(verdict.contains(QStringLiteral("\n  ") + QString::fromUtf8(line) + "\n"),
                     qPrintable(verdict));
        // Exactly nine in all: no value is reported twice and nothing is reported beyond the list.
        // Row 100 links to day 10, whose date is unreadable, yet only its own ML is named.
        QCOMPARE(verdict.count("unreadable value"), 9);
        QVERIFY(verdict.contains("NOT USABLE"));
    }

    // A journal another program holds locked past the busy timeout is not called
    // unusable: the check says it is locked, with an exit code of its own.
    void checkOfALockedJournal()
    {
        // The fixture's default rows and schema are enough here; only the lock matters.
        JournalFile file;
        OtherProgram holder(file.path);
        // BEGIN EXCLUSIVE followed by a write keeps an exclusive lock on the file until COMMIT, so
        // every read by the tool waits and then gives up.
        holder.exec("BEGIN EXCLUSIVE; UPDATE fio SET fio = fio;");
        QString verdict;
        // The held lock gets its own exit code, distinct from the 1 given to an unusable file.
        QCOMPARE(run({"check", file.path}, &verdict), int(JournalFileTool::Locked));
        QVERIFY2(verdict.contains(file.path + ": LOCKED: another program holds the file locked"), qPrintable(verdict));
        QVERIFY(!verdict.contains("NOT USABLE"));
        // Once the lock is released, the same file passes with 0, so the earlier result came from
        // the lock alone.
        holder.exec("COMMIT;");
        QCOMPARE(run({"check", file.path}, &verdict), 0);
    }

    // A writer killed in the middle of a transaction leaves its rollback journal:
    // the check rolls it back, as the program's next start would, and says so.
    void checkRollsBackAnUnfinishedTransaction()
    {
        // The copy goes into a separate folder, so the fixture's file and its journal are never
        // touched by the check.
        JournalFile file;
        QTemporaryDir crashed;
        const QString path = crashed.filePath("Renkalo.mdb");
        {
            // The writer is scoped so that its connection closes after the rollback, before the
            // check opens the copy.
            OtherProgram writer(file.path);
            // A small cache spills the changes into the file before the commit.
            QVERIFY(
                writer.exec("PRAGMA cache_size = 2; BEGIN; DELETE FROM VREMIA;"
                            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300)"
                            " INSERT INTO fio (fio) SELECT hex(randomblob(500)) FROM n;"));
            // What a crash leaves: the file and its journal as they stand now.
            QVERIFY(QFile::copy(file.path, path));
            // The -journal copy holds the original pages that the spilled changes overwrote;
            // without it the copy could not be restored.
            QVERIFY(QFile::copy(file.path + "-journal", path + "-journal"));
            // Rolling back leaves the fixture's own file as it was before the transaction.
            QVERIFY(writer.exec("ROLLBACK"));
        }
        // The 300 new rows of 1000 hex characters each grew the copied file, so a larger copy
        // shows that uncommitted pages really reached it.
        QVERIFY(QFileInfo(path).size() > QFileInfo(file.path).size());
        QString verdict;
        // A rolled-back journal still counts as usable.
        QCOMPARE(run({"check", path}, &verdict), 0);
        QVERIFY2(verdict.contains("  an unfinished transaction (its writer had stopped) was rolled back\n"),
                 qPrintable(verdict));
        // Counts the check must print after the rollback: the DELETE of VREMIA and the 300
        // inserted names are both undone.
        QVERIFY2(verdict.contains("table fio: 2 rows\n") && verdict.contains("table VREMIA: 5 rows\n"),
                 qPrintable(verdict));
        QVERIFY(verdict.contains(path + ": OK"));
        // The rollback consumes the leftover journal, so it is gone afterwards.
        QVERIFY(!QFile::exists(path + "-journal"));
        // A file without a left journal says nothing of the kind.
        QCOMPARE(run({"check", path}, &verdict), 0);
        // The second check found no journal, so the note must not appear again.
        QVERIFY(!verdict.contains("rolled back"));
    }

    // Each input that is not a journal gets exit 1 and a reason, and an unknown command gets exit
    // 2.
    void checkRefusesOtherFiles()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("Renkalo.mdb");
        QString verdict;
        QCOMPARE(run({"check", path}, &verdict), 1);
        // check must not create a missing file.
        QVERIFY(!QFile::exists(path));
        QCOMPARE(run({"check", dir.path()}, &verdict), 1);
        QVERIFY2(verdict.contains(dir.path() + ": is a folder, not a journal file"), qPrintable(verdict));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // 2048 bytes of 'x' carry no SQLite header, so SQLite's own refusal surfaces in the
        // verdict.
        f.write(QByteArray(2048, 'x'));
        f.close();
        QCOMPARE(run({"check", path}, &verdict), 1);
        QVERIFY(verdict.contains("file is not a database"));
        // No path is given here; the unknown command is rejected before any file is looked at.
        QCOMPARE(run({"frobnicate"}), 2);
    }

    // A journal made without the links' indexes works; check says it will be
    // slow; index adds them once.
    void journalsWithoutIndexes()
    {
        // The tables have AUTOINCREMENT but there is no index on either link column, so the only
        // warnings can be the missing indexes.
        JournalFile file(sampleRows,
                         "CREATE TABLE fio (ID INTEGER PRIMARY KEY AUTOINCREMENT, fio VARCHAR(50));"
                         "CREATE TABLE SUT (ID INTEGER PRIMARY KEY AUTOINCREMENT, IDN INTEGER, SUT DATETIME, SUTML INTEGER);"
                         "CREATE TABLE VREMIA (ID INTEGER PRIMARY KEY AUTOINCREMENT, IDT INTEGER, VREMIA DATETIME, ML INTEGER);");
        {
            // ScriptedDialogs records any question the journal puts to the user; none may be
            // asked.
            ScriptedDialogs dialogs;
            Journal journal(nullptr, file.path);
            journal.open();
            // After ADOTable2 steps to its next row, ADOTable3 must hold key 103 alone, so the
            // linked rows are found without the indexes.
            journal.ADOTable2->next();
            QCOMPARE(keys(journal.ADOTable3), QList<int>{103});
            QVERIFY(dialogs.asked().isEmpty());
        }
        QString verdict;
        QCOMPARE(run({"check", file.path}, &verdict), 0);
        // The missing indexes are warnings only, and the verdict still ends in OK.
        QVERIFY2(verdict.contains(u"warning: table SUT has no index on IDN") &&
                     verdict.contains(u"warning: table VREMIA has no index on IDT") && verdict.contains(u": OK"),
                 qPrintable(verdict));
        OtherProgram other(file.path);
        // Index names are sorted before they are joined, so the compare does not depend on the
        // order in which index made them.
        const QByteArray schema = "SELECT group_concat(name) FROM (SELECT name FROM sqlite_schema WHERE type = 'index' ORDER BY name)";
        QCOMPARE(run({"index", file.path}, &verdict), 0);
        // index names its two indexes SUT_IDN and VREMIA_IDT.
        QCOMPARE(other.scalar(schema).toString(), QStringLiteral("SUT_IDN,VREMIA_IDT"));
        QCOMPARE(run({"check", file.path}, &verdict), 0);
        QVERIFY2(!verdict.contains(u"no index"), qPrintable(verdict));
        // A second run succeeds, says there is nothing to add, and leaves the same two indexes.
        QCOMPARE(run({"index", file.path}, &verdict), 0);
        QVERIFY(verdict.contains(u"indexed already"));
        QCOMPARE(other.scalar(schema).toString(), QStringLiteral("SUT_IDN,VREMIA_IDT"));
        // Not a journal: nothing added.
        QTemporaryDir dir;
        OtherProgram stranger(dir.filePath("other.db"));
        stranger.exec("CREATE TABLE t (x)");
        // index refuses a database that is not a journal with exit 1.
        QCOMPARE(run({"index", dir.filePath("other.db")}, &verdict), 1);
        // The stranger's schema still holds its single table, so index created nothing in it
        // before refusing.
        QCOMPARE(stranger.scalar("SELECT count(*) FROM sqlite_schema").toInt(), 1);
    }

    // An older journal's hours' index holds the link alone: index rebuilds it to
    // hold the hours' values too, in one transaction, the rows untouched; then
    // there is nothing more to do.
    void olderHoursIndexRebuilt()
    {
        // VREMIA_IDT is dropped and made again on IDT alone, which gives the older layout.
        JournalFile file(sampleRows, JournalSchema::createStatements() +
                                         "DROP INDEX VREMIA_IDT; CREATE INDEX VREMIA_IDT ON VREMIA (IDT);");
        OtherProgram other(file.path);
        const QByteArray columns =
            "SELECT group_concat(name) FROM (SELECT name FROM pragma_index_info('VREMIA_IDT') ORDER BY seqno)";
        // Every VREMIA value joined into one string, so any change to any row would show in the
        // compare.
        const QByteArray rows = "SELECT group_concat(ID || ':' || IDT || ':' || VREMIA || ':' || ML) FROM VREMIA";
        const QVariant before = other.scalar(rows);
        QString verdict;
        QCOMPARE(run({"index", file.path}, &verdict), 0);
        QVERIFY2(verdict.contains(u"index VREMIA_IDT on IDT now holds the hours' values too"), qPrintable(verdict));
        // Expected order: the link first, then the key, then the hour's time and volume.
        QCOMPARE(other.scalar(columns).toString(), QStringLiteral("IDT,ID,VREMIA,ML"));
        QCOMPARE(other.scalar(rows), before);
        // After the rebuild, index finds nothing left to do.
        QCOMPARE(run({"index", file.path}, &verdict), 0);
        QVERIFY2(verdict.contains(u"table VREMIA: IDT is indexed already"), qPrintable(verdict));
        // The rebuilt index passes check with exit 0.
        QCOMPARE(run({"check", file.path}, &verdict), 0);
    }
};

// QTEST_GUILESS_MAIN runs the slots under a QCoreApplication, with no GUI application.
QTEST_GUILESS_MAIN(TestJournalFileTool)
#include "tst_journalfiletool.moc"
