/*
 * Checks the main window (TForm1) opened on a PostgreSQL journal named by a connection string: its
 * title, password boxes, read-only roles and a server that never answers. Each test runs in a
 * fresh, empty temporary working folder, so a check that nothing was written there means
 * something. ScriptedDialogs records every box the window asks for and hands back queued answers,
 * so tests compare asked texts instead of showing boxes. The window connects in the background,
 * which is why results are polled with QTRY_ macros rather than read at once.
 */
#include "JournalFixture.h"
#include "PasswordRole.h"
#include "PgTestServer.h"

#include "ErrorReporting.h"
#include "Journal.h"
#include "JournalAvailability.h"
#include "JournalConnection.h"
#include "Opn.h"
#include "ScriptedDialogs.h"
#include "TableDataSet.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace renkalo;
using namespace renkalo::test;

class TestServerWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // No password from the user's own files.
        qputenv("PGPASSFILE", "/nonexistent/pgpass");
        // libpq also takes a password from PGPASSWORD; left set, it could let passwordBox connect
        // without ever asking through the dialog seam.
        qunsetenv("PGPASSWORD");
    }

    void init()
    {
        // A new folder each test; titleNamesTheServerJournal relies on it starting empty.
        m_folder = std::make_unique<QTemporaryDir>();
        m_previous = QDir::currentPath();
        QDir::setCurrent(m_folder->path());
    }
    void cleanup()
    {
        // Leave the folder before deleting it, so the process is not left inside a removed
        // directory for the next test.
        QDir::setCurrent(m_previous);
        m_folder.reset();
    }

    // The title names the server's journal, never its password; nothing is made
    // in the working folder (no backups, no lock file, no Jet conversion).
    void titleNamesTheServerJournal()
    {
        PgTestDatabase db;
        RENKALO_REQUIRE_PG_DATABASE(db);
        PgPeer maker(db.conninfo());
        QVERIFY(maker.exec(PgSchema::createStatements() + sampleRows));
        // The name carries a password on purpose: the title must be built from it yet never show
        // it.
        const QString name = db.conninfo() + QStringLiteral(" password=SeCrEt");
        ScriptedDialogs dialogs;
        TForm1 window(name);
        // Polls because the connection is made in the background after the window is built.
        QTRY_VERIFY(window.journal->ADOTable1->active());
        QCOMPARE(dialogs.askedTexts(), QStringList());
        // Two rows, as inserted by sampleRows at setup.
        QCOMPARE(window.journal->ADOTable1->recordCount(), 2);
        QCOMPARE(window.windowTitle(),
                 QStringLiteral("Острая Почечная Недостаточность — ") + PgDatabase::displayName(name));
        QVERIFY(!window.windowTitle().contains(QLatin1String("SeCrEt")));
        // A server journal gets no automatic backups object.
        QVERIFY(!window.backups);
        QCOMPARE(QDir(m_folder->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
        // The folder is checked again after closing, since work done at exit must not leave files
        // either.
        window.close();
        QCOMPARE(QDir(m_folder->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
    }

    // A name libpq cannot read: neither the title nor the box shows its password.
    void anUnreadableNameShowsNoPassword()
    {
        ScriptedDialogs dialogs;
        // The IPv6 bracket is never closed, so libpq cannot parse the name; the password in it
        // must still come out masked as ***.
        TForm1 window(QStringLiteral("postgresql://u:SeCrEt@[::1/x"));
        // Waits for the error box reporting the unreadable name.
        QTRY_VERIFY(!dialogs.asked().isEmpty());
        // Title and every asked text are joined so a single check covers both places the name can
        // appear.
        const QString shown = window.windowTitle() + dialogs.askedTexts().join(u'\n');
        QVERIFY2(shown.contains(QLatin1String("postgresql://u:***@[::1/x")) && !shown.contains(QLatin1String("SeCrEt")),
                 qPrintable(shown));
        window.close();
    }

    // A role granted SELECT only opens the journal for reading, and the title
    // says so after the journal's name.
    void readOnlyRoleInTheTitle()
    {
        PgTestDatabase db;
        RENKALO_REQUIRE_PG_DATABASE(db);
        PgPeer admin(db.conninfo());
        // The process id makes the role name unique, because roles are shared by the whole
        // PostgreSQL cluster and parallel runs would otherwise collide.
        const QByteArray role = "reader_" + QByteArray::number(QCoreApplication::applicationPid());
        // Dropping first clears a role left by an earlier, interrupted run.
        QVERIFY(admin.exec(PgSchema::createStatements() + sampleRows + "DROP ROLE IF EXISTS " + role +
                           "; CREATE ROLE " + role + " LOGIN; GRANT SELECT ON fio, sut, vremia TO " + role));
        // Runs even when a QVERIFY returns early; DROP OWNED BY comes first because PostgreSQL
        // will not drop a role that still holds grants.
        const auto dropRole = qScopeGuard([&] { admin.exec("DROP OWNED BY " + role + "; DROP ROLE " + role); });
        const QString name = db.conninfo() + QStringLiteral(" user=") + QString::fromLatin1(role);
        ScriptedDialogs dialogs;
        {
            // The window lives in its own block so it and its connection are destroyed before the
            // scope guard drops the role.
            TForm1 window(name);
            // The server is connected to in the background.
            QTRY_COMPARE(window.journal->ADOTable1->recordCount(), 2);
            QCOMPARE(dialogs.askedTexts(), QStringList());
            // Read-only is taken from the role's privileges, not from the name.
            QVERIFY(window.journal->ADOConnection1->readOnly());
            QCOMPARE(window.windowTitle(), QStringLiteral("Острая Почечная Недостаточность — ") +
                                               PgDatabase::displayName(name) + QStringLiteral(" — только чтение"));
        }
    }

    // A password the server asks for: the box comes through the dialog seam; a
    // wrong one is told in Russian, Cancel gives up with its own message, and the
    // right one is kept for the run: a reconnection asks nothing.
    void passwordBox()
    {
        PgTestDatabase db;
        RENKALO_REQUIRE_PG_DATABASE(db);
        PgPeer admin(db.conninfo());
        QVERIFY(admin.exec(PgSchema::createStatements() + sampleRows));
        PasswordRole role(db.name(), admin);
        QVERIFY(role.ok());
        const QString name = db.conninfo() + QStringLiteral(" user=") + role.name();
        // Waits until asksForPassword reports that this name needs a password, so the boxes
        // expected below are sure to come.
        QTRY_VERIFY(asksForPassword(name));
        const QString journal = PgDatabase::displayName(name);
        // The exact request the password box must make: kind, title, text, icon, buttons and the
        // two DialogButton values that follow.
        const DialogRequest box{DialogKind::PasswordBox,
                                QStringLiteral("Пароль журнала"),
                                QStringLiteral("Сервер журнала «%1» просит пароль пользователя «%2».\nПароль:")
                                    .arg(journal, role.name()),
                                DialogIcon::Question,
                                {DialogButton::Ok, DialogButton::Cancel},
                                DialogButton::Ok,
                                DialogButton::Cancel};

        ScriptedDialogs dialogs;
        // Only one answer is queued: the wrong password for the box.
        dialogs.answer(DialogButton::Ok, QStringLiteral("wrong"));
        TForm1 window(name);
        // Two requests: the password box, then the refusal message.
        QTRY_COMPARE(dialogs.asked().size(), 2);
        DialogRequest asked = dialogs.asked()[0];
        QVERIFY(asked.reply);
        // The reply pointer differs on every request and can never equal the expected one, so it
        // is cleared before the whole request is compared.
        asked.reply = nullptr;
        QCOMPARE(asked, box);
        QVERIFY(dialogs.asked()[1].text.startsWith(
            QStringLiteral("Сервер журнала «%1» не принял имя пользователя или пароль.").arg(journal)));
        QVERIFY(!window.journal->ADOTable1->active());

        dialogs.clear();
        dialogs.answer(DialogButton::Cancel);
        // Reopening asks again; Cancel yields the refusal text, which is then pinned word for
        // word.
        window.journal->reopen();
        QCOMPARE(dialogs.asked().size(), 2);
        QCOMPARE(dialogs.asked()[0].kind, DialogKind::PasswordBox);
        QCOMPARE(dialogs.asked()[1].text, JournalConnection::passwordRefusedText(journal));
        QCOMPARE(dialogs.asked()[1].text,
                 QStringLiteral("Пароль не введён: журнал «%1» не открыт. Чтобы открыть его, вернитесь на "
                                "вкладку журнала или нажмите «Обновить».")
                     .arg(journal));

        dialogs.clear();
        // This password is accepted, so the password box is the only request.
        dialogs.answer(DialogButton::Ok, QStringLiteral("x"));
        window.journal->reopen();
        QCOMPARE(dialogs.asked().size(), 1);
        QVERIFY(window.journal->ADOTable1->active());
        QCOMPARE(window.journal->ADOTable1->recordCount(), 2);

        // Connected again (as after a lost connection): the password is not asked.
        dialogs.clear();
        // Closing both the connection and the table mimics a lost connection; the reopen must
        // reuse the password kept for the run.
        window.journal->ADOConnection1->close();
        window.journal->ADOTable1->close();
        window.journal->reopen();
        QCOMPARE(dialogs.askedTexts(), QStringList());
        QVERIFY(window.journal->ADOTable1->active());
        window.close();
    }

    // A server that takes the connection and never answers: the window is built
    // and shown at once, the journal tab saying that it connects; after the
    // connect timeout the failure is told and the program tries again later.
    void aServerThatNeverAnswers()
    {
        // A socket that listens but never accepts: the kernel completes the TCP handshake through
        // the backlog, so libpq connects and then waits for a reply until connect_timeout fires.
        const int listening = ::socket(AF_INET, SOCK_STREAM, 0);
        QVERIFY(listening >= 0);
        // Port zero lets the kernel pick a free port, which getsockname reads back.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        QVERIFY(::bind(listening, reinterpret_cast<sockaddr *>(&address), length) == 0);
        QVERIFY(::listen(listening, 4) == 0);
        QVERIFY(::getsockname(listening, reinterpret_cast<sockaddr *>(&address), &length) == 0);
        const QString name =
            QStringLiteral("host=127.0.0.1 port=%1 dbname=ward connect_timeout=2").arg(ntohs(address.sin_port));
        const QString journal = PgDatabase::displayName(name);

        ScriptedDialogs dialogs;
        {
            TForm1 window(name);
            window.show();
            const auto *status = window.findChild<QLabel *>(QStringLiteral("JournalStatus"));
            QVERIFY(status);
            // The status is already shown right after construction, long before the timeout, which
            // proves building the window does not block on the server.
            QCOMPARE(status->text(), QStringLiteral("Подключение к серверу журнала «%1»…").arg(journal));
            QCOMPARE(dialogs.askedTexts(), QStringList());

            // 10000 ms leaves room for the 2-second timeout plus the background thread and the
            // event loop.
            QTRY_COMPARE_WITH_TIMEOUT(dialogs.asked().size(), 1, 10000);
            QCOMPARE(dialogs.askedTexts()[0],
                     standardErrorText(QStringLiteral("Не удалось подключиться к серверу журнала «%1».\n"
                                                      "Сообщение PostgreSQL: timeout expired")
                                           .arg(journal)));
            // After the timeout the journal counts as lost and the table stays closed.
            QCOMPARE(window.journal->availability->state(), JournalAvailability::State::Lost);
            QVERIFY(status->text().startsWith(QStringLiteral("Нет связи с сервером журнала «%1».").arg(journal)));
            QVERIFY(!window.journal->ADOTable1->active());
        }
        ::close(listening);
    }

private:
    // Held by pointer so cleanup can reset it, deleting the folder after each test.
    std::unique_ptr<QTemporaryDir> m_folder;
    QString m_previous;
};

QTEST_MAIN(TestServerWindow)
#include "tst_serverwindow.moc"
