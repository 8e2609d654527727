/*
 * Tests the renkalo-db copy, backup and audit commands by running them in-process through `run`
 * and checking the files and PostgreSQL journals they leave behind. Journal files are read row by
 * row with each value's SQLite storage class (`fileRows`), and server tables as the server's text
 * (`serverRows`). `withoutTypes` lets the two be compared. Each server test first gets a database
 * with RENKALO_REQUIRE_PG_DATABASE and builds its source file with `makeFile`. The role tests
 * apply the README's SQL with a per-process suffix and drop those roles once the inner scope has
 * ended.
 */
#include "DbCommand.h"
#include "JournalBackup.h"
#include "JournalBackupTool.h"
#include "JournalFileTool.h"
#include "JournalFixture.h"

#include <QtTest>

#include <libpq-fe.h>

using namespace renkalo;
using namespace renkalo::test;

namespace {


// The three journal tables in the file's spelling; `serverRows` lower-cases them for the server.
const char *const tables[] = {"fio", "SUT", "VREMIA"};

// A table's rows in key order, each value with its storage class ("text:2024-03-01
// 00:00:00", "real:70.5", "null"), so that a date stored as a number or a weight
// as text shows.
QStringList fileRows(const QString &path, const char *table)
{
    // The file is opened anew for each call, so a read always sees what the command under test has
    // committed.
    OtherProgram file(path);
    sqlite3_stmt *stmt = nullptr;
    // Rows come in ID order, the same order `serverRows` asks for, so the two lists can be
    // compared line by line.
    sqlite3_prepare_v2(file.handle(), QByteArray("SELECT * FROM \"") + table + "\" ORDER BY ID", -1, &stmt, nullptr);
    QStringList rows;
    // Indexed by SQLite's type codes, which run from 1 (integer) to 5 (null); index 0 is never
    // used.
    static const char *const types[] = {"", "integer", "real", "text", "blob", "null"};
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        QStringList values;
        for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
            const int type = sqlite3_column_type(stmt, c);
            // Non-text values are rendered by sqlite3_column_text, so a real 70.5 becomes
            // "real:70.5" and an integer 3 becomes "integer:3".
            values << (type == SQLITE_NULL ? QStringLiteral("null")
                                           : QLatin1String(types[type]) + u':' +
                                                 QString::fromUtf8(reinterpret_cast<const char *>(
                                                     sqlite3_column_text(stmt, c))));
        }
        // A row becomes one string such as "integer:1|text:Иванов|null".
        rows << values.join(u'|');
    }
    sqlite3_finalize(stmt);
    return rows;
}

// The same of a server's table, as the server's text ("null" for NULL).
QStringList serverRows(const QString &conninfo, const char *table)
{
    // Only the table name is lower-cased: the server folds unquoted names, and its tables are
    // created as fio, sut and vremia.
    PgPeer server(conninfo);
    PGresult *result =
        PQexec(server.handle(), QByteArray("SELECT * FROM ").append(QByteArray(table).toLower()).append(" ORDER BY id"));
    QStringList rows;
    for (int r = 0; r < PQntuples(result); ++r) {
        QStringList values;
        for (int c = 0; c < PQnfields(result); ++c)
            values << (PQgetisnull(result, r, c) ? QStringLiteral("null") : QString::fromUtf8(PQgetvalue(result, r, c)));
        rows << values.join(u'|');
    }
    PQclear(result);
    return rows;
}

// Strips the storage-class prefixes so that file rows compare with server rows; for example
// "integer:1|text:Иванов|null" becomes "1|Иванов|null". "null" carries no colon and is left as it
// is.
QStringList withoutTypes(const QStringList &rows)
{
    // The group keeps the start of the row or the preceding '|' and puts it back through \1, so
    // only the prefix itself goes.
    static const QRegularExpression type(QStringLiteral("(^|\\|)(integer|real|text):"));
    QStringList bare;
    for (QString row : rows)
        bare << row.replace(type, QStringLiteral("\\1"));
    return bare;
}

// A journal file made as `create` makes one, with `rows` in it.
QString makeFile(const QTemporaryDir &dir, const QByteArray &rows, const QString &name = QStringLiteral("Source.mdb"))
{
    const QString path = dir.filePath(name);
    // `create` is run first so the file has the schema the tool makes. An empty return tells each
    // caller to fail its QVERIFY on isEmpty().
    if (run({"create", path}) != 0)
        return {};
    OtherProgram file(path);
    // All rows go in one transaction, so either every insert landed or the helper returns empty.
    if (!file.exec("BEGIN;\n" + rows + "COMMIT;"))
        return {};
    return path;
}

// The rows of the round trip: the sample journal with a weight, NULLs in every
// column that takes one, a time to the millisecond, texts with what COPY escapes,
// and a last patient deleted after the file gave its key.
const QByteArray roundTripRows = sampleRows +
                                 "UPDATE fio SET VES = 70.5 WHERE ID = 1;\n"
                                 "INSERT INTO fio (ID, fio, VES) VALUES (3, NULL, NULL),"
                                 " (4, 'Tab\there, line\nthere, back\\slash \\N', 3.25), (9, 'Удалённый', NULL);\n"
                                 "DELETE FROM fio WHERE ID = 9;\n"
                                 "INSERT INTO SUT VALUES (14, 1, '2024-03-02 12:34:56.789', NULL), (15, 3, NULL, 0);\n"
                                 "INSERT INTO VREMIA VALUES (105, 14, '1899-12-30 23:59:59.999', -5),"
                                 " (106, NULL, NULL, NULL);\n";

