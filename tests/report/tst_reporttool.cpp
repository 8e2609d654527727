// renkalo-db export and report, run as the user runs them.

#include "JournalFixture.h"
#include "ReportFixture.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <QThread>

#include <array>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace renkalo::test;

namespace {

using Result = ToolResult;

// Runs the built renkalo-db binary, whose path comes from the RENKALO_DB macro, with the given
// arguments. The tests below read the result's exit code, standard output and standard error as
// code, out and err.
Result renkaloDb(const QStringList &arguments)
{
    return runTool(QStringLiteral(RENKALO_DB), arguments);
}

// Returns the whole file as bytes, or an empty array when it cannot be opened, so a missing output
// and an empty one compare alike. Tests that must tell them apart call QFile::exists as well.
QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Uses lstat, not stat, so a symbolic link reports its own type and mode rather than its target's.
// This is how the tests see that link.mdb and out.csv are still links after a run. If lstat fails,
// the zeroed struct is returned, and its mode passes no S_IS* check.
struct stat statOf(const QString &path)
{
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st;
}

// Creates a link named `link` that points at `target`, stored as given. A relative target such as
// "." or "Renkalo.mdb" resolves against the link's own folder. Returns true on success.
bool symlink(const QString &target, const QString &link)
{
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()) == 0;
}

// The process's umask for a scope: the tool started in it inherits it.
struct Umask {
    mode_t previous;
    // umask installs the new mask and returns the old one in a single call. The destructor puts
    // the old mask back, so nothing created later in this process inherits the test's mask.
    explicit Umask(mode_t mask) : previous(::umask(mask)) {}
    ~Umask() { ::umask(previous); }
};

// The export's and the report's command lines, writing to `out`.
QStringList writing(const QString &command, const QString &journal, const QString &out)
{
    // Both command lines end in --force, so an existing output is never the reason for a refusal;
    // any refusal seen with them comes from the tool's other checks. The report always uses
    // patient 1, and any command other than "report" gets the export line.
    if (command == u"report")
        return {"report", journal, "--patient", "1", "--pdf", out, "--force"};
    return {"export", journal, "--csv", out, "--force"};
}

} // namespace

class TestReportTool : public QObject {
    Q_OBJECT
private slots:
    // Without --patient the export covers the whole journal. The second run, with --patient 2,
    // must give two CRLF lines, the header and one row, and none of the other patient's name.
    void exportWritesCsv()
    {
        JournalFile file;
        const QString out = file.dir.filePath(QStringLiteral("all.csv"));
        const Result r = renkaloDb({"export", file.path, "--csv", out});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        const QByteArray csv = contents(out);
        // The CSV begins with this three-byte prefix, and lines end in CRLF, which the line count
        // below relies on.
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
        // The fixture gets an empty string in place of its default rows, so the single CRLF
        // expected below is the header line alone.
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
        // A report needs --patient. Patient 1's full name is looked for in the PDF's text when
        // Poppler is available.
        const Result r = renkaloDb({"report", file.path, "--patient", "1", "--pdf", out});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY(contents(out).startsWith("%PDF-"));
        if (popplerAvailable())
            QVERIFY(pdfText(out).contains(QStringLiteral("Иванов Иван Иванович")));
    }

