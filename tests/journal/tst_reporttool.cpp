// renkalo-db export and report, run as the user runs them.

#include "JournalFixture.h"
#include "ReportFixture.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <QThread>

using namespace renkalo::test;

namespace {

using Result = ToolResult;

// Runs the built renkalo-db program, whose path comes from the RENKALO_DB macro; the tests read
// the result's exit code, standard output and standard error.
Result renkaloDb(const QStringList &arguments)
{
    return runTool(QStringLiteral(RENKALO_DB), arguments);
}

// A missing or unreadable file gives an empty array, so checks on an output that was never written
// compare against nothing.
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
        // The output starts with the UTF-8 byte order mark.
        QVERIFY(csv.startsWith("\xEF\xBB\xBF"));
        QCOMPARE(csv.count("\r\n"), 6); // the header, four hours, Petrov's day
        QVERIFY(csv.contains("Петров Пётр Петрович"));

        const QString one = file.dir.filePath(QStringLiteral("one.csv"));
        // Restricted to patient 2, the export holds the header and that patient's one row, two
        // lines in all, and none of patient 1's rows.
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
        // One CRLF means only the header line was written.
        QCOMPARE(contents(out).count("\r\n"), 1);
    }

    void reportWritesPdf()
    {
        JournalFile file;
        const QString out = file.dir.filePath(QStringLiteral("r.pdf"));
        const Result r = renkaloDb({"report", file.path, "--patient", "1", "--pdf", out});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY(contents(out).startsWith("%PDF-"));
        // The patient's name in the PDF text is checked only where Poppler is available; otherwise
        // only the PDF signature is checked.
        if (popplerAvailable())
            QVERIFY(pdfText(out).contains(QStringLiteral("Иванов Иван Иванович")));
    }

    // Values that cannot be read: the file is written all the same, exit 0, and
    // a warning names them after the line that says where the output went.
    void unreadableValuesWarned()
    {
        // The update stores 12.7 in hour 101's ML column, and the insert links day 20 to patient
        // 1.5; the tool is expected to warn about both values as unreadable.
        JournalFile file(sampleRows + "UPDATE VREMIA SET ML = 12.7 WHERE ID = 101;"
                                      "INSERT INTO SUT (ID, IDN, SUT, SUTML) VALUES (20, 1.5, '2024-03-03', 900);");
        const QString csv = file.dir.filePath(QStringLiteral("all.csv"));
        const QString pdf = file.dir.filePath(QStringLiteral("r.pdf"));
        // The export and the report run in turn against the same journal, and each must exit 0 and
        // warn.
        for (const QStringList &arguments : {QStringList{"export", file.path, "--csv", csv},
                                             QStringList{"report", file.path, "--patient", "1", "--pdf", pdf}}) {
            const Result r = renkaloDb(arguments);
            QVERIFY2(r.code == 0, qPrintable(r.err));
            QVERIFY(r.out.startsWith(arguments[0] == u"export" ? "Exported to " : "Wrote the report to "));
            QVERIFY2(r.err.contains("renkalo-db: warning: ") &&
                         r.err.contains("\n  table VREMIA, ID 101, column ML: '12.7'\n"),
                     qPrintable(r.err));
            // The day linked by 1.5 belongs to no patient: only the export looks for it.
            QCOMPARE(r.err.contains("\n  table SUT, ID 20, column IDN: '1.5'\n"), arguments[0] == u"export");
        }
        // The readable rows are still in the CSV despite the unreadable cells.
        QVERIFY(contents(csv).contains("1500"));
    }

    // A lock another program holds for a moment is waited for, from the first
    // read on; one held past the busy timeout is named, with exit code 3.
    void waitsForALock_data()
    {
        QTest::addColumn<QStringList>("arguments");
        // @journal and @out are placeholders that the test replaces with the journal's path and an
        // output file in its folder.
        QTest::newRow("export") << QStringList{"export", "@journal", "--csv", "@out"};
        QTest::newRow("report") << QStringList{"report", "@journal", "--patient", "1", "--pdf", "@out"};
        QTest::newRow("kdigo") << QStringList{"kdigo", "@journal", "--patient", "1", "--weight", "70"};
    }
    void waitsForALock()
    {
        QFETCH(QStringList, arguments);
        JournalFile file;
        for (QString &a : arguments)
            a = a == u"@journal" ? file.path : a == u"@out" ? file.dir.filePath(QStringLiteral("out")) : a;
        OtherProgram holder(file.path);
        // Opening an exclusive transaction and writing inside it holds the journal locked until
        // this program commits.
        QVERIFY(holder.exec("BEGIN EXCLUSIVE; UPDATE fio SET fio = fio;"));
        QProcess tool;
        QElapsedTimer clock;
        clock.start();
        tool.start(QStringLiteral(RENKALO_DB), arguments);
        QVERIFY(tool.waitForStarted());
        // The lock is held for 800 ms after the tool starts; the tool must then finish with exit
        // code 0, and the 700 ms lower bound shows it waited for the lock instead of failing or
        // finishing early.
        QThread::msleep(800);
        QVERIFY(holder.exec("COMMIT;"));
        QVERIFY(tool.waitForFinished(20000));
        QVERIFY2(tool.exitCode() == 0, tool.readAllStandardError().constData());
        QVERIFY(clock.elapsed() >= 700);
    }
    void namesALockHeldTooLong()
    {
        JournalFile file;
        OtherProgram holder(file.path);
        QVERIFY(holder.exec("BEGIN EXCLUSIVE; UPDATE fio SET fio = fio;"));
        // Here the lock is never released, so the tool gives up after its busy timeout with exit
        // code 3, and no output file may be created.
        const Result r = renkaloDb({"export", file.path, "--csv", file.dir.filePath(QStringLiteral("out.csv"))});
        QCOMPARE(r.code, 3);
        QVERIFY2(r.err.contains("another program holds the journal locked"), qPrintable(r.err));
        QVERIFY(!QFile::exists(file.dir.filePath(QStringLiteral("out.csv"))));
    }

    // Exit codes; an existing output is kept unless --force; a file that is not
    // a journal is left byte for byte and nothing is written.
    void refusals_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("outputWritten");
        // Each row gives the arguments, the expected exit code and whether an output should be
        // written; refusals swaps the placeholders for real paths.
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
        // Rows that expect code 2 have missing or unparsable arguments; rows that expect 1 have
        // well-formed arguments the tool refuses.
        QTest::newRow("report without patient")
            << QStringList{"report", "@journal", "--pdf", "@new"} << 2 << false;
        QTest::newRow("export without output") << QStringList{"export", "@journal"} << 2 << false;
        QTest::newRow("bad patient") << QStringList{"export", "@journal", "--patient", "x", "--csv", "@new"}
                                     << 2 << false;
        // 2147483648 is one more than the largest signed 32-bit integer, so it is refused just as
        // "x" is.
        QTest::newRow("patient beyond 32 bits")
            << QStringList{"report", "@journal", "--patient", "2147483648", "--pdf", "@new"} << 2 << false;
        // Even with --force, the journal may not be named as its own output.
        QTest::newRow("over the journal")
            << QStringList{"export", "@journal", "--csv", "@journal", "--force"} << 1 << false;
    }
    void refusals()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, code);
        QFETCH(bool, outputWritten);
        JournalFile file;
        // A second file built only from the given statement serves as a file that is not a
        // journal.
        JournalFile other("", "CREATE TABLE other (x INTEGER);");
        const QString existing = file.dir.filePath(QStringLiteral("existing.out"));
        const QString text = file.dir.filePath(QStringLiteral("notes.txt"));
        // The existing output and the text file both hold the same known line, so any overwrite
        // shows in the checks below.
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
        // Snapshots taken before the run let the test check that neither database file changed by
        // a single byte.
        const QByteArray journalBefore = contents(file.path);
        const QByteArray otherBefore = contents(other.path);
        const Result r = renkaloDb(arguments);
        QCOMPARE(r.code, code);
        // Each refusal must name the program or print the usage text.
        if (code != 0)
            QVERIFY2(r.err.contains(QStringLiteral("renkalo-db:")) || r.err.contains(QStringLiteral("usage")),
                     qPrintable(r.err));
        QCOMPARE(contents(file.path), journalBefore);
        QCOMPARE(contents(other.path), otherBefore);
        QCOMPARE(contents(text), QByteArray("keep me\n"));
        // The existing file changes only when it is the target and the row expects an output, as
        // in the --force rows.
        QCOMPARE(contents(existing) != "keep me\n", outputWritten && arguments.contains(existing));
        // The new file is checked only when the existing file was not the target, since otherwise
        // no argument names it.
        if (!arguments.contains(existing))
            QCOMPARE(QFile::exists(newFile), outputWritten);
        // No journal or WAL side file, temporary file, or file named after the output with a
        // suffix may remain in the folder.
        QCOMPARE(QDir(file.dir.path()).entryList({"*-journal", "*-wal", "*.tmp", "*.out.*"}, QDir::Files),
                 QStringList());
    }
};

QTEST_GUILESS_MAIN(TestReportTool)
#include "tst_reporttool.moc"
