#include "GridFixture.h"
#include "PageFixture.h"

#include "AggregateQuery.h"
#include "DBChart.h"
#include "ErrorReporting.h"
#include "JournalAvailability.h"
#include "JournalConnection.h"
#include "LedLabel.h"
#include "RecordNavigator.h"

#include <QLabel>
#include <QSignalSpy>
#include <QtTest>

#include <sqlite3.h>

using namespace renkalo;
using namespace renkalo::test;

namespace {

#define SERVER_ONLY()                                                                                                  \
    do {                                                                                                               \
        if (!testingOnServer())                                                                                        \
            QSKIP("a server journal's own behaviour");                                                                 \
    } while (false)

QString statusText(const PageFixture &f)
{
    return f.page->JournalStatus->isVisible() ? f.page->JournalStatus->text() : QString();
}

// What the user sees of a patient's first day: its days, hours, sum and charts.
void verifyShown(const PageFixture &f, int patient, int days, int hours, const QString &sum)
{
    QCOMPARE(f.patients()->currentKey(), QVariant(patient));
    QCOMPARE(f.days()->recordCount(), days);
    QCOMPARE(f.hours()->recordCount(), hours);
    QCOMPARE(f.page->LMDDBLEDLabel1->text(), sum);
    QCOMPARE(f.page->LMDDBLEDLabel2->text(), QStringLiteral("2"));
    QTRY_COMPARE(f.page->DBChart1->series().points().size(), std::size_t(days));
    QTRY_COMPARE(f.page->DBChart2->series().points().size(), std::size_t(hours));
    QCOMPARE(f.page->DBNavigator2->isEnabled(), true);
    QCOMPARE(f.page->DBNavigator3->isEnabled(), true);
}

} // namespace

class TestAvailability : public QObject {
    Q_OBJECT
private slots:
    void init() { RENKALO_REQUIRE_TEST_SERVER(); }

    // Another program holds the file locked past the busy timeout while the user
    // clicks a patient: the box says so in the program's words, naming the file;
    // the page says that it waits, and once the lock goes the patient's days,
    // hours, sum and charts come back without the user doing anything.
    void aLockedFileComesBackByItself_data()
    {
        QTest::addColumn<int>("patient");
        QTest::addColumn<int>("days");
        QTest::addColumn<int>("hours");
        QTest::addColumn<QString>("sum");
        QTest::newRow("another patient") << 2 << 1 << 0 << "";
        QTest::newRow("the current patient") << 1 << 2 << 3 << "180";
    }
    void aLockedFileComesBackByItself()
    {
        RENKALO_FILE_ONLY();
        QFETCH(int, patient);
        QFETCH(int, days);
        QFETCH(int, hours);
        QFETCH(QString, sum);
        PageFixture f;
        f.journal.ADOConnection1->setBusyTimeout(200);
        QVERIFY(f.other.exec("BEGIN EXCLUSIVE"));
        click(f.patientGrid(), patient - 1);
        QCOMPARE(f.dialogs.askedTexts(),
                 QStringList{standardErrorText(JournalConnection::failureText(
                     f.journal.ADOConnection1->filePath(), SQLITE_BUSY, QStringLiteral("database is locked")))});
        QVERIFY(f.dialogs.askedTexts()[0].startsWith(
            QStringLiteral("Журнал «%1» занят: другая программа держит файл заблокированным.")
                .arg(QFileInfo(f.file.path).absoluteFilePath())));
        QTRY_COMPARE(f.journal.availability->state(), JournalAvailability::State::Locked);
        QVERIFY(statusText(f).contains(QStringLiteral("другая программа держит его заблокированным")));
        QVERIFY(statusText(f).contains(QFileInfo(f.file.path).absoluteFilePath()));

        QVERIFY(f.other.exec("COMMIT"));
        QTRY_COMPARE(statusText(f), QString());
        QTRY_COMPARE(f.days()->recordCount(), days);
        verifyShown(f, patient, days, hours, sum);
        QCOMPARE(f.dialogs.asked().size(), 1);
    }