// True if any journal table or the audit table exists at all. A failed copy into a bare database
// must leave none of them behind.
bool hasJournalTables(const QString &conninfo)
{
    return PgPeer(conninfo).scalar("SELECT count(*) FROM pg_class WHERE relname IN ('fio', 'sut', 'vremia', "
                                   "'renkalo_audit')").toInt() > 0;
}

// Each name is suffixed in the README's SQL and is dropped again by name at the end of the role
// tests.
const char *const wardRoleNames[] = {"renkalo_staff", "renkalo_readers", "renkalo_auditors",
                                    "ivanova",       "petrov",          "sidorova"};

// The roles an administrator makes for a ward, as the README gives them, for the
// database `database`; `suffix` keeps the test's roles apart from anything else
// on the server (roles belong to the whole server).
QByteArray wardRoles(const QByteArray &suffix, const QByteArray &database)
{
    // The path is resolved from the test's source directory, so the SQL under test is exactly what
    // the README publishes.
    QFile readme(QStringLiteral(QT_TESTCASE_SOURCEDIR "/../../README.md"));
    if (!readme.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = readme.readAll();
    // Only the first ```sql block is used. The offset 7 is the length of "```sql\n", so the text
    // starts just after the fence.
    const qsizetype start = text.indexOf("```sql\n");
    const qsizetype end = text.indexOf("```\n", start + 7);
    // A missing README or block returns empty. The caller's QVERIFY on contains() or exec() then
    // fails.
    if (start < 0 || end < 0)
        return {};
    QByteArray sql = text.mid(start + 7, end - start - 7);
    for (const char *role : wardRoleNames)
        sql.replace(role, role + suffix);
    // Only "DATABASE renkalo " followed by a space is rewritten, so role names that start with
    // renkalo_ are left alone.
    return sql.replace("DATABASE renkalo ", "DATABASE " + database + " ");
}

} // namespace

// Each slot is one scenario. Server tests skip through RENKALO_REQUIRE_PG_DATABASE when no
// PostgreSQL database can be had, and each scenario works in its own QTemporaryDir.
class TestJournalCopyTool : public QObject {
    Q_OBJECT

private slots:
    // A file goes to a server and back to a new file. Every value and its storage class must
    // survive, along with the rule that a deleted key is never given again.
    void copiesFileToServerAndBackValueByValue()
    {
        PgTestDatabase server;
        RENKALO_REQUIRE_PG_DATABASE(server);
        QTemporaryDir dir;
        const QString source = makeFile(dir, roundTripRows);
        QVERIFY(!source.isEmpty());

        QString output;
        // `run` takes either a URI or a conninfo string for the server side; this test uses both.
        QCOMPARE(run({"copy", source, server.uri()}, &output), 0);
        // `sampleRows` alone gives fio 2, SUT 4, VREMIA 5, as theReadmesRolesCopy shows.
        // `roundTripRows` adds 3, 4 and 9 and deletes 9, so fio has 4 rows; SUT adds 14 and 15 for
        // 6; VREMIA adds 105 and 106 for 7.
        QVERIFY2(output.endsWith("fio 4, SUT 6, VREMIA 7\n"), qPrintable(output));
        for (const char *table : tables)
            QCOMPARE(serverRows(server.conninfo(), table), withoutTypes(fileRows(source, table)));

        // Back into a new file: the same values of the same storage classes.
        const QString back = dir.filePath("Back.mdb");
        // Here the source is given as a conninfo string rather than the URI used for the copy out.
        QCOMPARE(run({"copy", server.conninfo(), back}, &output), 0);
        QVERIFY2(output.endsWith("fio 4, SUT 6, VREMIA 7\n"), qPrintable(output));
        for (const char *table : tables)
            QCOMPARE(fileRows(back, table), fileRows(source, table));
        // Clears the owner and user read/write bits and expects nothing left, so the new file
        // grants no access to group or others.
        QCOMPARE(QFile::permissions(back) & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
                 QFileDevice::Permissions());
        // Only the two journals may be left in the directory: no side files such as a -journal
        // from the write.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"Back.mdb", "Source.mdb"}));
        QString verdict;
        QCOMPARE(run({"check", back}, &verdict), 0);

        // The deleted patient's key 9 is given to no one: not on the server, nor in
        // the file that came back.
        PgPeer peer(server.conninfo());
        // Key 9 was deleted before the copy, yet the server's next fio id is 10, not 9. SUT
        // likewise continues after 15 with 16.
        QCOMPARE(peer.scalar("INSERT INTO fio (fio) VALUES ('Новый') RETURNING id").toInt(), 10);
        QCOMPARE(peer.scalar("INSERT INTO sut (idn) VALUES (1) RETURNING id").toInt(), 16);
        OtherProgram file(back);
        QVERIFY(file.exec("INSERT INTO fio (fio) VALUES ('Новый')"));
        // The file that came back also hands out 10 after 9.
        QCOMPARE(file.scalar("SELECT max(ID) FROM fio").toInt(), 10);

        // A server's deleted last key stays given in the file it is copied into.
        QVERIFY(peer.exec("DELETE FROM fio WHERE id = 10"));
        const QString third = dir.filePath("Third.mdb");
        QCOMPARE(run({"copy", server.uri(), third}), 0);
        OtherProgram thirdFile(third);
        QVERIFY(thirdFile.exec("INSERT INTO fio (fio) VALUES ('Ещё')"));
        QCOMPARE(thirdFile.scalar("SELECT max(ID) FROM fio").toInt(), 11);
    }