    // However the output is named, it never lands on the journal or on one of its
    // side files: through a link, a link to a folder, the journal given through a
    // link, a hard link, or a side file's name (which SQLite may create later).
    void outputNeverLandsOnTheJournal_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("journal");
        QTest::addColumn<QString>("output");
        // Each case gives a row name, the journal path handed to the tool and the output path,
        // both relative to the fixture's folder. The links they name are made by the test function
        // itself.
        const QList<std::array<const char *, 3>> cases{
            {"a link to it", "Renkalo.mdb", "link.mdb"},
            {"a folder linking back", "Renkalo.mdb", "here/Renkalo.mdb"},
            {"the journal through the link", "link.mdb", "Renkalo.mdb"},
            {"a hard link", "Renkalo.mdb", "hard.mdb"},
            {"its rollback journal", "Renkalo.mdb", "Renkalo.mdb-journal"},
            {"the name of its WAL", "Renkalo.mdb", "Renkalo.mdb-wal"},
            {"the name of its shared memory, through a link", "link.mdb", "here/link.mdb-shm"},
            {"a dangling link to its WAL", "Renkalo.mdb", "wal-link.csv"},
        };
        // Every case runs for both commands, giving sixteen rows named "export: …" and "report:
        // …".
        for (const char *command : {"export", "report"})
            for (const auto &[name, journal, output] : cases)
                QTest::newRow(qPrintable(QString::fromLatin1(command) + QStringLiteral(": ") +
                                         QString::fromLatin1(name)))
                    << QString::fromLatin1(command) << QString::fromLatin1(journal)
                    << QString::fromLatin1(output);
    }
    void outputNeverLandsOnTheJournal()
    {
        QFETCH(QString, command);
        QFETCH(QString, journal);
        QFETCH(QString, output);
        JournalFile file;
        QDir dir(file.dir.path());
        // link.mdb leads to the journal, and "here" leads back to the folder, so here/X names X
        // itself.
        QVERIFY(symlink(QStringLiteral("Renkalo.mdb"), dir.filePath("link.mdb")));
        QVERIFY(symlink(QStringLiteral("."), dir.filePath("here")));
        // A link to the journal's WAL name, dangling while no WAL exists beside the journal.
        QVERIFY(symlink(QStringLiteral("Renkalo.mdb-wal"), dir.filePath("wal-link.csv")));
        // hard.mdb shares the journal's inode, so no path comparison can tell the two names apart.
        QCOMPARE(::link(QFile::encodeName(file.path).constData(),
                        QFile::encodeName(dir.filePath("hard.mdb")).constData()),
                 0);
        // A rollback journal left beside it, as after a crash: it must stay as it is.
        {
            // Opening for writing and closing at the end of the scope leaves an empty file. The
            // check after the run requires it to still be empty.
            QFile side(file.path + "-journal");
            QVERIFY(side.open(QIODevice::WriteOnly));
        }
        // Lists the folder with hidden and system entries included, so any new temporary, new side
        // file or replaced link shows up as a difference at the end.
        const QStringList before =
            dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        const QByteArray journalBefore = contents(file.path);

        // Both paths are joined to the folder. For example, "here/link.mdb-shm" passes through the
        // folder link and names the shared-memory file of the journal as reached through link.mdb.
        const Result r = renkaloDb(writing(command, dir.filePath(journal), dir.filePath(output)));
        // Every case must be refused with exit code 1. The message must mention the journal and
        // say that nothing was written, and standard output must stay empty.
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains("journal") && r.err.contains("nothing was written"), qPrintable(r.err));
        QVERIFY(r.out.isEmpty());
        QCOMPARE(contents(file.path), journalBefore);
        QCOMPARE(contents(file.path + "-journal"), QByteArray());
        // link.mdb must still be a link; had the tool replaced it with a new file, it would show
        // as a regular file here.
        QVERIFY(S_ISLNK(statOf(dir.filePath("link.mdb")).st_mode));
        QCOMPARE(dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                 before);
    }

    // A link to another file is followed as before: the file it leads to is written,
    // the link stays.
    void linkToAnotherFileIsFollowed()
    {
        JournalFile file;
        QDir dir(file.dir.path());
        // The link's target does not exist yet. The tool must create target.csv through the link
        // and leave out.csv as a link.
        QVERIFY(symlink(QStringLiteral("target.csv"), dir.filePath("out.csv")));
        const Result r = renkaloDb({"export", file.path, "--csv", dir.filePath("out.csv")});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY(S_ISLNK(statOf(dir.filePath("out.csv")).st_mode));
        QVERIFY(contents(dir.filePath("target.csv")).startsWith("\xEF\xBB\xBF"));
    }

    // A FIFO and a device are written to as they stand, never replaced by a file.
    void devicesAndPipesWrittenAsTheyStand_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("export") << "export";
        QTest::newRow("report") << "report";
    }
    void devicesAndPipesWrittenAsTheyStand()
    {
        QFETCH(QString, command);
        JournalFile file;
        const QString fifo = file.dir.filePath(QStringLiteral("pipe"));
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
        // The reading end open first, so that the tool's opening does not wait.
        const int reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        QVERIFY(reader >= 0);
        // Read while the tool writes: a PDF is larger than a pipe's buffer.
        QProcess tool;
        // Started asynchronously so that this thread can drain the pipe while the tool writes.
        tool.start(QStringLiteral(RENKALO_DB), writing(command, file.path, fifo));
        QVERIFY(tool.waitForStarted());
        QByteArray received;
        // Loops while the tool runs, reading what is there. A read that gets nothing waits up to 5
        // ms for the tool to finish and then tries again. Once the tool has exited, one more read
        // is tried if nothing has arrived, and a read that gets nothing then ends the loop.
        while (tool.state() != QProcess::NotRunning || received.isEmpty()) {
            char buffer[65536];
            const ssize_t n = ::read(reader, buffer, sizeof buffer);
            if (n > 0)
                received.append(buffer, n);
            else if (tool.state() == QProcess::NotRunning)
                break;
            else
                tool.waitForFinished(5);
        }
        // Drains whatever the tool wrote after the last read in the loop. The read returns 0 or -1
        // when nothing is left, which ends the loop.
        char buffer[65536];
        for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;)
            received.append(buffer, n);
        ::close(reader);
        QVERIFY2(tool.exitCode() == 0, tool.readAllStandardError().constData());
        // "%PDF-" is expected for the report and the CSV's prefix for the export.
        QVERIFY(received.startsWith(command == u"report" ? "%PDF-" : "\xEF\xBB\xBF"));
        // The path must still be a FIFO with its 0644 mode. This shows the tool wrote into it and
        // did not replace it with an owner-only regular file.
        QVERIFY(S_ISFIFO(statOf(fifo).st_mode));
        QCOMPARE(statOf(fifo).st_mode & 0777, 0644u);

        // A device node of its own, where the test may make one (as root): /dev/null's.
        const QString null = file.dir.filePath(QStringLiteral("null"));
        // Making a character device needs privilege. When mknod fails, the rest is skipped; the
        // FIFO part has already been checked by then.
        if (::mknod(QFile::encodeName(null).constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
            QSKIP("no device node can be made here (not root)");
        // The same inode, type, device number and mode after the run show the node was written
        // through, not removed and made again.
        const struct stat before = statOf(null);
        const Result r = renkaloDb(writing(command, file.path, null));
        QVERIFY2(r.code == 0, qPrintable(r.err));
        const struct stat st = statOf(null);
        QVERIFY(S_ISCHR(st.st_mode));
        QCOMPARE(st.st_rdev, makedev(1, 3));
        QCOMPARE(st.st_ino, before.st_ino);
        QCOMPARE(st.st_mode, before.st_mode);
    }

    // Exports are their owner's only, as the journal: new or replacing a wider
    // file, whatever the umask.
    void outputsAreOwnerOnly_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("mask");
        QTest::addColumn<bool>("replacing");
        // Eight rows: each command, with umask 0 and 022, once for a new output and once for an
        // output replacing a 0644 file.
        for (const char *command : {"export", "report"})
            for (int mask : {0, 022})
                for (bool replacing : {false, true})
                    QTest::newRow(
                        qPrintable(QStringLiteral("%1, umask %2, %3")
                                       .arg(QLatin1String(command))
                                       .arg(mask, 3, 8, QLatin1Char('0'))
                                       .arg(QLatin1String(replacing ? "replacing a 0644 file" : "new"))))
                        << QString::fromLatin1(command) << mask << replacing;
    }
    void outputsAreOwnerOnly()
    {
        QFETCH(QString, command);
        QFETCH(int, mask);
        QFETCH(bool, replacing);
        JournalFile file;
        const QString out = file.dir.filePath(QStringLiteral("out"));
        // The replaced file holds "old" at mode 0644. A tool that kept either the old content or
        // the old mode fails one of the checks below.
        if (replacing) {
            QFile old(out);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("old");
            old.close();
            QVERIFY(::chmod(QFile::encodeName(out).constData(), 0644) == 0);
        }
        Result r;
        {
            // The mask is set only around the run, so the child inherits it and the test's own
            // later files do not.
            const Umask umask(static_cast<mode_t>(mask));
            r = renkaloDb(writing(command, file.path, out));
        }
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY(contents(out) != "old");
        // Only the owner's read and write bits may remain, whatever the mask and the replaced
        // file's mode.
        QCOMPARE(statOf(out).st_mode & 0777, 0600u);
    }

    // A name a spreadsheet would run as a formula is written as text: quoted,
    // after an apostrophe; a number stays a number, a minus and all.
    void formulasStayText()
    {
        // The fio names begin with =, @, +, -, a tab or a carriage return, plus one plain name.
        // Each patient gets a day through SUT IDs 11 to 17. The one VREMIA row hangs off SUT 17
        // and has ML of -5.
        JournalFile file(
            "INSERT INTO fio (ID, fio) VALUES (1, '=HYPERLINK(\"http://example.org\",\"x\")'),"
            " (2, '@SUM(A1)'), (3, '+7'), (4, '-5'), (5, char(9) || 'tab'), (6, char(13) || 'cr'),"
            " (7, 'Иванов');\n"
            "INSERT INTO SUT (ID, IDN, SUT, SUTML) SELECT 10 + ID, ID, '2024-03-01 00:00:00', 1500 FROM "
            "fio;\n"
            "INSERT INTO VREMIA (ID, IDT, VREMIA, ML) VALUES (100, 17, '1899-12-30 08:00:00', -5);\n");
        const QString out = file.dir.filePath(QStringLiteral("all.csv"));
        // The third argument to runTool is a locale name. The -5 check below must still hold under
        // it.
        const Result r = runTool(QStringLiteral(RENKALO_DB), {"export", file.path, "--csv", out},
                                 QStringLiteral("en_US.UTF-8"));
        QVERIFY2(r.code == 0, qPrintable(r.err));
        const QByteArray csv = contents(out);
        // The expected field has an apostrophe in front, is quoted as a whole, and each inner
        // double quote is doubled.
        QVERIFY2(csv.contains("\"'=HYPERLINK(\"\"http://example.org\"\",\"\"x\"\")\","), csv.constData());
        QVERIFY(csv.contains("\r\n\"'@SUM(A1)\","));
        // The numeric -5 from ML must appear bare, whether as a middle or as a last field.
        QVERIFY(csv.contains(",-5\r\n") || csv.contains(",-5,"));
        QStringList names;
        // readCsv gets the text after the three-byte prefix. The first field of every row is
        // collected, the header included, which is why "Больной" is among the expected names.
        for (const QStringList &line : readCsv(csv.mid(3), ','))
            names << line.value(0);
        // Both lists are sorted, so the order of rows in the export does not matter.
        names.sort();
        QStringList expected{"Больной",   "'=HYPERLINK(\"http://example.org\",\"x\")",
                             "'@SUM(A1)", "'+7",
                             "'-5",       "'\ttab",
                             "'\rcr",     "Иванов"};
        expected.sort();
        QCOMPARE(names, expected);
    }

    // Values that cannot be read: the file is written all the same, exit 0, and
    // a warning names them after the line that says where the output went.
    void unreadableValuesWarned()
    {
        // Adds 12.7 in VREMIA's ML and a SUT row whose IDN is 1.5, two values the tool is expected
        // to report as unreadable.
        JournalFile file(sampleRows + "UPDATE VREMIA SET ML = 12.7 WHERE ID = 101;"
                                      "INSERT INTO SUT (ID, IDN, SUT, SUTML) VALUES (20, 1.5, '2024-03-03', 900);");
        const QString csv = file.dir.filePath(QStringLiteral("all.csv"));
        const QString pdf = file.dir.filePath(QStringLiteral("r.pdf"));
        for (const QStringList &arguments : {QStringList{"export", file.path, "--csv", csv},
                                             QStringList{"report", file.path, "--patient", "1", "--pdf", pdf}}) {
            const Result r = renkaloDb(arguments);
            QVERIFY2(r.code == 0, qPrintable(r.err));
            // Standard output must begin with the line saying where the output went, while the
            // warnings go to standard error.
            QVERIFY(r.out.startsWith(arguments[0] == u"export" ? "Exported to " : "Wrote the report to "));
            QVERIFY2(r.err.contains("renkalo-db: warning: ") &&
                         r.err.contains("\n  table VREMIA, ID 101, column ML: '12.7'\n"),
                     qPrintable(r.err));
            // The day linked by 1.5 belongs to no patient: only the export looks for it.
            QCOMPARE(r.err.contains("\n  table SUT, ID 20, column IDN: '1.5'\n"), arguments[0] == u"export");
        }
        // The written CSV must still carry the day amount 1500, not just exist.
        QVERIFY(contents(csv).contains("1500"));
    }

    // A lock another program holds for a moment is waited for, from the first
    // read on; one held past the busy timeout is named, with exit code 3.
    void waitsForALock_data()
    {
        QTest::addColumn<QStringList>("arguments");
        // "@journal" and "@out" are placeholders, replaced with the fixture's paths in the test.
        // The kdigo row writes no file, so it has no "@out".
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
        // An exclusive transaction with a write, held by another connection until COMMIT, so the
        // tool finds the journal locked from its first read.
        QVERIFY(holder.exec("BEGIN EXCLUSIVE; UPDATE fio SET fio = fio;"));
        QProcess tool;
        QElapsedTimer clock;
        clock.start();
        tool.start(QStringLiteral(RENKALO_DB), arguments);
        QVERIFY(tool.waitForStarted());
        // The lock is held 800 ms. The tool must still succeed, and an elapsed time of at least
        // 700 ms shows it waited instead of failing at once.
        QThread::msleep(800);
        QVERIFY(holder.exec("COMMIT;"));
        // Allows up to 20 s for the tool to finish once the lock is released.
        QVERIFY(tool.waitForFinished(20000));
        QVERIFY2(tool.exitCode() == 0, tool.readAllStandardError().constData());
        QVERIFY(clock.elapsed() >= 700);
    }
    void namesALockHeldTooLong()
    {
        JournalFile file;
        OtherProgram holder(file.path);
        // The transaction is never committed, so the lock outlasts the tool's wait. The tool must
        // exit with 3, name the lock, and leave no output file.
        QVERIFY(holder.exec("BEGIN EXCLUSIVE; UPDATE fio SET fio = fio;"));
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
        // Each row gives arguments with placeholders, the expected exit code, and whether the
        // output should end up written.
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
        // Code 2 covers the command-line errors in these rows: a missing patient, a missing
        // output, a patient that is not a number, or one past the signed 32-bit range.
        QTest::newRow("report without patient")
            << QStringList{"report", "@journal", "--pdf", "@new"} << 2 << false;
        QTest::newRow("export without output") << QStringList{"export", "@journal"} << 2 << false;
        QTest::newRow("bad patient") << QStringList{"export", "@journal", "--patient", "x", "--csv", "@new"}
                                     << 2 << false;
        QTest::newRow("patient beyond 32 bits")
            << QStringList{"report", "@journal", "--patient", "2147483648", "--pdf", "@new"} << 2 << false;
        QTest::newRow("over the journal")
            << QStringList{"export", "@journal", "--csv", "@journal", "--force"} << 1 << false;
    }
    void refusals()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, code);
        QFETCH(bool, outputWritten);
        JournalFile file;
        // A second database with a table of its own; the rows with "@other" expect it refused as
        // no journal, and its bytes must not change either.
        JournalFile other("", "CREATE TABLE other (x INTEGER);");
        const QString existing = file.dir.filePath(QStringLiteral("existing.out"));
        const QString text = file.dir.filePath(QStringLiteral("notes.txt"));
        // existing.out and notes.txt both hold "keep me\n". Each QFile closes its file at the end
        // of its scope, before the tool runs.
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
        // places.value(a, a) replaces placeholders and leaves every other argument as it stands.
        for (QString &a : arguments)
            a = places.value(a, a);
        const QByteArray journalBefore = contents(file.path);
        const QByteArray otherBefore = contents(other.path);
        const Result r = renkaloDb(arguments);
        QCOMPARE(r.code, code);
        // Any refusal must explain itself on standard error, either with the tool's "renkalo-db:"
        // prefix or with usage text.
        if (code != 0)
            QVERIFY2(r.err.contains(QStringLiteral("renkalo-db:")) || r.err.contains(QStringLiteral("usage")),
                     qPrintable(r.err));
        QCOMPARE(contents(file.path), journalBefore);
        QCOMPARE(contents(other.path), otherBefore);
        QCOMPARE(contents(text), QByteArray("keep me\n"));
        // existing.out may change only in the --force rows that name it; in every other row its
        // bytes must stay.
        QCOMPARE(contents(existing) != "keep me\n", outputWritten && arguments.contains(existing));
        // When the output is new.out, it must exist exactly when the row expects a write.
        if (!arguments.contains(existing))
            QCOMPARE(QFile::exists(newFile), outputWritten);
        // No leftovers after any run: no side files, no temporaries and no suffixed copies of an
        // output.
        QCOMPARE(QDir(file.dir.path()).entryList({"*-journal", "*-wal", "*.tmp", "*.out.*"}, QDir::Files),
                 QStringList());
    }
};

// A main without a GUI application, since these tests only run the tool and read files.
QTEST_GUILESS_MAIN(TestReportTool)
#include "tst_reporttool.moc"
