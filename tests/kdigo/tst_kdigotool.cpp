// renkalo-db kdigo and upgrade, run as the user runs them, and the data sets over
// a journal with the weight column.

#include "OpenedJournal.h"
#include "ReportFixture.h"

#include <QProcess>
#include <QTest>

using namespace renkalo;
using namespace renkalo::test;

namespace {

using Result = ToolResult;

// Under a locale that writes decimals with a comma: the CSV keeps the point.
Result renkaloDb(const QStringList &arguments)
{
    // Every run in this file goes through here, so the expectations below, the decimal points in
    // the CSV and the accepted '60,0' weight alike, hold under the Russian locale.
    return runTool(QStringLiteral(RENKALO_DB), arguments, QStringLiteral("ru_RU.UTF-8"));
}

// A journal schema with the VES column: the plain create statements followed by the weight column
// statement. refuses() compares a row's schema with createStatements() alone to tell the old
// schema from this one.
const QByteArray withWeight = JournalSchema::createStatements() + JournalSchema::weightColumnStatement();

// 50 kg; from 20:00 to midnight hourly, then a 3-hour collection to 03:00; one
// entry without a volume.
const QByteArray kdigoRows =
    "INSERT INTO fio (ID, fio, VES) VALUES (1, 'Иванов', 50.0), (2, 'Петров', NULL), (3, 'Тяжёлый', 1e308),"
    " (4, 'Лёгкий', 0.001);\n"
    "INSERT INTO SUT (ID, IDN, SUT, SUTML) VALUES (10, 1, '2024-03-01 00:00:00', NULL),"
    " (11, 1, '2024-03-02 00:00:00', NULL), (12, 2, '2024-03-05 00:00:00', NULL);\n"
    "INSERT INTO VREMIA (IDT, VREMIA, ML) VALUES (10, '1899-12-30 20:00:00', 25), (10, '1899-12-30 "
    "21:00:00', 20),"
    " (10, '1899-12-30 22:00:00', 20), (10, '1899-12-30 23:00:00', 20), (11, '1899-12-30 03:00:00', 60),"
    " (11, '1899-12-30 00:00:00', 20), (11, '1899-12-30 02:00:00', NULL), (12, '1899-12-30 08:00:00', 30);\n";

// Asks the file itself, over a second connection and not through the tool, whether fio has exactly
// one column named VES.
bool hasWeightColumn(const QString &path)
{
    // The connection lives only for this call.
    OtherProgram db(path);
    return db.scalar("SELECT count(*) FROM pragma_table_info('fio') WHERE name = 'VES'").toInt() == 1;
}

} // namespace

class TestKdigoTool : public QObject {
    Q_OBJECT
private slots:
    // Runs `kdigo` on patient 1, who weighs 50 kg: 25 ml in an hour is 0.50 ml/kg/h and 20 ml is
    // 0.40. The 03:00 entry gathers 60 ml over the 3 h since 00:00, so 60 / 3 / 50 = 0.40.
    void printsCsv()
    {
        JournalFile file(kdigoRows, withWeight);
        Result r = renkaloDb({"kdigo", file.path, "--patient", "1"});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        // Only the last row has a 6 h rate. The first entry counts one hour, so the hours run from
        // 19:00; by 03:00 the window (21:00, 03:00] holds 20 + 20 + 20 + 60 = 120 ml, and 120 / 6
        // / 50 = 0.40, below 0.5, which gives stage 1.
        QCOMPARE(r.out, QStringLiteral("date,time,ml,interval_h,ml_kg_h,rate6,rate12,rate24,stage\n"
                                       "2024-03-01,20:00:00,25,1.00,0.50,,,,\n"
                                       "2024-03-01,21:00:00,20,1.00,0.40,,,,\n"
                                       "2024-03-01,22:00:00,20,1.00,0.40,,,,\n"
                                       "2024-03-01,23:00:00,20,1.00,0.40,,,,\n"
                                       "2024-03-02,00:00:00,20,1.00,0.40,,,,\n"
                                       "2024-03-02,03:00:00,60,3.00,0.40,0.40,,,1\n"));
        // The 02:00 entry has no volume. It is left out of the CSV and only counted on stderr, and
        // the exit code stays 0.
        QVERIFY(r.err.contains(u"1 entries could not be placed in time"));

        // --weight overrides the stored weight, and supplies a missing one.
        r = renkaloDb({"kdigo", file.path, "--patient", "1", "--weight", "100"});
        QCOMPARE(r.code, 0);
        // With 100 kg the same 120 ml gives 120 / 6 / 100 = 0.20.
        QVERIFY(r.out.endsWith(u"2024-03-02,03:00:00,60,3.00,0.20,0.20,,,1\n"));
        // The comma decimal '60,0' is taken under this locale, and --weight may come before
        // --patient. Petrov has no stored VES, so the given weight serves: 30 / 60 = 0.50.
        r = renkaloDb({"kdigo", file.path, "--weight", "60,0", "--patient", "2"});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY(r.out.endsWith(u"\n2024-03-05,08:00:00,30,1.00,0.50,,,,\n"));
    }