    // Each date-time value, file to file, file to server and back: a file keeps
    // every decimal; the server keeps the millisecond, rounded within the day and
    // counted. The key 2147483647, the last there is, goes over with its row.
    void keepsDateTimesAndTheLastKeyBothWays()
    {
        // One date-time as written into the source file, as a file copy must hold it, and as the
        // server must return it.
        struct Case {
            const char *stored, *inAFile, *onTheServer;
        };
        // Four cases carry digits beyond the millisecond that are not all zero, and the note
        // expects four roundings. 23:59:59.9999 stays at .999 rather than becoming the next day,
        // while 08:00:59.9996 carries into 08:01:00. A time-only value gets the date 1899-12-30,
        // and a date-only value gets 00:00:00.
        const Case cases[] = {
            {"1899-12-30 23:59:59.9999", "1899-12-30 23:59:59.9999", "1899-12-30 23:59:59.999"},
            {"1899-12-30 08:00:00.1239", "1899-12-30 08:00:00.1239", "1899-12-30 08:00:00.124"},
            {"2024-03-01 08:00:59.9996", "2024-03-01 08:00:59.9996", "2024-03-01 08:01:00"},
            {"9999-12-31 23:59:59.99999", "9999-12-31 23:59:59.99999", "9999-12-31 23:59:59.999"},
            {"2024-03-01 08:00:00.5000", "2024-03-01 08:00:00.5000", "2024-03-01 08:00:00.5"},
            {"2024-03-01T08:30", "2024-03-01 08:30:00", "2024-03-01 08:30:00"},
            {"2024-03-01", "2024-03-01 00:00:00", "2024-03-01 00:00:00"},
            {"08:15:00.25", "1899-12-30 08:15:00.25", "1899-12-30 08:15:00.25"},
        };
        // Key 2147483647 is the largest 32-bit signed integer. The SUT row refers to that patient
        // through its second column.
        QByteArray rows = "INSERT INTO fio (ID, fio) VALUES (2147483647, 'Последний');\n"
                          "INSERT INTO SUT VALUES (1, 2147483647, '2024-03-01 00:00:00', 1);\n";
        // VREMIA rows get ids 1 to 8 in case order and all point at SUT 1, so the column read back
        // lines up with `cases`.
        int id = 0;
        for (const Case &c : cases)
            rows += "INSERT INTO VREMIA VALUES (" + QByteArray::number(++id) + ", 1, '" + c.stored + "', 1);\n";
        PgTestDatabase server;
        RENKALO_REQUIRE_PG_DATABASE(server);
        QTemporaryDir dir;
        const QString source = makeFile(dir, rows);
        QVERIFY(!source.isEmpty());
        // Takes the third column, the date-time, and drops a "text:" prefix so file and server
        // columns compare as plain strings.
        const auto times = [](const QStringList &rows) {
            QStringList column;
            for (const QString &row : rows)
                column << row.section(u'|', 2, 2).remove(QRegularExpression("^text:"));
            return column;
        };
        QStringList inAFile, onTheServer;
        for (const Case &c : cases) {
            inAFile << c.inAFile;
            onTheServer << c.onTheServer;
        }

        QString output;
        QCOMPARE(run({"copy", source, dir.filePath("Copy.mdb")}, &output), 0);
        QCOMPARE(times(fileRows(dir.filePath("Copy.mdb"), "VREMIA")), inAFile);
        // A file keeps every decimal, so copying file to file must not report any rounding.
        QVERIFY2(!output.contains("rounded"), qPrintable(output));

        QCOMPARE(run({"copy", source, server.uri()}, &output), 0);
        QCOMPARE(times(serverRows(server.conninfo(), "vremia")), onTheServer);
        // The count of 4 matches the four cases whose extra decimals are not all zero.
        QVERIFY2(output.contains("note: 4 date-times had more decimals of a second than the target keeps: rounded "
                                 "to the millisecond, each within its own day\n"),
                 qPrintable(output));
        // The server is told that fio's keys sit at the top of their range, since no key after it
        // can be handed out.
        QVERIFY2(output.contains("note: table fio: its keys have reached 2147483647"), qPrintable(output));
        QVERIFY2(output.endsWith("fio 1, SUT 1, VREMIA 8\n"), qPrintable(output));
        QCOMPARE(serverRows(server.conninfo(), "fio").first(), QStringLiteral("2147483647|Последний|null"));
        QCOMPARE(serverRows(server.conninfo(), "sut").first(), QStringLiteral("1|2147483647|2024-03-01 00:00:00|1"));
        PgPeer peer(server.conninfo());
        // SUT's counter continues from the copied key 1 with 2.
        QCOMPARE(peer.scalar("INSERT INTO sut (idn) VALUES (1) RETURNING id").toInt(), 2);

        const QString back = dir.filePath("Back.mdb");
        QCOMPARE(run({"copy", server.uri(), back}, &output), 0);
        // The file made from the server holds the rounded values, not the source's original
        // decimals.
        QCOMPARE(times(fileRows(back, "VREMIA")), onTheServer);
        QCOMPARE(fileRows(back, "fio").first(), QStringLiteral("integer:2147483647|text:Последний|null"));
        QString verdict;
        QCOMPARE(run({"check", back}, &verdict), 0);
    }

