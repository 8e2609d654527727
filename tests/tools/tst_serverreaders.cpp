// The readers of whole journals on a server's journal: the walk, the CSV export,
// the report, KDIGO and renkalo-db's check, index, upgrade, export, report and kdigo
// give on the server what they give on a file of the same rows.

#include "DbCommand.h"
#include "DiuresisReport.h"
#include "JournalFileTool.h"
#include "JournalConnection.h"
#include "JournalFixture.h"
#include "JournalWalker.h"
#include "KdigoStaging.h"
#include "PasswordRole.h"
#include "PgDatabase.h"
#include "PgSchema.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

using namespace renkalo;
using namespace renkalo::test;

namespace {

// Every visit in order, as text.
class Log : public JournalWalker::Visitor {
public:
    // One entry for each visit, in the order the walker made the calls; comparing two lists
    // therefore checks both order and values.
    QStringList lines;
    // A patient gives "P id name", a day "D date volume", an hour "H time volume", and the end of
    // a day "E".
    void patient(const JournalWalker::Patient &p) override { lines << QStringLiteral("P %1 %2").arg(p.id).arg(p.name); }
    void day(const JournalWalker::Day &d) override { lines << QStringLiteral("D %1 %2").arg(text(d.date), text(d.volume)); }
    void hour(const JournalWalker::Hour &h) override { lines << QStringLiteral("H %1 %2").arg(text(h.time), text(h.volume)); }
    void dayEnd() override { lines << QStringLiteral("E"); }

private:
    // Seventeen significant digits keep every double exact, so file and server must agree to the
    // last bit. An empty optional prints "-", and 7.0 prints "7".
    template <typename T> static QString text(const std::optional<T> &v)
    {
        return v ? QString::number(*v, 'g', 17) : QStringLiteral("-");
    }
};

// The same rows in a journal file and in a server's journal made by create.
struct TwoJournals {
    // The folder lives as long as the struct, so the file stays on disk for the whole test.
    QTemporaryDir dir;
    QString file;
    PgTestDatabase server;

    // The file gets the journal schema, the weight column and the rows in one transaction.
    explicit TwoJournals(const QByteArray &rows)
    {
        file = dir.filePath(QStringLiteral("Renkalo.mdb"));
        OtherProgram maker(file);
        maker.exec("BEGIN;\n" + JournalSchema::createStatements() + JournalSchema::weightColumnStatement() + rows +
                   "COMMIT;");
        // With no server available, only the file is made; the test then stops at
        // RENKALO_REQUIRE_PG_DATABASE.
        if (!server.isValid())
            return;
        PgPeer peer(server.conninfo());
        // The same rows go into the server's schema, followed by serverKeysAfterRows, all in one
        // transaction.
        peer.exec("BEGIN;\n" + PgSchema::createStatements() + rows + serverKeysAfterRows + "COMMIT;");
    }
    QString uri() const { return server.uri(); }
};


// A file that cannot be opened reads as the text "(missing)" rather than as an empty array.
QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

// Patients with days and hours across several of the server's batches, the rows
// entered out of key order.
QByteArray manyRows()
{
    // Patients are inserted in the order 3, 1, 2, so a walk in key order cannot rely on the order
    // of insertion.
    QByteArray sql = "INSERT INTO fio (ID, fio) VALUES (3, 'В'), (1, 'А'), (2, 'Б');\n";
    int day = 1;
    int hour = 1;
    for (int p : {3, 1, 2}) {
        // day advances in the loop's step together with d, so within one pass the SUT key and the
        // hours' IDT are both 100 - day. The keys run from 99 down to 82, one for each of the 18
        // days.
        for (int d = 0; d < 6; ++d, ++day) {
            sql += "INSERT INTO SUT (ID, IDN, SUT, SUTML) VALUES (" + QByteArray::number(100 - day) + ", " +
                   QByteArray::number(p) + ", '2024-03-" + QByteArray::number(10 + d) + " 00:00:00', " +
                   QByteArray::number(d * 100) + ");\n";
            QByteArray hours;
            // 700 hours a day over 18 days gives 12600 hours with IDs 1 to 12600. Times cycle
            // through 10:00 to 23:00, and every ninth hour (h % 9 == 0) has a NULL volume.
            for (int h = 0; h < 700; ++h, ++hour)
                hours += (hours.isEmpty() ? "" : ", ") + QByteArray("(") + QByteArray::number(hour) + ", " +
                         QByteArray::number(100 - day) + ", '1899-12-30 " +
                         QByteArray::number(10 + h % 14) + ":00:00', " +
                         (h % 9 ? QByteArray::number(h) : QByteArray("NULL")) + ")";
            sql += "INSERT INTO VREMIA (ID, IDT, VREMIA, ML) VALUES " + hours + ";\n";
        }
    }
    // The result is one SQL script of INSERT statements, usable by both the file and the server.
    return sql;
}

// Patient 1 weighs 50, patient 2 has no weight and patient 3's 1000 is later refused. Day 11's
// hours are inserted out of time order (03:00, 00:00, 02:00) and include a NULL volume.
const QByteArray kdigoRows =
    "INSERT INTO fio (ID, fio, VES) VALUES (1, 'Иванов', 50.0), (2, 'Петров', NULL), (3, 'Тяжёлый', 1000);\n"
    "INSERT INTO SUT (ID, IDN, SUT, SUTML) VALUES (10, 1, '2024-03-01 00:00:00', NULL),"
    " (11, 1, '2024-03-02 00:00:00', 300), (12, 2, '2024-03-05 00:00:00', NULL);\n"
    "INSERT INTO VREMIA (ID, IDT, VREMIA, ML) VALUES (1, 10, '1899-12-30 20:00:00', 25), (2, 10, '1899-12-30 "
    "21:00:00', 20), (3, 10, '1899-12-30 22:00:00', 20), (4, 10, '1899-12-30 23:00:00', 20),"
    " (5, 11, '1899-12-30 03:00:00', 60), (6, 11, '1899-12-30 00:00:00', 20), (7, 11, '1899-12-30 02:00:00', NULL),"
    " (8, 12, '1899-12-30 08:00:00', 30);\n";

} // namespace

