#include "ErrorReporting.h"
#include "AggregateQuery.h"
#include "Errors.h"
#include "Journal.h"
#include "JournalConnection.h"
#include "JournalFixture.h"
#include "ScriptedDialogs.h"
#include "TableDataSet.h"

#include <QElapsedTimer>
#include <QtTest>

#include <functional>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace renkalo;
using namespace renkalo::test;

namespace {

// What the user is told while another program holds the journal locked.
QString lockedText(const QString &path)
{
    return QStringLiteral("Журнал «%1» занят: другая программа держит файл заблокированным. Когда она закончит "
                          "работу с ним, повторите действие.\nСообщение SQLite: database is locked.")
        .arg(QFileInfo(path).absoluteFilePath());
}

// A short busy timeout keeps the lock tests quick; two of them still leave room
// for a slow machine between "one wait" and "two waits".
constexpr int timeoutMs = 1000;

constexpr uid_t nobody = 65534;

// Runs `body` in a child process and returns what it wrote; the child drops to the
// user nobody first when this process runs as root (who may write anything).
// Empty with `skip` set when the child cannot be made to run so.
QByteArray runAsNobody(const std::function<QByteArray()> &body, QString *skip)
{
    int fds[2];
    if (pipe(fds) != 0) {
        *skip = QStringLiteral("no pipe");
        return {};
    }
    const pid_t pid = fork();
    if (pid < 0) {
        *skip = QStringLiteral("no child process");
        return {};
    }
    if (pid == 0) {
        ::close(fds[0]);
        QByteArray report;
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0))
            report = "skip: cannot become the user nobody";
        else
            report = body();
        const char *data = report.constData();
        for (qsizetype left = report.size(); left > 0;) {
            const ssize_t n = ::write(fds[1], data, static_cast<size_t>(left));
            if (n <= 0)
                break;
            data += n;
            left -= n;
        }
        _exit(0);
    }
    ::close(fds[1]);
    QByteArray report;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, n);
    ::close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (report.startsWith("skip: ")) {
        *skip = QString::fromUtf8(report.mid(6));
        return {};
    }
    return report;
}

// Denies "PRAGMA encoding" to every new connection while set: the opening then
// fails after the file's header was read.
bool refuseEncoding = false;

int denyEncoding(void *, int action, const char *name, const char *, const char *, const char *)
{
    return action == SQLITE_PRAGMA && name && sqlite3_stricmp(name, "encoding") == 0 ? SQLITE_DENY
                                                                                     : SQLITE_OK;
}

int onNewConnection(sqlite3 *db, const char **, const sqlite3_api_routines *)
{
    if (refuseEncoding)
        sqlite3_set_authorizer(db, denyEncoding, nullptr);
    return SQLITE_OK;
}

} // namespace

class TestJournalConnection : public QObject {
    Q_OBJECT

    static qint64 timed(const std::function<void()> &gesture)
    {
        QElapsedTimer timer;
        timer.start();
        runGuarded(gesture);
        return timer.elapsed();
    }

private slots:
    // Another program holding the file: an exclusive lock keeps even readers out,
    // an immediate one only writers.
    void startWaitsOneTimeoutInAll_data()
    {
        QTest::addColumn<QByteArray>("lock");
        QTest::addColumn<QStringList>("boxes");
                QTest::newRow("exclusive") << QByteArray("BEGIN EXCLUSIVE") << QStringList{QStringLiteral("LOCKED")};
        QTest::newRow("immediate") << QByteArray("BEGIN IMMEDIATE") << QStringList();
    }
    void startWaitsOneTimeoutInAll()
    {
        QFETCH(QByteArray, lock);
        QFETCH(QStringList, boxes);
        JournalFile file;
        OtherProgram other(file.path);
        QVERIFY(other.exec(lock));
        ScriptedDialogs dialogs;
        Journal journal(nullptr, file.path);
                journal.ADOConnection1->setBusyTimeout(timeoutMs);
        const qint64 start = timed([&] { journal.open(); });
        // Once, in Russian, naming the file.
        boxes.replaceInStrings(QStringLiteral("LOCKED"), lockedText(file.path));
        QCOMPARE(dialogs.askedTexts(), boxes);
        QVERIFY2(start < 2 * timeoutMs, qPrintable(QString::number(start)));
        if (!boxes.isEmpty())
            QVERIFY2(start >= timeoutMs, qPrintable(QString::number(start)));

        // Each later gesture waits once at most, and fails with the same text.
        for (const auto &gesture : {std::function<void()>([&] { journal.DBGrid1CellClick(); }),
                                    std::function<void()>([&] { journal.cxGrid1MouseEnter(); })}) {
            dialogs.clear();
            const qint64 took = timed(gesture);
            QVERIFY2(took < 2 * timeoutMs, qPrintable(QString::number(took)));
                        for (const QString &text : dialogs.askedTexts())
                QCOMPARE(text, lockedText(file.path));
        }
        QCOMPARE(journal.needsOpening(), !boxes.isEmpty());

        // Once the other program is done, a Refresh of a closed table opens the
        // whole journal, patients too.
        QVERIFY(other.exec("COMMIT"));
        dialogs.clear();
        QVERIFY(journal.ADOTable1->canRefresh());
        runGuarded([&] { journal.ADOTable1->refresh(); });
        QCOMPARE(dialogs.askedTexts(), QStringList());
        QVERIFY(journal.ADOConnection1->isOpen());
        QVERIFY(!journal.needsOpening());
        QVERIFY(journal.ADOTable1->active() && journal.ADOTable2->active() && journal.ADOTable3->active());
        QCOMPARE(journal.ADOTable1->recordCount(), 2);
        QVERIFY(journal.ADOQuery1->active() && journal.ADOQuery2->active());
    }