    // Copies into a journal that `create` made, then checks the rows and the audit trail the copy
    // leaves.
    void copiesServerToServer()
    {
        PgTestDatabase from, to;
        RENKALO_REQUIRE_PG_DATABASE(from);
        RENKALO_REQUIRE_PG_DATABASE(to);
        QTemporaryDir dir;
        // The file is first loaded into `from`, so the server-to-server copy has the full
        // round-trip data.
        QCOMPARE(run({"copy", makeFile(dir, roundTripRows), from.uri()}), 0);
        // Into a journal made by create, still empty.
        QCOMPARE(run({"create", to.uri()}), 0);
        QCOMPARE(run({"copy", from.uri(), to.uri()}), 0);
        for (const char *table : tables)
            QCOMPARE(serverRows(to.conninfo(), table), serverRows(from.conninfo(), table));
        PgPeer peer(to.conninfo());
        // The copy is one audit row naming its source and rows, and one for each
        // patient it brought; the audit triggers, which the copied rows did not go
        // through, work again after it.
        QCOMPARE(peer.scalar("SELECT string_agg(coalesce(patient::text, '-'), ' ' ORDER BY id) FROM renkalo_audit "
                             "WHERE action = 'COPY'")
                     .toString(),
                 QStringLiteral("- 1 2 3 4"));
        // The single row with no patient records the action, the user postgres, and a "rows" value
        // listing each table's count as read from `from`.
        QCOMPARE(peer.scalar("SELECT action || ' ' || db_user || ' ' || (new_values->>'rows') FROM renkalo_audit "
                             "WHERE patient IS NULL")
                     .toString(),
                 QStringLiteral("COPY postgres fio %1, SUT %2, VREMIA %3")
                     .arg(serverRows(from.conninfo(), "fio").size())
                     .arg(serverRows(from.conninfo(), "sut").size())
                     .arg(serverRows(from.conninfo(), "vremia").size()));
        // Every audit row names the same source: the display form of `from`'s URI.
        QCOMPARE(peer.scalar("SELECT count(DISTINCT new_values->>'from') || ' ' || min(new_values->>'from') "
                             "FROM renkalo_audit")
                     .toString(),
                 "1 " + PgDatabase::displayName(from.uri()));
        // Key 9 stays given across a server-to-server copy as well.
        QCOMPARE(peer.scalar("INSERT INTO fio (fio) VALUES ('Новый') RETURNING id").toInt(), 10);
        // Six rows: the five COPY rows and one INSERT for the new patient, which shows the
        // triggers fire again.
        QCOMPARE(peer.scalar("SELECT count(*) FROM renkalo_audit").toInt(), 6);
        // A patient's history starts with the copy.
        QString history;
        // The patient's history is asked for in text form. Its third line is the copy entry.
        QCOMPARE(run({"audit", to.uri(), "--patient", "1", "--format", "text"}, &history), 0);
        QVERIFY2(history.section(u'\n', 2, 2).simplified().endsWith("postgres больной копия из " +
                                                                     PgDatabase::displayName(from.uri())),
                 qPrintable(history));
    }