class TestServerReaders : public QObject {
    Q_OBJECT
private slots:
    // Each row gives the rows, the server's batch size and the patient to walk, where an empty
    // optional means every patient.
    void walksAsOnAFile_data()
    {
        QTest::addColumn<QByteArray>("rows");
        QTest::addColumn<int>("batch");
        QTest::addColumn<std::optional<qint32>>("patient");
        const std::optional<qint32> all;
        // A batch of 3 over an empty journal: the server walk must end cleanly with nothing to
        // visit.
        QTest::newRow("an empty journal") << QByteArray() << 3 << all;
        QTest::newRow("a patient without days")
            << QByteArray("INSERT INTO fio (ID, fio) VALUES (1, 'А'), (2, NULL);") << 1 << all;
        QTest::newRow("a day without hours")
            << QByteArray("INSERT INTO fio (ID, fio) VALUES (1, 'А');"
                          "INSERT INTO SUT (ID, IDN, SUT, SUTML) VALUES (5, 1, '2024-03-01 00:00:00', 7),"
                          " (4, 1, NULL, NULL);"
                          "INSERT INTO VREMIA (ID, IDT, VREMIA, ML) VALUES (1, 5, '1899-12-30 08:00:00', 1);")
            << 2 << all;
        // Hour 105 has neither time nor volume; hour 106 links to day 99, which does not exist,
        // and must be left out on both sides alike.
        QTest::newRow("NULL volumes and times, orphans left out")
            << QByteArray(sampleRows) +
                   "INSERT INTO VREMIA (ID, IDT, VREMIA, ML) VALUES (105, 11, NULL, NULL), (106, 99, NULL, 3);"
            << 2 << all;
        QTest::newRow("one patient") << sampleRows << 2 << std::optional<qint32>(1);
        // Patient 7 does not exist, so the walk's result must be the file's result (presumably
        // false) on the server too.
        QTest::newRow("no such patient") << sampleRows << 2 << std::optional<qint32>(7);
        // 12600 hours in batches of 4096 span four batches, the last holding 312 rows.
        QTest::newRow("many rows across batches") << manyRows() << 4096 << all;
    }
    // The file walk is the reference; the server walk must return the same found flag and produce
    // the same lines.
    void walksAsOnAFile()
    {
        QFETCH(QByteArray, rows);
        QFETCH(int, batch);
        QFETCH(std::optional<qint32>, patient);
        TwoJournals journals(rows);
        RENKALO_REQUIRE_PG_DATABASE(journals.server);
        OtherProgram file(journals.file);
        Log onFile;
        const bool foundInFile = JournalWalker(file.handle()).walk(patient, onFile);

        PgDatabase server = PgDatabase::connect(journals.server.conninfo());
        JournalWalker walker(JournalSource(server, QStringLiteral("journal")));
        // A small batch makes the server walk cross batch boundaries inside days and patients.
        walker.setServerBatchRows(batch);
        Log onServer;
        QCOMPARE(walker.walk(patient, onServer), foundInFile);
        QCOMPARE(onServer.lines, onFile.lines);
        // Every value in these rows can be read, so the walker may record nothing as unreadable.
        QVERIFY(walker.unreadable().isEmpty());
        // The walk's transaction and cursor are gone: the connection goes on.
        Log again;
        // Only the number of lines is compared this time.
        QCOMPARE(walker.walk(patient, again), foundInFile);
        QCOMPARE(again.lines.size(), onFile.lines.size());
    }