    // A statement that waits for another program's lock: after a moment the
    // pointer is a wait cursor and the page says why; once the lock goes the save
    // goes through, and the pointer and the page are as before.
    void aWaitForALockIsShown()
    {
        PageFixture f;
        f.journal.ADOConnection1->setBusyTimeout(4000);
        runGuarded([&] { f.hours()->moveTo(1); }); // 101
        QVERIFY(f.other.exec(testingOnServer() ? "BEGIN; UPDATE vremia SET ml = ml WHERE id = 101"
                                               : "BEGIN EXCLUSIVE"));
        bool told = false;
        Qt::CursorShape cursor = Qt::ArrowCursor;
        QString status;
        connect(f.journal.ADOConnection1, &JournalConnection::waitingForLock, &f.sheet, [&](bool waiting) {
            if (!waiting || told)
                return;
            told = true;
            cursor = QApplication::overrideCursor() ? QApplication::overrideCursor()->shape() : Qt::ArrowCursor;
            status = statusText(f);
            // The other program finishes meanwhile.
            f.other.exec(testingOnServer() ? "ROLLBACK" : "COMMIT");
        });
        f.dialogs.answer(DialogButton::Yes);
        runGuarded([&] {
            f.hours()->edit();
            f.hours()->setFieldByName(QStringLiteral("ML"), 66);
            f.hours()->post();
        });
        QVERIFY(told);
        QCOMPARE(cursor, Qt::WaitCursor);
        QVERIFY2(status.contains(QStringLiteral("Программа ждёт")), qPrintable(status));
        QCOMPARE(f.dialogs.askedTexts(), QStringList{saveText});
        QCOMPARE(f.other.scalar("SELECT ML FROM VREMIA WHERE ID = 101").toInt(), 66);
        QTRY_VERIFY(!QApplication::overrideCursor());
        QCOMPARE(statusText(f), QString());
    }

    // However many notifications arrive (any login may send them), the page reads
    // the journal again at most once an interval, and the last change is not lost.
    void aFloodOfNotificationsIsOneReadAnInterval()
    {
        SERVER_ONLY();
        PageFixture f;
        JournalConnection *connection = f.journal.ADOConnection1;
        connection->setChangeInterval(3000);
        QSignalSpy changes(connection, &JournalConnection::changedElsewhere);
        for (int i = 0; i < 20; ++i) {
            QVERIFY(f.other.exec("NOTIFY renkalo_journal"));
            QTest::qWait(15);
        }
        QCOMPARE(changes.size(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(changes.size(), 2, 10000);
        QTest::qWait(50);
        QCOMPARE(changes.size(), 2);
    }

    // The server's connection lost while the user does nothing (or has a value
    // typed and unsaved): no box; the page says so and when it tries again; once
    // the server takes connections again the journal comes back by itself, every
    // display read afresh (another workstation saved an hour meanwhile), the
    // current rows kept and the typed value still there.
    void aLostServerComesBackByItself_data()
    {
        QTest::addColumn<bool>("pending");
        QTest::newRow("idle") << false;
        QTest::newRow("a value typed") << true;
    }
    void aLostServerComesBackByItself()
    {
        SERVER_ONLY();
        QFETCH(bool, pending);
        PageFixture f;
        runGuarded([&] { f.hours()->moveTo(1); }); // 101
        if (pending)
            runGuarded([&] {
                f.hours()->edit();
                f.hours()->setFieldByName(QStringLiteral("ML"), 66);
            });
        const QByteArray database = f.file.server->name().toUtf8();
        PgPeer admin(PgTestServer::conninfo());
        QVERIFY(admin.exec("ALTER DATABASE " + database + " ALLOW_CONNECTIONS false"));
        QVERIFY(f.other.exec("SELECT pg_terminate_backend(" +
                             QByteArray::number(f.journal.ADOConnection1->server().backendPid()) + ")"));
        QTRY_COMPARE(f.journal.availability->state(), JournalAvailability::State::Lost);
        QVERIFY2(statusText(f).startsWith(QStringLiteral("Нет связи с сервером журнала «%1».")
                                              .arg(f.journal.ADOConnection1->filePath())),
                 qPrintable(statusText(f)));
        QVERIFY(f.other.exec("INSERT INTO vremia (idt, vremia, ml) VALUES (10, '1899-12-30 11:00', 40)"));
        // At least one attempt in the background fails before the server is back.
        QTRY_VERIFY_WITH_TIMEOUT(f.journal.availability->secondsToRetry() >= 2, 5000);
        QVERIFY(admin.exec("ALTER DATABASE " + database + " ALLOW_CONNECTIONS true"));

        QTRY_COMPARE_WITH_TIMEOUT(f.journal.availability->state(), JournalAvailability::State::Open, 10000);
        QCOMPARE(statusText(f), QString());
        if (pending) {
            QCOMPARE(f.hours()->state(), DataSetState::Edit);
            QCOMPARE(f.hours()->fieldByName(QStringLiteral("ML")), QVariant(66));
            runGuarded([&] { f.hours()->cancel(); });
        }
        QTRY_COMPARE(f.hours()->recordCount(), 4);
        QCOMPARE(f.hours()->currentKey(), QVariant(101));
        verifyShown(f, 1, 2, 4, QStringLiteral("220"));
        QCOMPARE(f.dialogs.askedTexts(), QStringList());
    }
};

QTEST_MAIN(TestAvailability)
#include "tst_availability.moc"