    // A target is either a file name placed in the temporary directory or SQL that fills or
    // reshapes a freshly created server journal; the test tells them apart by suffix.
    void refusesATargetThatIsNotEmpty_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("reason");
        QTest::newRow("a file") << "Target.mdb" << "Target.mdb already exists; nothing was written";
        QTest::newRow("a file's leftover journal") << "Target.mdb-journal" << "Target.mdb-journal already exists";
        QTest::newRow("a server journal with rows")
            << "INSERT INTO fio (fio) VALUES ('Занят');" << "the target holds rows (fio 1, SUT 0, VREMIA 0)";
        QTest::newRow("a server table fio of another kind")
            << "DROP TABLE fio CASCADE; CREATE TABLE fio (id text, fio text);"
            << "its tables are not a journal's: fio: Type mismatch for field 'ID'";
    }
    // The copy must fail with exit 1, give the reason, and leave the existing target untouched.
    void refusesATargetThatIsNotEmpty()
    {
        QFETCH(QString, target);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString source = makeFile(dir, sampleRows);
        QString output;
        // Both file cases create only the named file and then aim the copy at Target.mdb, so a
        // stray -journal file alone is enough to refuse it.
        if (target.endsWith("mdb") || target.endsWith("journal")) {
            QFile existing(dir.filePath(target));
            QVERIFY(existing.open(QIODevice::WriteOnly));
            existing.write("keep me");
            existing.close();
            QCOMPARE(run({"copy", source, dir.filePath("Target.mdb")}, &output), 1);
            QVERIFY2(output.contains(reason), qPrintable(output));
            QVERIFY(existing.open(QIODevice::ReadOnly));
            QCOMPARE(existing.readAll(), QByteArray("keep me"));
            // No Target.mdb appeared beside a leftover -journal, and nothing else was created.
            QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"Source.mdb", target}));
            return;
        }
        PgTestDatabase server;
        RENKALO_REQUIRE_PG_DATABASE(server);
        QCOMPARE(run({"create", server.uri()}), 0);
        PgPeer peer(server.conninfo());
        // Applies the row's SQL to the journal that `create` just made.
        QVERIFY(peer.exec(target.toUtf8()));
        const QStringList before = serverRows(server.conninfo(), "fio");
        QCOMPARE(run({"copy", source, server.uri()}, &output), 1);
        QVERIFY2(output.contains(reason), qPrintable(output));
        QVERIFY(output.contains("nothing was written"));
        QCOMPARE(serverRows(server.conninfo(), "fio"), before);
        // fio keeps only its one prior row (or none), and SUT stays empty.
        QCOMPARE(peer.scalar("SELECT count(*) FROM sut").toInt(), 0);
    }

    // A value the program cannot read, or the server cannot take, ends the copy with
    // its name, after some tables went over already: nothing stays of them.
    void aRefusedValueLeavesNothing_data()
    {
        // `serverOnly` marks values that a file target accepts, so only the server copies are
        // tried for them.
        QTest::addColumn<QByteArray>("rows");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("serverOnly");
        QTest::newRow("text in an hour's volume")
            << QByteArray("INSERT INTO VREMIA VALUES (7, 10, '1899-12-30 08:00:00', 'a lot');")
            << "unreadable value: table VREMIA, ID 7, column ML: 'a lot'" << false;
        // 4294967296 is 2^32, one past what 32 bits hold unsigned.
        QTest::newRow("a volume beyond 32 bits")
            << QByteArray("INSERT INTO VREMIA VALUES (7, 10, '1899-12-30 08:00:00', 4294967296);")
            << "unreadable value: table VREMIA, ID 7, column ML: '4294967296'" << false;
        QTest::newRow("a day that is no date") << QByteArray("INSERT INTO SUT VALUES (20, 1, 'noon', 1);")
                                               << "unreadable value: table SUT, ID 20, column SUT: 'noon'" << false;
        QTest::newRow("a year no calendar has")
            << QByteArray("INSERT INTO SUT VALUES (20, 1, '0000-01-01 00:00:00', 1);")
            << "unreadable value: table SUT, ID 20, column SUT: '0000-01-01 00:00:00'" << false;
        QTest::newRow("a weight as text") << QByteArray("INSERT INTO fio VALUES (3, 'Сидоров', 'heavy');")
                                          << "unreadable value: table fio, ID 3, column VES: 'heavy'" << false;
        // The file holds the NUL inside its text. The message shows it as \x00 so that no raw NUL
        // reaches the output.
        QTest::newRow("a name holding a NUL")
            << QByteArray("INSERT INTO fio VALUES (3, 'Ива' || char(0) || 'нов', NULL);")
            << "unreadable value: table fio, ID 3, column fio: 'Ива\\x00нов' (not a text the server takes)" << true;
        // 100 copies of one character. The message shows the first 80 followed by one more
        // character.
        const QString name = QString(100, QChar(0x42F));
        QTest::newRow("a name longer than the server's column")
            << "INSERT INTO fio VALUES (3, '" + name.toUtf8() + "', NULL);"
            << "unreadable value: table fio, ID 3, column fio: '" + name.left(80) + QChar(0x2026) + "' (longer than"
            << true;
    }
    // Each bad value is tried against a file target, a bare database, and a created journal. Every
    // target must end with no trace of the tables already copied.
    void aRefusedValueLeavesNothing()
    {
        QFETCH(QByteArray, rows);
        QFETCH(QString, reason);
        QFETCH(bool, serverOnly);
        QTemporaryDir dir;
        const QString source = makeFile(dir, sampleRows + rows);
        QString output;
        if (!serverOnly) {
            QCOMPARE(run({"copy", source, dir.filePath("Target.mdb")}, &output), 1);
            QVERIFY2(output.contains(reason), qPrintable(output));
            // The failed file copy removed its partial Target.mdb.
            QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Source.mdb"});
        }
        PgTestDatabase fresh, made;
        RENKALO_REQUIRE_PG_DATABASE(fresh);
        RENKALO_REQUIRE_PG_DATABASE(made);
        QCOMPARE(run({"copy", source, fresh.uri()}, &output), 1);
        QVERIFY2(output.contains(reason), qPrintable(output));
        // The refusal message must never carry a raw NUL character from the value.
        QVERIFY(!output.contains(QChar(0)));
        // Into a bare database, even the schema the copy created goes away.
        QVERIFY(!hasJournalTables(fresh.conninfo()));
        QCOMPARE(run({"create", made.uri()}), 0);
        QCOMPARE(run({"copy", source, made.uri()}, &output), 1);
        QVERIFY2(output.contains(reason), qPrintable(output));
        PgPeer peer(made.conninfo());
        QCOMPARE(peer.scalar("SELECT (SELECT count(*) FROM fio) + (SELECT count(*) FROM sut) + "
                             "(SELECT count(*) FROM vremia)").toInt(),
                 0);
        // tgenabled 'O' is PostgreSQL's normal firing state. One distinct value "O" means every
        // user trigger is enabled again after the failed copy.
        QCOMPARE(peer.scalar("SELECT string_agg(DISTINCT tgenabled::text, '') FROM pg_trigger WHERE NOT tgisinternal")
                     .toString(),
                 QStringLiteral("O"));
    }

    // A date the server holds but the program cannot read ('infinity') must stop a copy to a file
    // and leave the directory empty.
    void refusesAnUnreadableServerValue()
    {
        PgTestDatabase server;
        RENKALO_REQUIRE_PG_DATABASE(server);
        QCOMPARE(run({"create", server.uri()}), 0);
        PgPeer peer(server.conninfo());
        QVERIFY(peer.exec("INSERT INTO fio (id, fio) VALUES (1, 'Иванов');"
                          "INSERT INTO sut (id, idn, sut, sutml) VALUES (5, 1, 'infinity', 100);"));
        QTemporaryDir dir;
        QString output;
        QCOMPARE(run({"copy", server.uri(), dir.filePath("Target.mdb")}, &output), 1);
        QVERIFY2(output.contains("unreadable value: table SUT, ID 5, column SUT: 'infinity'"), qPrintable(output));
        QVERIFY(QDir(dir.path()).isEmpty(QDir::Files | QDir::Hidden));
    }

    // Builds the README's roles and checks what each may do. It then checks the audit history in
    // CSV and text and who may read it.
    void auditTellsAPatientsHistory()
    {
        // Roles belong to the whole server, so the process id keeps them apart from other runs.
        // The admin connection lives outside the block so it can drop them afterwards.
        const QByteArray suffix = "_" + QByteArray::number(QCoreApplication::applicationPid());
        PgPeer admin(PgTestServer::conninfo());
        {
            PgTestDatabase server;
            RENKALO_REQUIRE_PG_DATABASE(server);
            QCOMPARE(run({"create", server.uri()}), 0);
            PgPeer owner(server.conninfo());
            const QByteArray roles = wardRoles(suffix, server.name().toUtf8());
            // Shows the README block was found and its names were suffixed.
            QVERIFY(roles.contains("GRANT SELECT ON fio, sut, vremia TO renkalo_readers" + suffix));
            QVERIFY(owner.exec(roles));
            // A nurse's workstation: her entries on patient 1, a change, a delete;
            // another patient's entry beside them.
            PgPeer nurse(server.conninfo() + " user=ivanova" + suffix);
            QVERIFY(nurse.isConnected());
            // Patient 1 gets a fio row, a SUT row, and a VREMIA row that is inserted, changed and
            // deleted. Petrov and SUT 2 belong to patient 2.
            QVERIFY(nurse.exec("INSERT INTO fio (fio) VALUES ('=Иванов, \"Ваня\"');"
                               "INSERT INTO fio (fio) VALUES ('Петров');"
                               "INSERT INTO sut (idn, sut, sutml) VALUES (1, '2024-03-01', 1500);"
                               "INSERT INTO vremia (idt, vremia, ml) VALUES (1, '1899-12-30 08:00:00.250', 50);"
                               "UPDATE vremia SET ml = 55 WHERE id = 1;"
                               "DELETE FROM vremia WHERE id = 1;"
                               "INSERT INTO sut (idn, sut, sutml) VALUES (2, '2024-03-01', 900);"));
            // Nobody but the owner reads the audit; a reader only reads the rows.
            QVERIFY(!nurse.exec("SELECT * FROM renkalo_audit"));
            PgPeer reader(server.conninfo() + " user=petrov" + suffix);
            QVERIFY(reader.isConnected());
            // The reader sees both patients' rows but may not write or read the audit.
            QCOMPARE(reader.scalar("SELECT count(*) FROM fio").toInt(), 2);
            QVERIFY(!reader.exec("INSERT INTO fio (fio) VALUES ('x')"));
            QVERIFY(!reader.exec("SELECT * FROM renkalo_audit"));
            // The program opens the journal for reading only for a reader, for writing for
            // the staff.
            PgDatabase readerJournal = PgDatabase::connect(server.conninfo() + " user=petrov" + suffix);
            // A non-empty reason means read-only, and an empty string means the journal opens for
            // writing.
            QVERIFY(!PgSchema::whyReadOnly(readerJournal, server.name()).isEmpty());
            PgDatabase nurseJournal = PgDatabase::connect(server.conninfo() + " user=ivanova" + suffix);
            QCOMPARE(PgSchema::whyReadOnly(nurseJournal, server.name()), QString());

            QString csv;
            QCOMPARE(run({"audit", server.uri(), "--patient", "1"}, &csv), 0);
            // CSV lines end in CRLF, so the last piece after the final CRLF must be empty.
            QStringList lines = csv.split("\r\n");
            QCOMPARE(lines.takeLast(), QString());
            // Six lines: the header and patient 1's five changes. Patient 2's rows are left out.
            QCOMPARE(lines.size(), 6);
            QCOMPARE(lines[0], QStringLiteral("time,user,table,ID,action,old,new"));
            // Each line starts with a UTC time to the millisecond and a comma. The time is checked
            // by pattern and then removed, since its value varies.
            const QRegularExpression time(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z,"));
            const QString user = "ivanova" + suffix;
            // Each field is CSV-quoted with inner quotes doubled. The name's own double quotes are
            // also escaped as \" inside the JSON.
            const QString expected[] = {
                "fio,1,INSERT,,\"{\"\"id\"\":1,\"\"fio\"\":\"\"=Иванов, \\\"\"Ваня\\\"\"\"\",\"\"ves\"\":null}\"",
                "SUT,1,INSERT,,\"{\"\"id\"\":1,\"\"idn\"\":1,\"\"sut\"\":\"\"2024-03-01T00:00:00\"\",\"\"sutml\"\":1500}\"",
                "VREMIA,1,INSERT,,\"{\"\"id\"\":1,\"\"ml\"\":50,\"\"idt\"\":1,\"\"vremia\"\":\"\"1899-12-30T08:00:00.25\"\"}\"",
                "VREMIA,1,UPDATE,\"{\"\"id\"\":1,\"\"ml\"\":50,\"\"idt\"\":1,\"\"vremia\"\":\"\"1899-12-30T08:00:00.25\"\"}\","
                "\"{\"\"id\"\":1,\"\"ml\"\":55,\"\"idt\"\":1,\"\"vremia\"\":\"\"1899-12-30T08:00:00.25\"\"}\"",
                "VREMIA,1,DELETE,\"{\"\"id\"\":1,\"\"ml\"\":55,\"\"idt\"\":1,\"\"vremia\"\":\"\"1899-12-30T08:00:00.25\"\"}\",",
            };
            for (int i = 0; i < 5; ++i) {
                QString line = lines[i + 1];
                QVERIFY2(time.match(line).hasMatch(), qPrintable(line));
                line.remove(time);
                QCOMPARE(line, user + u',' + expected[i]);
            }

            // The nurse may not read the audit through the command either.
            QString refused;
            // The same refusal through the command gives exit 1 and the server's message.
            QCOMPARE(run({"audit", server.conninfo() + " user=ivanova" + suffix, "--patient", "1"}, &refused), 1);
            QVERIFY2(refused.contains("permission denied"), qPrintable(refused));

            // An auditor reads the history through the owner's function, the same
            // CSV, and for people: local times, the patient's name, the day's date
            // and the hour's time, each change from old to new.
            const QString auditor = server.conninfo() + " user=sidorova" + suffix;
            PgPeer auditorPeer(auditor);
            // The refused SELECT is expected to log a warning containing "permission denied".
            // Declaring it keeps that warning from counting against the test.
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("permission denied"));
            QVERIFY(!auditorPeer.exec("SELECT * FROM renkalo_audit"));
            QString auditorsCsv;
            QCOMPARE(run({"audit", auditor, "--patient", "1", "--format", "csv"}, &auditorsCsv), 0);
            // The auditor's CSV is the same byte for byte as the owner's.
            QCOMPARE(auditorsCsv, csv);
            QString text;
            QCOMPARE(run({"audit", auditor, "--patient", "1", "--format", "text"}, &text), 0);
            QStringList textLines = text.split(u'\n');
            QCOMPARE(textLines.takeLast(), QString());
            // Seven lines: the patient title, the column header and five entries.
            QCOMPARE(textLines.size(), 7);
            QCOMPARE(textLines[0], QStringLiteral("Больной 1: =Иванов, \"Ваня\""));
            const QString expectedText[] = {
                "Время                Пользователь  Запись                      Действие    Изменения",
                "больной                     добавление  fio: =Иванов, \"Ваня\"; VES: —",
                "сутки 01.03.2024            добавление  SUT: 01.03.2024; SUTML: 1500",
                "час 08:00:00, сутки 01.03.2024  добавление  VREMIA: 08:00:00; ML: 50",
                "час 08:00:00, сутки 01.03.2024  изменение   ML: 50 → 55",
                "час 08:00:00, сутки 01.03.2024  удаление    VREMIA: 08:00:00; ML: 55",
            };
            // Line i+1 of the text pairs with CSV line i for i ≥ 1, and the header (i = 0) has no
            // time or user to strip.
            for (int i = 0; i < 6; ++i) {
                QString line = textLines[i + 1];
                if (i > 0) {
                    // The CSV's UTC time, converted to local time, must open the text line
                    // followed by the user, each separated by two spaces.
                    const QString local = QDateTime::fromString(lines[i].section(u',', 0, 0), Qt::ISODateWithMs)
                                              .toLocalTime()
                                              .toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
                    QVERIFY2(line.startsWith(local + "  " + user + "  "), qPrintable(line));
                    line = line.mid(local.size() + 2 + user.size() + 2).trimmed();
                }
                // simplified() ignores the column padding, so only the words and their order are
                // compared.
                QCOMPARE(line.simplified(), expectedText[i].simplified());
            }
        }
        // Dropped only after the block has ended and the objects declared in it are destroyed.
        for (const char *role : {"ivanova", "petrov", "sidorova", "renkalo_staff", "renkalo_readers",
                                 "renkalo_auditors"})
            QVERIFY(admin.exec(QByteArray("DROP ROLE ") + role + suffix));
    }

    // With exactly the README's grants: a reader copies and backs the journal up
    // into a file; the staff copy a file into the empty journal, every row audited
    // under their name.
    void theReadmesRolesCopy()
    {
        // "_c" keeps these roles apart from those of auditTellsAPatientsHistory in the same
        // process.
        const QByteArray suffix = "_c" + QByteArray::number(QCoreApplication::applicationPid());
        PgPeer admin(PgTestServer::conninfo());
        {
            PgTestDatabase server;
            RENKALO_REQUIRE_PG_DATABASE(server);
            QCOMPARE(run({"create", server.uri()}), 0);
            QVERIFY(PgPeer(server.conninfo()).exec(wardRoles(suffix, server.name().toUtf8())));
            QTemporaryDir dir;
            const QString source = makeFile(dir, sampleRows);
            QString output;
            // The nurse loads the file into the empty journal under the README's grants alone.
            QCOMPARE(run({"copy", source, server.conninfo() + " user=ivanova" + suffix}, &output), 0);
            QVERIFY2(output.endsWith("fio 2, SUT 4, VREMIA 5\n"), qPrintable(output));
            PgPeer owner(server.conninfo());
            // Copying as the nurse audits each row as her INSERT: 2 + 4 + 5 = 11 rows, with no
            // COPY row.
            QCOMPARE(owner.scalar("SELECT string_agg(DISTINCT db_user || ' ' || action, ', ') || ' ' || count(*) "
                                  "FROM renkalo_audit")
                         .toString(),
                     "ivanova" + suffix + " INSERT 11");
            // The copied keys 1 and 2 are counted, so the next patient gets 3.
            QCOMPARE(owner.scalar("INSERT INTO fio (fio) VALUES ('Новый') RETURNING id").toInt(), 3);

            const QString reader = server.conninfo() + " user=petrov" + suffix;
            QCOMPARE(run({"copy", reader, dir.filePath("Copy.mdb")}, &output), 0);
            // Three patients now, with the owner's insert included.
            QVERIFY2(output.endsWith("fio 3, SUT 4, VREMIA 5\n"), qPrintable(output));
            QCOMPARE(run({"backup", reader, dir.filePath("Backup.mdb")}, &output), 0);
            QVERIFY2(output.contains("Backup written and checked"), qPrintable(output));
        }
        for (const char *role : {"ivanova", "petrov", "sidorova", "renkalo_staff", "renkalo_readers",
                                 "renkalo_auditors"})
            QVERIFY(admin.exec(QByteArray("DROP ROLE ") + role + suffix));
    }

    // A bad command line or a file given to audit exits with 2 and prints the reason.
    void auditRefusesAFileAndABadCommandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("reason");
        QTest::newRow("a file") << QStringList{"audit", "Renkalo.mdb", "--patient", "1"}
                                << "only a journal on a PostgreSQL server keeps an audit";
        QTest::newRow("no patient") << QStringList{"audit", "postgresql:///x"} << "audit needs URI and --patient ID";
        QTest::newRow("a patient beyond 32 bits")
            << QStringList{"audit", "postgresql:///x", "--patient", "3000000000"} << "--patient 3000000000 is too large";
        QTest::newRow("an unknown format") << QStringList{"audit", "postgresql:///x", "--patient", "1", "--format", "json"}
                                           << "--format is csv or text, not 'json'";
    }
    void auditRefusesAFileAndABadCommandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, reason);
        QString output;
        QCOMPARE(run(arguments, &output), 2);
        QVERIFY2(output.contains(reason), qPrintable(output));
    }

    // A backup of a server journal is a file that JournalBackup::check accepts, with owner-only
    // permissions and the server's values.
    void backsAServerJournalUpIntoACheckedFile()
    {
        PgTestDatabase server;
        RENKALO_REQUIRE_PG_DATABASE(server);
        QTemporaryDir dir;
        QCOMPARE(run({"copy", makeFile(dir, roundTripRows), server.uri()}), 0);
        const QString backup = dir.filePath("Ward.mdb");
        QString output;
        QCOMPARE(run({"backup", server.uri(), backup}, &output), 0);
        QVERIFY2(output.contains("Backup written and checked: " + backup), qPrintable(output));
        // An empty string from check means the file passed.
        QCOMPARE(JournalBackup::check(backup), QString());
        QCOMPARE(QFile::permissions(backup) & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
                 QFileDevice::Permissions());
        for (const char *table : tables)
            QCOMPARE(withoutTypes(fileRows(backup, table)), serverRows(server.conninfo(), table));

        // Never over an existing file.
        QFile existing(backup);
        QVERIFY(existing.open(QIODevice::ReadOnly));
        const QByteArray before = existing.readAll();
        existing.close();
        // The server gains a row first, so an unchanged file afterwards shows the second backup
        // never wrote over it.
        QVERIFY(PgPeer(server.conninfo()).exec("INSERT INTO fio (fio) VALUES ('Новый')"));
        QCOMPARE(run({"backup", server.uri(), backup}, &output), 1);
        QVERIFY2(output.contains("already exists"), qPrintable(output));
        QVERIFY(existing.open(QIODevice::ReadOnly));
        QCOMPARE(existing.readAll(), before);
        // The refused backup left no side file in the directory.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"Source.mdb", "Ward.mdb"}));
    }

    // Each of these commands works only on journal files, and each must name pg_dump when given a
    // server.
    void fileOnlyBackupCommandsRefuseAServer_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("backups") << QStringList{"backups", "postgresql://ward-db/renkalo"};
        QTest::newRow("restore") << QStringList{"restore", "Renkalo-2026-12-12T08-30.mdb", "postgresql://ward-db/renkalo"};
        QTest::newRow("backup without DEST") << QStringList{"backup", "postgresql://ward-db/renkalo"};
    }
    void fileOnlyBackupCommandsRefuseAServer()
    {
        QFETCH(QStringList, arguments);
        QString output;
        // Exit 2, the same status as a bad command line.
        QCOMPARE(run(arguments, &output), 2);
        QVERIFY2(output.contains("pg_dump"), qPrintable(output));
    }
};

// Builds main with a QCoreApplication, so the tests run without a GUI.
QTEST_GUILESS_MAIN(TestJournalCopyTool)
#include "tst_journalcopytool.moc"