    // Each row gives the schema, the options after `kdigo PATH`, the exit code, and text that
    // stderr must contain. In these rows code 1 goes with the journal's data and code 2 with the
    // command line.
    void refuses_data()
    {
        QTest::addColumn<QByteArray>("schema");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown patient")
            << withWeight << QStringList{"--patient", "9"} << 1 << "no patient with ID 9";
        QTest::newRow("no stored weight")
            << withWeight << QStringList{"--patient", "2"} << 1 << "--weight KG";
        // With the old schema refuses() inserts only Petrov, since kdigoRows writes VES.
        QTest::newRow("no weight column") << JournalSchema::createStatements()
                                          << QStringList{"--patient", "2"} << 1 << "renkalo-db upgrade";
        QTest::newRow("weight not a number")
            << withWeight << QStringList{"--patient", "1", "--weight", "x"} << 2 << "--weight takes";
        QTest::newRow("weight zero") << withWeight << QStringList{"--patient", "1", "--weight", "0"} << 2
                                     << "--weight takes";
        QTest::newRow("no patient") << withWeight << QStringList{"--weight", "70"} << 2
                                    << "needs PATH and --patient";
        // Weights no patient has: a slip, or another program's value.
        QTest::newRow("weight 1e-308") << withWeight << QStringList{"--patient", "1", "--weight", "1e-308"} << 2
                                       << "--weight takes the weight in kilograms (0.2 to 650 kg), not '1e-308'";
        QTest::newRow("weight 5000") << withWeight << QStringList{"--patient", "1", "--weight", "5000"} << 2
                                     << "--weight takes";
        // A stored value out of range is quoted in the refusal, 1e308 as '1.0e+308', instead of
        // being used.
        QTest::newRow("stored 1e308") << withWeight << QStringList{"--patient", "3"} << 1
                                      << "VES '1.0e+308', is no weight in kilograms (0.2 to 650 kg) and is not used";
        QTest::newRow("stored 0.001") << withWeight << QStringList{"--patient", "4"} << 1 << "VES '0.001'";
        // 2147483648 is one past the largest 32-bit signed value.
        QTest::newRow("patient beyond 32 bits")
            << withWeight << QStringList{"--patient", "2147483648"} << 2
            << "--patient 2147483648 is too large: a patient's ID is -2147483648 to 2147483647";
    }
    void refuses()
    {
        QFETCH(QByteArray, schema);
        QFETCH(QStringList, options);
        QFETCH(int, code);
        QFETCH(QString, message);
        // kdigoRows sets VES, which the old schema lacks, so that schema gets a single patient row
        // instead.
        JournalFile file(schema == JournalSchema::createStatements()
                             ? QByteArray("INSERT INTO fio (ID, fio) VALUES (2, 'Петров');")
                             : kdigoRows,
                         schema);
        const Result r = renkaloDb(QStringList{"kdigo", file.path} + options);
        QCOMPARE(r.code, code);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        // On any refusal stdout stays empty: no partial CSV.
        QVERIFY(r.out.isEmpty());
    }

