// renkalo-db export and report, run as the user runs them.

#include "JournalFixture.h"
#include "ReportFixture.h"

#include <QCryptographicHash>
#include <QProcess>
#include <QTest>

using namespace renkalo::test;

namespace {

using Result = ToolResult;

Result renkaloDb(const QStringList &arguments)
{
    return runTool(QStringLiteral(RENKALO_DB), arguments);
}

QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestReportTool : public QObject {
    Q_OBJECT
private slots:
    void exportWritesCsv()
    {
        JournalFile file;
        const QString out = file.dir.filePath(QStringLiteral("all.csv"));
        const Result r = renkaloDb({"export", file.path, "--csv", out});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        const QByteArray csv = contents(out);
        QVERIFY(csv.startsWith("\xEF\xBB\xBF"));
        QCOMPARE(csv.count("\r\n"), 6); // the header, four hours, Petrov's day
        QVERIFY(csv.contains("Петров Пётр Петрович"));

        const QString one = file.dir.filePath(QStringLiteral("one.csv"));
        QCOMPARE(renkaloDb({"export", file.path, "--patient", "2", "--csv", one}).code, 0);
        QCOMPARE(contents(one).count("\r\n"), 2);
        QVERIFY(!contents(one).contains("Иванов"));
    }

    // An empty journal exports its header line.
    void exportOfAnEmptyJournal()
    {
        JournalFile file("");
        const QString out = file.dir.filePath(QStringLiteral("empty.csv"));
        const Result r = renkaloDb({"export", file.path, "--csv", out});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QCOMPARE(contents(out).count("\r\n"), 1);
    }

    void reportWritesPdf()
    {
        JournalFile file;
        const QString out = file.dir.filePath(QStringLiteral("r.pdf"));
        const Result r = renkaloDb({"report", file.path, "--patient", "1", "--pdf", out});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY(contents(out).startsWith("%PDF-"));
        if (popplerAvailable())
            QVERIFY(pdfText(out).contains(QStringLiteral("Иванов Иван Иванович")));
    }

    // Exit codes; an existing output is kept unless --force; a file that is not
    // a journal is left byte for byte and nothing is written.
    void refusals_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("outputWritten");
        QTest::newRow("export over a file")
            << QStringList{"export", "@journal", "--csv", "@existing"} << 1 << false;
        QTest::newRow("export --force")
            << QStringList{"export", "@journal", "--csv", "@existing", "--force"} << 0 << true;
        QTest::newRow("report over a file")
            << QStringList{"report", "@journal", "--patient", "1", "--pdf", "@existing"} << 1 << false;
        QTest::newRow("report --force")
            << QStringList{"report", "@journal", "--patient", "1", "--pdf", "@existing", "--force"} << 0
            << true;
        QTest::newRow("export of no journal")
            << QStringList{"export", "@other", "--csv", "@new"} << 1 << false;
        QTest::newRow("export of a text file")
            << QStringList{"export", "@text", "--csv", "@new"} << 1 << false;
        QTest::newRow("report of no journal")
            << QStringList{"report", "@other", "--patient", "1", "--pdf", "@new"} << 1 << false;
        QTest::newRow("report of a missing file")
            << QStringList{"report", "@missing", "--patient", "1", "--pdf", "@new"} << 1 << false;
        QTest::newRow("export of a folder") << QStringList{"export", "@dir", "--csv", "@new"} << 1 << false;
        QTest::newRow("no such patient")
            << QStringList{"report", "@journal", "--patient", "7", "--pdf", "@new"} << 1 << false;
        QTest::newRow("export of no such patient")
            << QStringList{"export", "@journal", "--patient", "7", "--csv", "@new"} << 1 << false;
        QTest::newRow("report without patient")
            << QStringList{"report", "@journal", "--pdf", "@new"} << 2 << false;
        QTest::newRow("export without output") << QStringList{"export", "@journal"} << 2 << false;
        QTest::newRow("bad patient") << QStringList{"export", "@journal", "--patient", "x", "--csv", "@new"}
                                     << 2 << false;
        QTest::newRow("over the journal")
            << QStringList{"export", "@journal", "--csv", "@journal", "--force"} << 1 << false;
    }
    void refusals()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, code);
        QFETCH(bool, outputWritten);
        JournalFile file;
        JournalFile other("", "CREATE TABLE other (x INTEGER);");
        const QString existing = file.dir.filePath(QStringLiteral("existing.out"));
        const QString text = file.dir.filePath(QStringLiteral("notes.txt"));
        for (const QString &path : {existing, text}) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("keep me\n");
        }
        const QString newFile = file.dir.filePath(QStringLiteral("new.out"));
        const QMap<QString, QString> places{
            {"@journal", file.path},  {"@existing", existing},
            {"@other", other.path},   {"@text", text},
            {"@new", newFile},        {"@missing", file.dir.filePath(QStringLiteral("none.mdb"))},
            {"@dir", file.dir.path()}};
        for (QString &a : arguments)
            a = places.value(a, a);
        const QByteArray journalBefore = contents(file.path);
        const QByteArray otherBefore = contents(other.path);
        const Result r = renkaloDb(arguments);
        QCOMPARE(r.code, code);
        if (code != 0)
            QVERIFY2(r.err.contains(QStringLiteral("renkalo-db:")) || r.err.contains(QStringLiteral("usage")),
                     qPrintable(r.err));
        QCOMPARE(contents(file.path), journalBefore);
        QCOMPARE(contents(other.path), otherBefore);
        QCOMPARE(contents(text), QByteArray("keep me\n"));
        QCOMPARE(contents(existing) != "keep me\n", outputWritten && arguments.contains(existing));
        if (!arguments.contains(existing))
            QCOMPARE(QFile::exists(newFile), outputWritten);
        QCOMPARE(QDir(file.dir.path()).entryList({"*-journal", "*-wal", "*.tmp", "*.out.*"}, QDir::Files),
                 QStringList());
    }
};

QTEST_GUILESS_MAIN(TestReportTool)
#include "tst_reporttool.moc"
