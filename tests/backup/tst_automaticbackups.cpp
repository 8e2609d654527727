#include "AutomaticBackups.h"
#include "BackupClock.h"
#include "BackupFixture.h"
#include "BackupFolder.h"
#include "FileDigest.h"
#include "Journal.h"
#include "JournalFixture.h"
#include "JournalLock.h"
#include "ScriptedDialogs.h"
#include "TableDataSet.h"
#include "TestWindow.h"

#include <QProgressDialog>
#include <QtTest>

using namespace renkalo;
using namespace renkalo::test;

// The program's own backups: made after the window is shown and at exit, never in
// the way, and a journal in use is never replaced.
class TestAutomaticBackups : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        folder = std::make_unique<QTemporaryDir>();
        previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(folder->path()));
        today = QDateTime(QDate(2026, 3, 10), QTime(8, 30));
        BackupClock::set([this] { return today; });
    }
    void cleanup()
    {
        BackupClock::set({});
        QDir::setCurrent(previous);
    }

    // The first start of a day backs up once the window shows, the second start of
    // the day does not, the next day's does; a start never waits for it.
    void firstStartOfTheDayBacksUp()
    {
        makeJournal();
        ScriptedDialogs dialogs;
        for (const auto &[day, expected] : {std::pair{0, 1}, {0, 1}, {1, 2}}) {
            today = QDateTime(QDate(2026, 3, 10 + day), QTime(8, 30));
            auto window = makeTestWindow();
            QVERIFY(!window->backups->running());
            window->show();
            QSignalSpy finished(window->backups, &AutomaticBackups::finished);
            QVERIFY(finished.wait(10000));
            QCOMPARE(backups().size(), expected);
        }
        QVERIFY2(dialogs.asked().isEmpty(), qPrintable(dialogs.askedTexts().join('\n')));
        QCOMPARE(count(backups().last().path, "SELECT count(*) FROM VREMIA"), 5);
        QCOMPARE(QFileInfo(backups().last().path).fileName(), QString("Renkalo-2026-03-11T08-30.mdb"));
    }

    // Rows saved during the run are backed up at exit, once the window is gone; a
    // run that saved nothing adds no backup.
    void exitBacksUpWhatTheRunSaved()
    {
        makeJournal();
        ScriptedDialogs dialogs;
        {
            auto window = makeTestWindow();
            window->show();
            QSignalSpy finished(window->backups, &AutomaticBackups::finished);
            QVERIFY(finished.wait(10000));
            QCOMPARE(backups().size(), 1);
            TableDataSet *patients = window->journal->ADOTable1;
            patients->insert();
            patients->setFieldByName("fio", "Сидоров Сидор Сидорович");
            dialogs.answer({DialogButton::Yes, DialogButton::Yes});
            window->close();
            QVERIFY(!window->isVisible());
        }
        QCOMPARE(backups().size(), 2);
        QCOMPARE(count(backups().last().path, "SELECT count(*) FROM fio"), 3);
        {
            auto window = makeTestWindow();
            window->show();
            dialogs.answer(DialogButton::Yes);
            window->close();
        }
        QCOMPARE(backups().size(), 2);
    }

    // A backup still running at exit (here: waiting for another program's lock) is
    // waited for a few seconds at most, with a progress bar after half a second,
    // then stopped without a trace; the backup at exit follows once the window is
    // gone.
    void exitWaitsAFewSecondsForARunningBackup()
    {
        makeJournal();
        ScriptedDialogs dialogs;
        auto window = makeTestWindow();
        auto other = std::make_unique<OtherProgram>("Renkalo.mdb");
        QVERIFY(other->exec("BEGIN EXCLUSIVE"));
        window->show();
        QTRY_VERIFY(window->backups->running());
        bool progressShown = false;
        QTimer::singleShot(AutomaticBackups::progressAfterMs + 300, [&] {
            auto *progress = window->findChild<QProgressDialog *>("BackupProgress");
            progressShown = progress && progress->isVisible();
        });
        dialogs.answer(DialogButton::Yes);
        QElapsedTimer exit;
        exit.start();
        window->close();
        const qint64 waited = exit.elapsed();
        QVERIFY(!window->isVisible());
        QVERIFY(!window->backups->running());
        QVERIFY2(waited >= AutomaticBackups::exitWaitMs - 100 && waited < AutomaticBackups::exitWaitMs + 1000,
                 qPrintable(QString::number(waited)));
        QVERIFY(progressShown);
        QCOMPARE(dialogs.askedTexts(), QStringList{"Вы действительно хотите выйти из программы?"});
        QCOMPARE(temporaries("backups"), QStringList());
        QVERIFY(backups().isEmpty());
        other.reset();
        window.reset();
        QCOMPARE(backups().size(), 1);
    }

    // No journal: no backup, no lock file, no message beyond the journal's own.
    void missingJournalGetsNoBackup()
    {
        ScriptedDialogs dialogs;
        auto window = makeTestWindow();
        const int opening = static_cast<int>(dialogs.asked().size());
        window->show();
        QTest::qWait(200);
        dialogs.answer(DialogButton::Yes);
        window->close();
        window.reset();
        QCOMPARE(static_cast<int>(dialogs.asked().size()), opening + 1);
        QCOMPARE(QDir::current().entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
    }

    // A full disk: one message naming the folder and the reason, the journal intact,
    // and the next start tries again.
    void fullDiskGivesOneMessageAndTheNextStartRetries()
    {
        {
            JournalFile big(sampleRows +
                            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
                            "30000) INSERT INTO VREMIA (IDT, VREMIA, ML) SELECT 11, '1899-12-30 "
                            "09:00:00', i FROM n;\n");
            QVERIFY(QFile::copy(big.path, "Renkalo.mdb"));
        }
        const QString where = QDir::current().absoluteFilePath("backups");
        SmallDisk disk(where, "64k");
        if (!disk.mounted())
            QSKIP(qPrintable(disk.reason()));
        const QByteArray journal = digest("Renkalo.mdb");
        const QString message = AutomaticBackups::failureText(where, "на диске нет места");
        QVERIFY2(message.contains("в папке «" + where + "»: на диске нет места"), qPrintable(message));
        ScriptedDialogs dialogs;
        for (int start = 1; start <= 2; ++start) {
            auto window = makeTestWindow();
            window->show();
            QSignalSpy finished(window->backups, &AutomaticBackups::finished);
            QVERIFY(finished.wait(10000));
            QCOMPARE(dialogs.askedTexts().size(), start);
            const QString shown = dialogs.askedTexts().last();
            QVERIFY2(shown.startsWith(message.section(':', 0, 0) + ": на диске нет места (") &&
                         shown.endsWith("Программа попробует снова при следующем запуске."),
                     qPrintable(shown));
            QCOMPARE(dialogs.asked().last().icon, DialogIcon::Stop);
            QVERIFY(window->isVisible());
        }
        QCOMPARE(digest("Renkalo.mdb"), journal);
        QCOMPARE(QDir(where).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // While the program runs on the journal, restore refuses; after it, it swaps.
    void restoreWaitsForTheProgramToEnd()
    {
        makeJournal();
        ScriptedDialogs dialogs;
        auto window = makeTestWindow();
        window->show();
        QSignalSpy finished(window->backups, &AutomaticBackups::finished);
        QVERIFY(finished.wait(10000));
        const QString backup = backups().last().path;
        const QByteArray journal = digest("Renkalo.mdb");
        const ToolRun refused = runTool({"restore", backup, "Renkalo.mdb"});
        QCOMPARE(refused.exitCode, 1);
        QVERIFY2(refused.err.contains("открыт в программе Renkalo"), qPrintable(refused.err));
        QCOMPARE(digest("Renkalo.mdb"), journal);
        dialogs.answer(DialogButton::Yes);
        window->close();
        window.reset();
        const ToolRun restored = runTool({"restore", backup, "Renkalo.mdb"});
        QCOMPARE(restored.exitCode, 0);
        QCOMPARE(QDir::current().entryList({"Renkalo.before-restore-*.mdb"}).size(), 1);
    }

    // A temporary its killed writer left is removed at the next start.
    void theNextStartRemovesAKilledBackupsTemporary()
    {
        makeJournal();
        QVERIFY(QDir().mkdir("backups"));
        QFile stale("backups/.Renkalo-2026-03-09T08-30-backup-4242-0.tmp");
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.write("half a copy");
        stale.close();
        ScriptedDialogs dialogs;
        auto window = makeTestWindow();
        window->show();
        QSignalSpy finished(window->backups, &AutomaticBackups::finished);
        QVERIFY(finished.wait(10000));
        QCOMPARE(temporaries("backups"), QStringList());
        QCOMPARE(backups().size(), 1);
    }

private:
    static void makeJournal()
    {
        JournalFile file;
        QVERIFY(QFile::copy(file.path, "Renkalo.mdb"));
    }
    static QList<BackupEntry> backups()
    {
        return BackupFolder::list(QDir::current().absoluteFilePath("backups"), "Renkalo");
    }

    std::unique_ptr<QTemporaryDir> folder;
    QString previous;
    QDateTime today;
};

QTEST_MAIN(TestAutomaticBackups)
#include "tst_automaticbackups.moc"