    // Values that the server stores but the program cannot read: a date of infinity and a year
    // beyond four digits.
    void namesWhatItCannotRead()
    {
        TwoJournals journals{QByteArray()};
        RENKALO_REQUIRE_PG_DATABASE(journals.server);
        PgPeer peer(journals.server.conninfo());
        // The server's lowercase table and column names are used directly, past the tool.
        QVERIFY(peer.exec("INSERT INTO fio (id, fio) VALUES (1, 'А');"
                          "INSERT INTO sut (id, idn, sut, sutml) VALUES (4, 1, 'infinity', 5);"
                          "INSERT INTO vremia (id, idt, vremia, ml) VALUES (9, 4, '12000-01-01 08:00', 1);"));
        PgDatabase server = PgDatabase::connect(journals.server.conninfo());
        JournalWalker walker(JournalSource(server, QStringLiteral("journal")));
        Log log;
        QVERIFY(walker.walk(std::nullopt, log));
        // The walk still succeeds: the unreadable date and time show as "-", while the volumes 5
        // and 1 are kept.
        QCOMPARE(log.lines, (QStringList{"P 1 А", "D - 5", "H - 1", "E"}));
        // Table names are given in the file's upper case, and the server's timestamp text is given
        // with seconds.
        QCOMPARE(walker.unreadable().lines(), (QStringList{"table SUT, ID 4, column SUT: 'infinity'",
                                                            "table VREMIA, ID 9, column VREMIA: '12000-01-01 08:00:00'"}));
        QString verdict;
        QCOMPARE(run({"check", journals.uri()}, &verdict), 1);
        QVERIFY2(verdict.contains("unreadable value: table SUT, ID 4, column SUT: 'infinity'"), qPrintable(verdict));
        // The verdict names the server by its display name, not by the raw URI.
        QVERIFY(verdict.contains(PgDatabase::displayName(journals.uri()) + ": NOT USABLE"));
    }

    // renkalo-db export and kdigo write on the server what they write from the file.
    void exportAndKdigoAsFromAFile()
    {
        // Patient 4's name holds a comma and double quotes, which CSV must quote. Day 200 has no
        // date, and day 201 has no patient at all.
        TwoJournals journals(manyRows() +
                             "INSERT INTO fio (ID, fio) VALUES (4, 'Г, \"в кавычках\"');"
                             "INSERT INTO SUT (ID, IDN, SUT, SUTML) VALUES (200, 4, NULL, 5), (201, NULL, '2024-01-01 00:00:00', 1);");
        RENKALO_REQUIRE_PG_DATABASE(journals.server);
        QTemporaryDir out;
        // Two passes: the whole journal, then patient 2 only.
        for (const QStringList &extra : {QStringList(), QStringList{"--patient", "2"}}) {
            QString said;
            QCOMPARE(run(QStringList{"export", journals.file, "--csv", out.filePath("file.csv")} + extra, &said), 0);
            // --force lets each pass write over the server.csv left by the pass before, while
            // file.csv is removed at the end of each pass.
            QCOMPARE(run(QStringList{"export", journals.uri(), "--csv", out.filePath("server.csv"), "--force"} + extra,
                         &said),
                     0);
            // The server's export must equal the file's byte for byte, quoting and order included.
            QCOMPARE(contents(out.filePath("server.csv")), contents(out.filePath("file.csv")));
            QFile::remove(out.filePath("file.csv"));
        }

        TwoJournals weighed(kdigoRows);
        RENKALO_REQUIRE_PG_DATABASE(weighed.server);
        // Patient 1 with its stored weight, patient 2 with a weight given on the command line,
        // patient 2 with none, and patient 9, who does not exist.
        for (const QStringList &arguments :
             {QStringList{"--patient", "1"}, QStringList{"--patient", "2", "--weight", "70"},
              QStringList{"--patient", "2"}, QStringList{"--patient", "9"}}) {
            QString fromFile, fromServer;
            // Whatever exit the file run gives becomes the expectation for the server run,
            // including a failure.
            const int code = run(QStringList{"kdigo", weighed.file} + arguments, &fromFile);
            QCOMPARE(run(QStringList{"kdigo", weighed.uri()} + arguments, &fromServer), code);
            // The two outputs may differ only where each names its source, so the file's path is
            // swapped for the server's display name before comparing.
            QCOMPARE(fromServer, fromFile.replace(weighed.file, PgDatabase::displayName(weighed.uri())));
        }
    }

