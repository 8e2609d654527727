/*
 * Checks the start of the program when its journal file is in the older Jet format: building a
 * test window asks through dialogs scripted by ScriptedDialogs, and on Yes the file is converted
 * by the tool set in initTestCase, the old file is kept under a free name, and the journal opens.
 * init gives each test a new temporary folder as the current directory, cleanup returns to the
 * previous one, and fixtures are copied in as Renkalo.mdb. Results are judged by the dialog texts
 * and buttons, the folder listing, and content digests showing the old bytes unchanged.
 */
#include "TestWindow.h"

#include "FileDigest.h"
#include "JetConversion.h"
#include "Journal.h"
#include "ScriptedDialogs.h"
#include "TableDataSet.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace renkalo;
using renkalo::test::digest;

namespace {

// RENKALO_JET_FIXTURES is a folder path set by the build.
const QString fixtures = QStringLiteral(RENKALO_JET_FIXTURES);

// The folder's files, but for the lock file every program on the journal holds.
QStringList folderEntries()
{
    // Names are sorted and hidden files included, so the temporaries of conversion show up; this
    // reads the current directory that init set.
    QStringList entries =
        QDir::current().entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    entries.removeAll(QStringLiteral(".Renkalo.mdb.lock"));
    return entries;
}

// Compared in full, so any change to the wording or to the kept name fails the tests.
const QString question = QStringLiteral(
    "Файл журнала «Renkalo.mdb» записан в старом формате Microsoft Access (Jet 4), и программа не может его "
    "открыть.\n\nПреобразовать его? Все записи будут перенесены в новый журнал «Renkalo.mdb», а прежний файл "
    "останется рядом под именем «Renkalo.jet.mdb».");

} // namespace