    // `create` makes a journal that already has VES and passes `check`. `upgrade` adds VES to an
    // old journal and keeps its two patients. A second `upgrade` reports that the column is
    // already there.
    void createAndUpgrade()
    {
        QTemporaryDir dir;
        const QString made = dir.filePath(QStringLiteral("new.mdb"));
        QCOMPARE(renkaloDb({"create", made}).code, 0);
        QVERIFY(hasWeightColumn(made));
        Result r = renkaloDb({"check", made});
        QVERIFY2(r.code == 0 && r.out.endsWith(u": OK\n"), qPrintable(r.out + r.err));

        JournalFile old;
        QVERIFY(!hasWeightColumn(old.path));
        r = renkaloDb({"upgrade", old.path});
        QVERIFY2(r.code == 0 && r.out.contains(u"added"), qPrintable(r.err));
        QVERIFY(hasWeightColumn(old.path));
        QCOMPARE(OtherProgram(old.path).scalar("SELECT count(*) FROM fio").toInt(), 2);
        r = renkaloDb({"upgrade", old.path});
        QVERIFY2(r.code == 0 && r.out.contains(u"already"), qPrintable(r.err));
        QCOMPARE(renkaloDb({"check", old.path}).code, 0);

        // A file that is not a journal is left as it is.
        const QString other = dir.filePath(QStringLiteral("other.db"));
        // A database without the fio table: `upgrade` fails with code 1 and mentions fio.
        OtherProgram(other).exec("CREATE TABLE t (x);");
        r = renkaloDb({"upgrade", other});
        QCOMPARE(r.code, 1);
        QVERIFY(r.err.contains(u"fio"));
    }

    void reportGainsTheTable()
    {
        // pdftotext is needed to read the PDF back, so the test is skipped without it.
        if (!popplerAvailable())
            QSKIP("poppler-utils (pdftotext) is not installed");
        JournalFile file(kdigoRows, withWeight);
        const QString withKg = file.dir.filePath(QStringLiteral("1.pdf"));
        Result r = renkaloDb({"report", file.path, "--patient", "1", "--pdf", withKg});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        const QString text = pdfText(withKg);
        // 50 kg is printed with a decimal comma; the 03:00 row and its 3,00 h interval appear
        // below.
        QVERIFY2(text.contains(u"Диурез на кг массы тела (KDIGO), вес 50,0 кг"), qPrintable(text));
        QVERIFY(text.contains(u"Высшая стадия за сутки"));
        QVERIFY(text.contains(u"креатинин"));
        QVERIFY(text.contains(u"03:00:00"));
        QVERIFY(text.contains(u"3,00"));

        // Without a stored weight the report stays as it was.
        const QString without = file.dir.filePath(QStringLiteral("2.pdf"));
        QCOMPARE(renkaloDb({"report", file.path, "--patient", "2", "--pdf", without}).code, 0);
        QVERIFY(!pdfText(without, 1).contains(u"KDIGO"));
    }

    // The patient grid's data set has two fields, so VES is neither shown nor written.
    void dataSetsLeaveWeightAlone()
    {
        // The patient grid's data set shows its two columns and writes only them:
        // a stored weight survives an edit of the name, a new patient has none.
        OpenedJournal j(kdigoRows, withWeight);
        QCOMPARE(j.patients()->fieldCount(), 2);
        j.patients()->edit();
        j.patients()->setFieldByName("fio", "Иванов Иван");
        // The answer is given before post(), for any question post() asks.
        j.dialogs.answer(DialogButton::Yes);
        j.patients()->post();
        QCOMPARE(j.other.scalar("SELECT VES FROM fio WHERE ID = 1").toDouble(), 50.0);
        j.patients()->append();
        j.patients()->setFieldByName("fio", "Сидоров");
        j.dialogs.answer(DialogButton::Yes);
        j.patients()->post();
        // A NULL VES reads back as an invalid QVariant.
        QVERIFY(!j.other.scalar("SELECT VES FROM fio WHERE fio = 'Сидоров'").isValid());
    }
};

QTEST_GUILESS_MAIN(TestKdigoTool)
#include "tst_kdigotool.moc"