    void reportAndWeightOnTheServer()
    {
        TwoJournals journals(kdigoRows);
        RENKALO_REQUIRE_PG_DATABASE(journals.server);
        PgDatabase server = PgDatabase::connect(journals.server.conninfo());
        const JournalSource source(server, QStringLiteral("journal"));
        OtherProgram file(journals.file);
        // The server-backed source and the file handle are read for the same patient 1.
        const auto fromServer = DiuresisReport::read(source, 1);
        const auto fromFile = DiuresisReport::read(file.handle(), 1);
        QVERIFY(fromServer && fromFile);
        QCOMPARE(fromServer->days.size(), fromFile->days.size());
        // The last day's hourly sum and its difference must agree between the two sources.
        QCOMPARE(fromServer->days.back().hourlySum, fromFile->days.back().hourlySum);
        QCOMPARE(fromServer->days.back().difference(), fromFile->days.back().difference());
        QVERIFY(fromServer->kdigo);
        // Patient 1's stored weight of 50 reaches the KDIGO part of the report.
        QCOMPARE(fromServer->kdigo->weight, std::optional<double>(50));
        // A patient who does not exist gives an empty result rather than an empty report.
        QVERIFY(!DiuresisReport::read(source, 42));

        QVERIFY(KdigoStaging::hasWeightColumn(source));
        // The stored 1000 is refused, and the refusal carries the value as it was stored.
        QCOMPARE(KdigoStaging::readWeight(source, 3).refused, QStringLiteral("1000"));
        KdigoStaging::saveWeight(source, 2, 71.26);
        // 71.26 is saved as 71.3, one decimal place.
        QCOMPARE(KdigoStaging::storedWeight(source, 2), std::optional<double>(71.3));
        // Saving a weight for patient 99, who does not exist, throws Error instead of writing
        // nothing silently.
        QVERIFY_THROWS_EXCEPTION(Error, KdigoStaging::saveWeight(source, 99, 70));

        QTemporaryDir out;
        QString said;
        QCOMPARE(run({"report", journals.uri(), "--patient", "1", "--pdf", out.filePath("r.pdf")}, &said), 0);
        // The report file must begin with the PDF signature; on failure, the tool's output is
        // shown.
        QVERIFY2(contents(out.filePath("r.pdf")).startsWith("%PDF"), qPrintable(said));
        QCOMPARE(run({"report", journals.uri(), "--patient", "42", "--pdf", out.filePath("none.pdf")}, &said), 1);
        QVERIFY(said.contains("no patient with ID 42"));
    }