// The program's start with a Jet file as its journal, in a fresh data folder.
class TestJetConversion : public QObject {
    Q_OBJECT
private slots:
    // The conversion tool is the database program built alongside, set once before any test.
    void initTestCase() { JetConversion::setTool(QStringLiteral(RENKALO_DB)); }
    void init()
    {
        // Replacing the pointer deletes the previous test's folder, after cleanup has already left
        // it.
        folder = std::make_unique<QTemporaryDir>();
        QVERIFY(folder->isValid());
        previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(folder->path()));
    }
    void cleanup() { QDir::setCurrent(previous); }

    void yesConvertsAndOpens()
    {
        QVERIFY(QFile::copy(fixtures + "/small.mdb", "Renkalo.mdb"));
        const QByteArray old = digest("Renkalo.mdb");
        ScriptedDialogs dialogs;
        dialogs.answer(DialogButton::Yes);
        auto window = makeTestWindow();
        QCOMPARE(dialogs.askedTexts(), QStringList{question});
        const DialogRequest &asked = dialogs.asked().first();
        QCOMPARE(asked.buttons, (QList<DialogButton>{DialogButton::Yes, DialogButton::No}));
        QCOMPARE(asked.icon, DialogIcon::Question);
        QCOMPARE(dialogs.unanswered(), 0);

        // The kept file is byte for byte the original.
        QCOMPARE(digest("Renkalo.jet.mdb"), old);
        QCOMPARE(folderEntries(), (QStringList{"Renkalo.jet.mdb", "Renkalo.mdb"}));
        QVERIFY(!JetConversion::isJetFile("Renkalo.mdb"));
        // Opened as usual, with every patient.
        QVERIFY(window->journal->ADOTable1->active());
        // The fixture's four patients all arrive in the new journal.
        QCOMPARE(window->journal->ADOTable1->recordCount(), 4);
    }

    void noGoesOnAsWithAnUnreadableFile()
    {
        QVERIFY(QFile::copy(fixtures + "/small.mdb", "Renkalo.mdb"));
        const QByteArray old = digest("Renkalo.mdb");
        ScriptedDialogs dialogs;
        dialogs.answer(DialogButton::No);
        auto window = makeTestWindow();
        // The question, then the journal's one box: the file is no SQLite journal.
        QCOMPARE(dialogs.askedTexts().size(), 2);
        QCOMPARE(dialogs.askedTexts().first(), question);
        QVERIFY(dialogs.askedTexts().at(1).contains(u"не является журналом"));
        // Declining leaves the folder exactly as it was, with no kept copy and no temporaries.
        QCOMPARE(folderEntries(), QStringList{"Renkalo.mdb"});
        QCOMPARE(digest("Renkalo.mdb"), old);
        QVERIFY(!window->journal->ADOTable1->active());
    }

    // A refused file and one the reader crashes on: the reason shown, the file
    // byte-identical and in place, and the program going on.
    void failedConversionLeavesTheFile_data()
    {
        QTest::addColumn<QString>("mdb");
        QTest::addColumn<QString>("reason");
        QTest::newRow("ML as Double") << "broken-ml-double.mdb"
                                      << "column ML is stored as Double";
        QTest::newRow("reader crashes") << "broken-catalog-map.mdb"
                                        << "the Jet reader crashed on this file";
    }
    void failedConversionLeavesTheFile()
    {
        QFETCH(QString, mdb);
        QFETCH(QString, reason);
        QVERIFY(QFile::copy(fixtures + u'/' + mdb, "Renkalo.mdb"));
        const QByteArray old = digest("Renkalo.mdb");
        ScriptedDialogs dialogs;
        dialogs.answer(DialogButton::Yes);
        auto window = makeTestWindow();
        const QStringList texts = dialogs.askedTexts();
        // Texts are joined into the failure message so an unexpected dialog sequence can be seen.
        QVERIFY2(texts.size() >= 2, qPrintable(texts.join('\n')));
        QCOMPARE(texts.first(), question);
        QVERIFY2(texts.at(1).startsWith("Журнал «Renkalo.mdb» не преобразован: "), qPrintable(texts.at(1)));
        QVERIFY2(texts.at(1).contains(reason), qPrintable(texts.at(1)));
        QVERIFY2(texts.at(1).contains("Файл оставлен как был."), qPrintable(texts.at(1)));
        QCOMPARE(dialogs.asked().at(1).icon, DialogIcon::Stop);
        QCOMPARE(folderEntries(), QStringList{"Renkalo.mdb"});
        QCOMPARE(digest("Renkalo.mdb"), old);
        // After a failed conversion the window is still usable.
        QVERIFY(window->isEnabled());
    }

    // A converted copy that a killed program left (its process gone), and the
    // tool's temporary of such a run, go with the next conversion; another running
    // program's copy stays, and the new copy takes the program's own name.
    void staleCopiesGo()
    {
        // The child exits at once and is reaped, so its id names a process that is no longer
        // running.
        const pid_t gone = ::fork();
        if (gone == 0)
            ::_exit(0);
        QCOMPARE(::waitpid(gone, nullptr, 0), gone);
        const QStringList stale{QStringLiteral(".Renkalo.mdb.converted-%1").arg(gone),
                                QStringLiteral(".Renkalo.mdb.converted-%1-2").arg(gone),
                                QStringLiteral("..Renkalo.mdb.converted-%1.import-%1-a1B2c3").arg(gone)};
        // Process 1 always exists on Linux, so this copy belongs to a program that is still
        // running and must stay.
        const QString running = QStringLiteral(".Renkalo.mdb.converted-1");
        for (const QString &name : stale + QStringList{running}) {
            QFile file(name);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("a whole copy of the journal");
        }
        QVERIFY(QFile::copy(fixtures + "/small.mdb", "Renkalo.mdb"));
        ScriptedDialogs dialogs;
        dialogs.answer(DialogButton::Yes);
        JetConversion::offer("Renkalo.mdb");
        QCOMPARE(dialogs.asked().size(), 1);
        // The stale copies and the temporary are gone, the running program's copy is untouched,
        // and no copy of this run is left.
        QCOMPARE(folderEntries(), (QStringList{running, "Renkalo.jet.mdb", "Renkalo.mdb"}));
        QVERIFY(!JetConversion::isJetFile("Renkalo.mdb"));
    }

    // The old file never overwrites another: the next free name is taken.
    void keptNameIsFree()
    {
        // With the name free, the plain .jet.mdb name is taken.
        QCOMPARE(QFileInfo(JetConversion::keptName("Renkalo.mdb")).fileName(), QString("Renkalo.jet.mdb"));
        QFile taken("Renkalo.jet.mdb");
        QVERIFY(taken.open(QIODevice::WriteOnly));
        taken.close();
        QCOMPARE(QFileInfo(JetConversion::keptName("Renkalo.mdb")).fileName(), QString("Renkalo.jet-2.mdb"));

        QVERIFY(QFile::copy(fixtures + "/small.mdb", "Renkalo.mdb"));
        ScriptedDialogs dialogs;
        dialogs.answer(DialogButton::Yes);
        JetConversion::offer("Renkalo.mdb");
        QVERIFY2(dialogs.askedTexts().first().contains("«Renkalo.jet-2.mdb»"),
                 qPrintable(dialogs.askedTexts().first()));
        QCOMPARE(folderEntries(), (QStringList{"Renkalo.jet-2.mdb", "Renkalo.jet.mdb", "Renkalo.mdb"}));
        // The taken file keeps its size of 0, so it was not overwritten.
        QCOMPARE(QFileInfo("Renkalo.jet.mdb").size(), 0);
    }

    // An SQLite journal or none at all: no question.
    void otherFilesAreNotAskedAbout()
    {
        ScriptedDialogs dialogs;
        // Called first with no file at all, then with a file that starts with the SQLite header;
        // neither call may ask.
        JetConversion::offer("Renkalo.mdb");
        QFile file("Renkalo.mdb");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("SQLite format 3");
        file.close();
        JetConversion::offer("Renkalo.mdb");
        QVERIFY(dialogs.asked().isEmpty());
    }

private:
    // Owned per test, so each test's temporary folder lives until the next init or the end of the
    // run.
    std::unique_ptr<QTemporaryDir> folder;
    // The working directory to restore in cleanup.
    QString previous;
};

// A full application, because the tests build windows.
QTEST_MAIN(TestJetConversion)
#include "tst_jetconversion.moc"