    // The lock comes while the journal is open: re-reads and a save each wait one
    // timeout at most, and the values typed stay pending.
    void gesturesWaitOneTimeoutEach()
    {
        JournalFile file;
        ScriptedDialogs dialogs;
        Journal journal(nullptr, file.path);
        journal.ADOConnection1->setBusyTimeout(timeoutMs);
        journal.open();
        QCOMPARE(dialogs.askedTexts(), QStringList());
        OtherProgram other(file.path);
        QVERIFY(other.exec("BEGIN EXCLUSIVE"));
        for (const auto &gesture : {std::function<void()>([&] { journal.DBGrid1CellClick(); }),
                                    std::function<void()>([&] { journal.cxGrid1MouseEnter(); })}) {
            dialogs.clear();
            const qint64 took = timed(gesture);
            QVERIFY2(took < 2 * timeoutMs, qPrintable(QString::number(took)));
                        QVERIFY(!dialogs.askedTexts().isEmpty());
            for (const QString &text : dialogs.askedTexts())
                QCOMPARE(text, lockedText(file.path));
        }
        QVERIFY(other.exec("COMMIT"));

        dialogs.clear();
        runGuarded([&] { journal.DBGrid1CellClick(); });
        QCOMPARE(dialogs.askedTexts(), QStringList());
        QVERIFY(journal.ADOTable3->active());
        QVERIFY(other.exec("BEGIN IMMEDIATE"));
        dialogs.clear();
        dialogs.answer(DialogButton::Yes);
        const qint64 took = timed([&] {
            journal.ADOTable1->edit();
            journal.ADOTable1->setFieldByName("fio", "Сидоров");
            journal.ADOTable1->post();
        });
        QVERIFY2(took < 2 * timeoutMs, qPrintable(QString::number(took)));
                QCOMPARE(dialogs.askedTexts(), (QStringList{saveText, lockedText(file.path)}));
        QVERIFY(journal.ADOTable1->modified());
        QVERIFY(other.exec("COMMIT"));
    }