    // A database made by create, then with an index, a trigger and the weight
    // column gone.
    void checkIndexUpgrade()
    {
        // Each step below changes the database created here and then runs check, index or upgrade
        // against that change.
        PgTestDatabase db;
        RENKALO_REQUIRE_PG_DATABASE(db);
        const QString uri = db.uri();
        const QString shown = PgDatabase::displayName(uri);
        QString said;
        QCOMPARE(run({"create", uri}), 0);
        PgPeer admin(db.conninfo());
        // What would let a role's own objects stand in for the journal's in a
        // function that runs with its owner's rights.
        QVERIFY(admin.exec("CREATE FUNCTION own_count() RETURNS bigint LANGUAGE sql SECURITY DEFINER "
                           "AS 'SELECT count(*) FROM fio'"));
        // Both findings are warnings only: exit 0, and the verdict is still the last line.
        QCOMPARE(run({"check", uri}, &said), 0);
        QVERIFY2(said.contains("warning: every role may make temporary tables in this database (TEMP is granted to "
                               "PUBLIC): REVOKE TEMP ON DATABASE " + db.name() + " FROM PUBLIC") &&
                     said.contains("warning: function own_count() runs with its owner's rights and no pinned "
                                   "search_path") &&
                     said.endsWith(shown + ": OK\n"),
                 qPrintable(said));
        // Revoking TEMP and pinning the function's search_path removes both warnings.
        QVERIFY(admin.exec("REVOKE TEMP ON DATABASE " + db.name().toUtf8() + " FROM PUBLIC;"
                           "ALTER FUNCTION own_count() SET search_path = pg_catalog, public, pg_temp"));
        QCOMPARE(run({"check", uri}, &said), 0);
        QVERIFY2(said.endsWith(shown + ": OK\n") && !said.contains("warning"), qPrintable(said));
        QCOMPARE(run({"index", uri}, &said), 0);
        QVERIFY2(said.contains("table VREMIA: IDT is indexed already"), qPrintable(said));
        // On a fresh journal, upgrade finds the weight column and the audit's functions already as
        // create makes them.
        QCOMPARE(run({"upgrade", uri}, &said), 0);
        QVERIFY2(said.contains("VES is there already") &&
                     said.contains("the audit's functions are as create makes them already"),
                 qPrintable(said));
        // A journal made before the audit's search path was pinned: upgrade makes
        // its functions again, and check finds nothing more.
        QVERIFY(admin.exec("ALTER FUNCTION renkalo_audit_row() SET search_path = \"$user\", public;"
                           "DROP FUNCTION renkalo_audit_of(integer)"));
        // An audit function with a changed search_path, and another one missing, makes the journal
        // NOT AUDITED with exit 1.
        QCOMPARE(run({"check", uri}, &said), 1);
        QVERIFY2(said.endsWith(shown + ": NOT AUDITED: changes can go unrecorded in renkalo_audit\n"), qPrintable(said));
        QCOMPARE(run({"upgrade", uri}, &said), 0);
        // upgrade makes the audit's functions again, after which check passes with no warning.
        QVERIFY2(said.contains("the audit's functions made again as create makes them"), qPrintable(said));
        QCOMPARE(run({"check", uri}, &said), 0);
        QVERIFY2(said.endsWith(shown + ": OK\n") && !said.contains("warning"), qPrintable(said));

        // The index, one change trigger, one audit trigger and the weight column are removed. One
        // SUT row is left pointing at patient 5, who does not exist.
        QVERIFY(admin.exec("DROP INDEX vremia_idt; DROP TRIGGER sut_notify ON sut; DROP TRIGGER fio_audit ON fio;"
                           "ALTER TABLE fio DROP COLUMN ves;"
                           "INSERT INTO fio (id, fio) VALUES (1, 'А'); INSERT INTO sut (idn) VALUES (1), (5);"));
        // The missing fio_audit alone makes the verdict NOT AUDITED; the other losses show up as
        // warnings above it.
        QCOMPARE(run({"check", uri}, &said), 1);
        QVERIFY2(said.endsWith(shown + ": NOT AUDITED: changes can go unrecorded in renkalo_audit\n"), qPrintable(said));
        for (const char *warning : {"table VREMIA has no index on IDT", "table SUT has no change trigger (sut_notify)",
                                    "table fio has no audit trigger (fio_audit)",
                                    "table SUT: rows whose patient (IDN) does not exist: 1"})
            QVERIFY2(said.contains(QLatin1String(warning)), qPrintable(said));
        // Only the dropped change trigger is reported; VREMIA's change trigger was never touched.
        QVERIFY(!said.contains("table VREMIA has no change trigger"));
        // Without the weight column kdigo fails and points to upgrade.
        QCOMPARE(run({"kdigo", uri, "--patient", "1"}, &said), 1);
        QVERIFY2(said.contains("renkalo-db upgrade PATH adds the column VES"), qPrintable(said));

        QCOMPARE(run({"index", uri}, &said), 0);
        // index adds only the missing VREMIA index, and reports SUT's as present.
        QVERIFY2(said.contains("table VREMIA: index vremia_idt on IDT added") &&
                     said.contains("table SUT: IDN is indexed already"),
                 qPrintable(said));
        // The index is rebuilt on the server as a b-tree on (idt, id) that also carries the hour's
        // time and volume.
        QCOMPARE(admin.scalar("SELECT indexdef FROM pg_indexes WHERE indexname = 'vremia_idt'").toString(),
                 QStringLiteral("CREATE INDEX vremia_idt ON public.vremia USING btree (idt, id) INCLUDE (vremia, ml)"));
        QCOMPARE(run({"upgrade", uri}, &said), 0);
        // upgrade puts back the weight column, which the next compare shows as double precision.
        QVERIFY(said.contains("the weight column VES added"));
        QCOMPARE(admin.scalar("SELECT format_type(atttypid, NULL) FROM pg_attribute WHERE attrelid = 'fio'::regclass "
                              "AND attname = 'ves'").toString(),
                 QStringLiteral("double precision"));
        // fio_audit is made again by hand before the check that must pass.
        QVERIFY(admin.exec("CREATE TRIGGER fio_audit AFTER INSERT OR UPDATE OR DELETE ON fio "
                           "FOR EACH ROW EXECUTE FUNCTION renkalo_audit_row()"));
        QCOMPARE(run({"check", uri}, &said), 0);
        QVERIFY2(!said.contains("no index"), qPrintable(said));

        // Not a journal, and no server there.
        QVERIFY(admin.exec("DROP TABLE vremia"));
        // Without VREMIA the server database is no journal, and the check names the missing table.
        QCOMPARE(run({"check", uri}, &said), 1);
        QVERIFY2(said.contains("нет таблицы VREMIA") && said.contains(shown + ": NOT USABLE"), qPrintable(said));
        // index and upgrade refuse the same database with exit 1.
        QCOMPARE(run({"index", uri}, &said), 1);
        QCOMPARE(run({"upgrade", uri}, &said), 1);
        // The name of a database that does not exist, with a password added to the URI.
        const QString gone = QString(uri).replace(db.name(), db.name() + "_gone") + "&password=secret";
        QCOMPARE(run({"check", gone}, &said), 1);
        // The server's complaint that the database does not exist is passed on, but the password
        // is not.
        QVERIFY2(said.contains("does not exist") && !said.contains("secret"), qPrintable(said));
        // export must also fail without printing the password.
        QCOMPARE(run({"export", gone, "--csv", QDir::temp().filePath("renkalo-never.csv")}, &said), 1);
        QVERIFY2(!said.contains("secret"), qPrintable(said));
    }

    // A journal changed behind the program's back, as its owner could: what stops
    // the saves is NOT USABLE, what lets a change go unrecorded NOT AUDITED (both
    // exit 1), a change trigger's fault a warning.
    void checkFindsWhatWasTamperedWith_data()
    {
        // Each row gives the SQL that changes the journal, the expected exit code, the final
        // verdict word, and a fragment that must appear in the output.
        QTest::addColumn<QByteArray>("sql");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("verdict");
        QTest::addColumn<QString>("said");
        const QString unusable = QStringLiteral("NOT USABLE"), unaudited = QStringLiteral("NOT AUDITED");
        // Without this column every save fails, so the journal is NOT USABLE rather than merely
        // NOT AUDITED.
        QTest::newRow("an audit column dropped")
            << QByteArray("ALTER TABLE renkalo_audit DROP COLUMN patient") << 1 << unusable
            << "the audit renkalo_audit has no column patient: every save fails";
        QTest::newRow("the audit run with the saver's rights")
            << QByteArray("ALTER FUNCTION renkalo_audit_row() SECURITY INVOKER") << 1 << unusable
            << "function renkalo_audit_row runs with the rights of the one who saves (SECURITY INVOKER)";
        // Same header, options and search path as create's function, but a body that records
        // nothing; check tells it apart from the one create makes.
        QTest::newRow("the audit doing nothing")
            << QByteArray("CREATE OR REPLACE FUNCTION renkalo_audit_row() RETURNS trigger LANGUAGE plpgsql "
                          "SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp "
                          "AS $$BEGIN RETURN NULL; END$$")
            << 1 << unaudited << "function renkalo_audit_row is not the one the journal makes";
        QTest::newRow("the audit's function for everyone")
            << QByteArray("GRANT EXECUTE ON FUNCTION renkalo_audit_row() TO PUBLIC") << 1 << unaudited
            << "function renkalo_audit_row may be run by PUBLIC (EXECUTE)";
        QTest::newRow("the audit's path left to the caller")
            << QByteArray("ALTER FUNCTION renkalo_audit_row() RESET search_path") << 1 << unaudited
            << "function renkalo_audit_row has no pinned search_path";
        QTest::newRow("an audit trigger disabled")
            << QByteArray("ALTER TABLE vremia DISABLE TRIGGER vremia_audit") << 1 << unaudited
            << "table VREMIA: its audit trigger vremia_audit is disabled: its changes are not recorded";
        QTest::newRow("an audit trigger for replicas only")
            << QByteArray("ALTER TABLE sut ENABLE REPLICA TRIGGER sut_audit") << 1 << unaudited
            << "table SUT: its audit trigger sut_audit fires only on a replica";
        QTest::newRow("an audit trigger on INSERT only")
            << QByteArray("DROP TRIGGER fio_audit ON fio; CREATE TRIGGER fio_audit AFTER INSERT ON fio "
                          "FOR EACH ROW EXECUTE FUNCTION renkalo_audit_row()")
            << 1 << unaudited << "table fio: its audit trigger fio_audit does not fire on UPDATE, DELETE";
        // A row trigger whose function returns NULL before the write discards the row, so saves
        // are lost, not just left unrecorded.
        QTest::newRow("an audit trigger that drops rows")
            << QByteArray("DROP TRIGGER vremia_audit ON vremia; CREATE TRIGGER vremia_audit BEFORE INSERT OR "
                          "UPDATE OR DELETE ON vremia FOR EACH ROW EXECUTE FUNCTION renkalo_audit_row()")
            << 1 << unusable << "fires before the write, not after it: the rows the program saves are dropped";
        // A broken change trigger keeps exit 0 and OK, with only a warning.
        QTest::newRow("a change trigger disabled")
            << QByteArray("ALTER TABLE vremia DISABLE TRIGGER vremia_notify") << 0 << QStringLiteral("OK")
            << "warning: table VREMIA: its change trigger vremia_notify is disabled: the other workstations";
        QTest::newRow("a change trigger on INSERT only")
            << QByteArray("DROP TRIGGER sut_notify ON sut; CREATE TRIGGER sut_notify AFTER INSERT ON sut "
                          "FOR EACH STATEMENT EXECUTE FUNCTION renkalo_notify()")
            << 0 << QStringLiteral("OK") << "its change trigger sut_notify does not fire on UPDATE, DELETE";
        // A trigger the journal does not make, running before each write, can discard rows, so it
        // is treated as NOT USABLE.
        QTest::newRow("a trigger swallowing writes")
            << QByteArray("CREATE FUNCTION swallow() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RETURN NULL; END$$;"
                          "CREATE TRIGGER vremia_swallow BEFORE INSERT OR UPDATE ON vremia FOR EACH ROW "
                          "EXECUTE FUNCTION swallow()")
            << 1 << unusable
            << "table VREMIA has a trigger vremia_swallow (function swallow) that the journal does not make, run "
               "before each write";
        QTest::newRow("a rule doing nothing instead")
            << QByteArray("CREATE RULE vremia_nothing AS ON UPDATE TO vremia DO INSTEAD NOTHING") << 1 << unusable
            << "table VREMIA has a rule vremia_nothing ON UPDATE DO INSTEAD";
        // A rule on the audit table itself keeps the journal usable but leaves its changes
        // unrecorded.
        QTest::newRow("a rule keeping the audit empty")
            << QByteArray("CREATE RULE quiet AS ON INSERT TO renkalo_audit DO INSTEAD NOTHING") << 1 << unaudited
            << "table renkalo_audit has a rule quiet ON INSERT DO INSTEAD";
        QTest::newRow("the audit open to changes")
            << QByteArray("GRANT SELECT, DELETE ON renkalo_audit TO PUBLIC") << 1 << unaudited
            << "PUBLIC may change the audit renkalo_audit (DELETE, SELECT)";
    }
    void checkFindsWhatWasTamperedWith()
    {
        QFETCH(QByteArray, sql);
        QFETCH(int, status);
        QFETCH(QString, verdict);
        QFETCH(QString, said);
        PgTestDatabase db;
        RENKALO_REQUIRE_PG_DATABASE(db);
        QCOMPARE(run({"create", db.uri()}), 0);
        PgPeer owner(db.conninfo());
        // Revoking TEMP first keeps the database-wide TEMP warning out of the output, so only the
        // row's own finding remains.
        QVERIFY(owner.exec("REVOKE TEMP ON DATABASE " + db.name().toUtf8() + " FROM PUBLIC"));
        QVERIFY(owner.exec(sql));
        QString output;
        QCOMPARE(run({"check", db.uri()}, &output), status);
        // A NOT AUDITED verdict ends with the clause about renkalo_audit; the others end right
        // after the verdict word.
        QVERIFY2(output.contains(said) && output.endsWith(PgDatabase::displayName(db.uri()) + ": " + verdict +
                                                          (verdict == u"NOT AUDITED"
                                                               ? ": changes can go unrecorded in renkalo_audit\n"
                                                               : "\n")),
                 qPrintable(output));
    }