    // A journal the user may read but not write opens read-only and says why: the
    // file, or the folder where SQLite makes its rollback journal beside it.
    void readOnlyJournalSaysWhy_data()
    {
        QTest::addColumn<int>("fileMode");
        QTest::addColumn<bool>("fileOwnedByUser");
        QTest::addColumn<bool>("folderWritable");
        QTest::addColumn<QString>("reason");
        QTest::newRow("writable") << 0644 << true << true << QString();
        QTest::newRow("file mode 444") << 0444 << true << true << "файл «FILE» недоступен для записи";
        QTest::newRow("another owner's file") << 0644 << false << true << "файл «FILE» недоступен для записи";
        QTest::newRow("folder not writable")
            << 0644 << true << false << "папка «FOLDER» недоступна для записи";
    }
    void readOnlyJournalSaysWhy()
    {
        QFETCH(int, fileMode);
        QFETCH(bool, fileOwnedByUser);
        QFETCH(bool, folderWritable);
        QFETCH(QString, reason);
        const bool root = geteuid() == 0;
        if (!root && !fileOwnedByUser)
            QSKIP("another owner's file needs root to make");
        JournalFile file;
        const QByteArray path = QFile::encodeName(file.path);
        const QByteArray folder = QFile::encodeName(file.dir.path());
        if (root && fileOwnedByUser)
            QCOMPARE(chown(path.constData(), nobody, nobody), 0);
        QCOMPARE(chmod(path.constData(), static_cast<mode_t>(fileMode)), 0);
        // Run as nobody, the folder is another owner's: readable by all, writable
        // by all or by no one.
        const mode_t folderMode = root ? (folderWritable ? 0777 : 0555) : (folderWritable ? 0700 : 0500);
        QCOMPARE(chmod(folder.constData(), folderMode), 0);

        QString skip;
        const QByteArray report = runAsNobody(
            [&]() -> QByteArray {
                if (access(folder.constData(), R_OK | X_OK) != 0)
                    return "skip: the user nobody cannot reach " + folder;
                try {
                    JournalConnection connection(file.path);
                    connection.open();
                    const bool wrote = sqlite3_exec(connection.handle(), "UPDATE fio SET fio = 'x'", nullptr,
                                                    nullptr, nullptr) == SQLITE_OK;
                    return QByteArray(connection.readOnly() ? "1" : "0") + (wrote ? "1" : "0") +
                           connection.readOnlyReason().toUtf8();
                } catch (const Error &e) {
                    return "error: " + e.message().toUtf8();
                }
            },
            &skip);
        chmod(folder.constData(), 0700);
        if (!skip.isEmpty())
            QSKIP(qPrintable(skip));
        reason.replace("FILE", QFileInfo(file.path).canonicalFilePath())
            .replace("FOLDER", QFileInfo(file.dir.path()).canonicalFilePath());
        const QString expected =
            reason.isEmpty() ? QString() : "Журнал открыт только для чтения: " + reason + ".";
        // Read-only exactly when a write fails.
        QCOMPARE(QString::fromUtf8(report), QString(reason.isEmpty() ? "01" : "10") + expected);
    }

    // On a journal that can only be read, nothing can be changed, and a change
    // tried anyway says why instead of failing at the save.
    void readOnlyDataSetsRefuseChanges()
    {
        JournalFile file;
        const QByteArray path = QFile::encodeName(file.path);
        const QByteArray folder = QFile::encodeName(file.dir.path());
        QCOMPARE(chmod(path.constData(), 0444), 0);
        QCOMPARE(chmod(folder.constData(), 0755), 0);
        QString skip;
        const QByteArray report = runAsNobody(
            [&]() -> QByteArray {
                if (access(folder.constData(), R_OK | X_OK) != 0)
                    return "skip: the user nobody cannot reach " + folder;
                ScriptedDialogs dialogs;
                Journal journal(nullptr, file.path);
                journal.open();
                QByteArray out = QByteArray::number(journal.ADOTable1->recordCount());
                for (TableDataSet *table : {journal.ADOTable1, journal.ADOTable2, journal.ADOTable3})
                    out += table->canModify() ? "m" : "r";
                try {
                    journal.ADOTable1->insert();
                } catch (const Error &e) {
                    out += "|" + e.message().toUtf8();
                }
                return out + "|" + QByteArray::number(dialogs.asked().size());
            },
            &skip);
        chmod(folder.constData(), 0700);
        if (!skip.isEmpty())
            QSKIP(qPrintable(skip));
        const QString reason = QStringLiteral("Журнал открыт только для чтения: файл «%1» недоступен для записи.")
                                   .arg(QFileInfo(file.path).canonicalFilePath());
        QCOMPARE(QString::fromUtf8(report), "2rrr|" + reason + "|0");
    }

    // An opening that fails after the handle opened leaves the connection closed,
    // and the next one tries again.
    void failedOpeningIsRetried()
    {
        JournalFile file;
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(onNewConnection));
        const auto restore = qScopeGuard([] {
            refuseEncoding = false;
            sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(onNewConnection));
        });
        JournalConnection connection(file.path);
        refuseEncoding = true;
        QVERIFY_THROWS_EXCEPTION(Error, connection.open());
        QVERIFY(!connection.isOpen());
        QVERIFY_THROWS_EXCEPTION(Error, connection.ensureOpen());
        QVERIFY(!connection.isOpen());
        refuseEncoding = false;
        connection.ensureOpen();
        QVERIFY(connection.isOpen());
        QVERIFY(connection.textIsUtf8());
        QCOMPARE(connection.readOnlyReason(), QString());
    }
};

QTEST_GUILESS_MAIN(TestJournalConnection)
#include "tst_journalconnection.moc"