    // A name libpq cannot read is quoted in its message: the password is not.
    void aPasswordIsNeverPrinted_data()
    {
        // Each name is malformed, so it cannot be read as a connection string. shown is what
        // displayName must make of it: the password is replaced by *** where it stands inside the
        // name, and the rest is cut off where it followed.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");
        QTest::newRow("an unclosed IPv6 address")
            << "postgresql://u:secret@[::1/x" << "postgresql://u:***@[::1/x";
        QTest::newRow("in the query") << "postgresql://[::1/x?password=secret" << "postgresql://[::1/x";
        QTest::newRow("a key=value string") << "host=ward-db password='secret port=x" << "host=ward-db password=***";
    }
    void aPasswordIsNeverPrinted()
    {
        QFETCH(QString, name);
        QFETCH(QString, shown);
        QCOMPARE(PgDatabase::displayName(name), shown);
        QString said;
        QCOMPARE(run({"check", name}, &said), 1);
        // "ret@" catches a password that was only partly masked in the URI form.
        QVERIFY2(said.contains("NOT USABLE") && !said.contains("secret") && !said.contains("ret@"), qPrintable(said));
    }

    // What `ps` shows while renkalo-db waits for another program's lock.
    void aPasswordLeavesTheArgumentList()
    {
        // The lock keeps the export blocked, so its process is still alive while its argument list
        // is read.
        PgTestDatabase db;
        RENKALO_REQUIRE_PG_DATABASE(db);
        QCOMPARE(run({"create", db.uri()}), 0);
        PgPeer holder(db.conninfo());
        // ACCESS EXCLUSIVE on fio makes every reader of fio wait until the ROLLBACK.
        QVERIFY(holder.exec("BEGIN; LOCK TABLE fio IN ACCESS EXCLUSIVE MODE"));
        QTemporaryDir out;
        QProcess tool;
        tool.start(QStringLiteral(RENKALO_DB),
                   {"export", db.uri() + "&password=secret", "--csv", out.filePath("x.csv")});
        QVERIFY(tool.waitForStarted());
        // Another connection looks: statistics stay as they were within a transaction.
        PgPeer watcher(db.conninfo());
        // QTRY repeats the query until one session of this database waits on a lock, which shows
        // the tool is connected and blocked.
        QTRY_COMPARE(watcher.scalar("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() "
                                   "AND wait_event_type = 'Lock'")
                         .toInt(),
                     1);
        // On Linux, /proc/PID/cmdline holds the process's argument list as it currently stands in
        // its memory.
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(tool.processId()));
        QVERIFY(cmdline.open(QIODevice::ReadOnly));
        const QByteArray arguments = cmdline.readAll();
        // The password must be overwritten in place by as many x's as it had characters: six for
        // "secret".
        QVERIFY2(arguments.contains("&password=xxxxxx") && !arguments.contains("secret"), arguments.constData());
        QVERIFY(holder.exec("ROLLBACK"));
        QVERIFY(tool.waitForFinished());
        // Once the lock is gone, the export completes with exit 0.
        QCOMPARE(tool.exitCode(), 0);
    }

    // A server that wants a password: libpq's own sources give it; without them
    // and without a terminal to ask on, the message says where to keep it; -W
    // with no terminal is refused at once.
    void aPasswordTheServerAsksFor()
    {
        PgTestDatabase db;
        RENKALO_REQUIRE_PG_DATABASE(db);
        QCOMPARE(run({"create", db.uri()}), 0);
        PgPeer admin(db.conninfo());
        // The role must be ready before any case runs, or the cases below would test nothing.
        PasswordRole role(db.name(), admin);
        QVERIFY(role.ok());
        const QString name = db.conninfo() + " user=" + role.name();
        // Polls until this connection string makes the server ask for a password.
        QTRY_VERIFY(asksForPassword(name));
        const auto tool = [&](const QStringList &arguments, const QByteArray &password, QString *said) {
            QProcess process;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            // Pointing PGPASSFILE at a path that does not exist, and removing PGPASSWORD, leaves
            // libpq no password to send unless one is given.
            environment.insert("PGPASSFILE", "/nonexistent/pgpass");
            environment.remove("PGPASSWORD");
            // A non-empty password is passed only through PGPASSWORD.
            if (!password.isEmpty())
                environment.insert("PGPASSWORD", QString::fromUtf8(password));
            process.setProcessEnvironment(environment);
            // A session of its own: no terminal.
            process.setChildProcessModifier([] { ::setsid(); });
            process.start(QStringLiteral(RENKALO_DB), arguments);
            // Standard output and standard error are read together, so a message on either stream
            // counts.
            process.waitForFinished();
            *said = QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
            return process.exitCode();
        };
        QString said;
        // No password and no terminal: exit 1, with advice on where to keep the password.
        QCOMPARE(tool({"check", name}, {}, &said), 1);
        QVERIFY2(said.contains("no password supplied (no terminal to ask for the password on: keep it in "
                               "~/.pgpass or give it in PGPASSWORD)"),
                 qPrintable(said));
        // -W is refused with exit 2, even though PGPASSWORD is set.
        QCOMPARE(tool({"check", "-W", name}, "x", &said), 2);
        QVERIFY2(said.contains("renkalo-db: -W asks for the password on a terminal, and there is none"),
                 qPrintable(said));
        // With "x" in PGPASSWORD the check connects and passes.
        QCOMPARE(tool({"check", name}, "x", &said), 0);
        QVERIFY2(said.endsWith(": OK\n"), qPrintable(said));
    }

    // Another program holding the hours locked: the read waits about the busy
    // timeout, then says so and exits 3.
    void lockedByAnotherProgram()
    {
        // sampleRows gives both sources the same rows; only the server is locked below.
        TwoJournals journals(sampleRows);
        RENKALO_REQUIRE_PG_DATABASE(journals.server);
        PgPeer peer(journals.server.conninfo());
        // Only VREMIA is locked, so reading the hours is what waits.
        QVERIFY(peer.exec("BEGIN; LOCK TABLE vremia IN ACCESS EXCLUSIVE MODE"));
        QTemporaryDir out;
        for (const QStringList &command :
             {QStringList{"export", journals.uri(), "--csv", out.filePath("x.csv")},
              QStringList{"check", journals.uri()}}) {
            QElapsedTimer timer;
            timer.start();
            QString said;
            // Both export and check give up with exit 3, distinct from the 1 of an unusable
            // journal.
            QCOMPARE(run(command, &said), 3);
            QVERIFY2(said.contains(PgDatabase::displayName(journals.uri()) +
                                   ": another program holds the journal locked (waited 5 s)"),
                     qPrintable(said));
            // The lower bound allows 100 ms of slack under the busy timeout, and the upper bound
            // allows three times it.
            QVERIFY(timer.elapsed() >= JournalConnection::busyTimeoutMs - 100);
            QVERIFY(timer.elapsed() < JournalConnection::busyTimeoutMs * 3);
        }
        // The export that gave up left no CSV behind.
        QVERIFY(!QFile::exists(out.filePath("x.csv")));
        // Releases the lock the loop's commands waited on.
        QVERIFY(peer.exec("ROLLBACK"));
    }
};

// QTEST_MAIN runs the slots under a full Qt application object.
QTEST_MAIN(TestServerReaders)
#include "tst_serverreaders.moc"
