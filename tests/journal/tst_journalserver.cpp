// The journal on a PostgreSQL server, where it differs from a file: two
// workstations on one journal, a lost connection and a restarted server, a role
// that may only read, the server's lock waits, the audit of every change.

#include "AggregateQuery.h"
#include "ErrorReporting.h"
#include "Journal.h"
#include "JournalConnection.h"
#include "JournalFixture.h"
#include "OpenedJournal.h"
#include "ScriptedDialogs.h"
#include "TableDataSet.h"

#include <QProcess>
#include <QSemaphore>
#include <QThread>
#include <QtTest>

#include <thread>

using namespace renkalo;
using namespace renkalo::test;

namespace {

const QString lostText = QStringLiteral("Связь с сервером журнала «%1» потеряна. Несохранённые значения остались на "
                                        "экране; программа подключится снова сама или при следующем действии.");

template <typename F> QStringList guardedStep(ScriptedDialogs &dialogs, F step)
{
    const qsizetype before = dialogs.asked().size();
    runGuarded(step);
    return dialogs.askedTexts().mid(before);
}

// A second workstation: the program's own data sets on a connection of their own.
struct Workstation {
    Journal journal;
    explicit Workstation(const QString &name) : journal(nullptr, name) { journal.open(); }
    TableDataSet *days() const { return journal.ADOTable2; }
    TableDataSet *hours() const { return journal.ADOTable3; }
};

// Ends the program's connections to the database, as a server going away does.
void dropProgramConnections(OtherProgram &peer)
{
    QVERIFY(peer.exec("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                      "WHERE application_name = 'renkalo' AND datname = current_database()"));
    // The server needs a moment to end them.
    QTRY_COMPARE(peer.scalar("SELECT count(*) FROM pg_stat_activity WHERE application_name = 'renkalo' "
                             "AND datname = current_database()")
                     .toInt(),
                 0);
}

// A server of the test's own, which it may restart without disturbing the others.
class OwnServer {
public:
    OwnServer()
        : m_dir(QStringLiteral("/tmp/renkalo-rs-%1").arg(QCoreApplication::applicationPid()))
    {
        m_ok = script(QStringLiteral("start"));
    }
    ~OwnServer() { script(QStringLiteral("stop")); }
    bool isRunning() const { return m_ok; }
    bool restart() { return script(QStringLiteral("restart")); }
    QString conninfo() const { return QStringLiteral("host=%1 port=5432 user=postgres dbname=postgres").arg(m_dir); }

private:
    bool script(const QString &command)
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(QStringLiteral(RENKALO_SOURCE_DIR "/scripts/pg-test-server"), {command, m_dir});
        return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }
    QString m_dir;
    bool m_ok = false;
};

} // namespace

class TestJournalServer : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        // Every test here is about the server.
        qputenv("RENKALO_TEST_ENGINE", "postgresql");
        RENKALO_REQUIRE_TEST_SERVER();
    }

    // Two workstations on one journal: the second one's change of a row the first
    // changed or deleted meanwhile asks the second user, her values beside what the
    // first one stored; Esc leaves her values pending and the first one's kept.
    void twoWorkstationsCollide_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QString>("after"); // the day's hours on the server, "ML,..."
        const QString changed = QStringLiteral("Пока вы правили эту запись, другая рабочая станция сохранила в ней "
                                               "другие значения. Какие оставить?");
        const QString deleted = QStringLiteral("Пока вы правили эту запись, другая рабочая станция удалила её. "
                                               "Сохранить ваши значения как новую запись?");
        const auto yes = int(DialogButton::Yes), no = int(DialogButton::No), esc = int(DialogButton::Cancel);
        QTest::newRow("both change an hour, Esc") << "change hour" << "change hour" << esc << changed << "11,60,70";
        QTest::newRow("both change an hour, mine") << "change hour" << "change hour" << yes << changed << "22,60,70";
        QTest::newRow("both change an hour, stored") << "change hour" << "change hour" << no << changed << "11,60,70";
        QTest::newRow("an hour deleted, then changed, Esc") << "delete hour" << "change hour" << esc << deleted << "60,70";
        QTest::newRow("an hour deleted, then changed, mine")
            << "delete hour" << "change hour" << yes << deleted << "60,70,22";
        QTest::newRow("an hour changed, then deleted, Esc")
            << "change hour" << "delete hour" << esc
            << QStringLiteral("Пока запись была у вас на экране, другая рабочая станция сохранила в ней другие "
                              "значения. Удалить её всё равно?")
            << "11,60,70";
        QTest::newRow("a day deleted under a new hour")
            << "delete day" << "new hour" << esc
            << QStringLiteral("День, к которому относится эта запись, удалён другой программой. Запись не сохранена.")
            << "";
    }
    void twoWorkstationsCollide()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(int, answer);
        QFETCH(QString, refusal);
        QFETCH(QString, after);
        OpenedJournal a;
        Workstation b(a.file.path);
        const auto act = [&](Journal &journal, const QString &what) {
            TableDataSet *days = journal.ADOTable2;
            TableDataSet *hours = journal.ADOTable3;
            if (what == u"change hour") {
                hours->edit();
                hours->setFieldByName("ML", &journal == &a.journal ? 11 : 22);
                a.dialogs.answer(DialogButton::Yes);
                return guardedStep(a.dialogs, [&] { hours->post(); });
            }
            if (what == u"delete hour") {
                a.dialogs.answer(DialogButton::Yes);
                return guardedStep(a.dialogs, [&] { hours->remove(); });
            }
            // The day with its hours, as another program may do.
            a.dialogs.answer(DialogButton::Yes);
            return guardedStep(a.dialogs, [&] {
                days->remove();
            });
        };
        // The second workstation reads its rows first, then the first one acts.
        QCOMPARE(b.hours()->recordCount(), 3);
        if (second == u"new hour") {
            b.hours()->append();
            b.hours()->setFieldByName("ML", 33);
        } else if (second == u"change hour") {
            b.hours()->edit();
            b.hours()->setFieldByName("ML", 22);
        }
        QCOMPARE(act(a.journal, first).size(), 1);
        const QString afterFirst =
            a.other.scalar("SELECT group_concat(id || ':' || ml ORDER BY id) FROM vremia").toString();
        a.dialogs.answer({DialogButton::Yes, DialogButton(answer)});
        const QStringList boxes =
            guardedStep(a.dialogs, [&] { second == u"delete hour" ? b.hours()->remove() : b.hours()->post(); });
        QCOMPARE(boxes.size(), 2);
        QCOMPARE(boxes[1], refusal);
        if (answer == int(DialogButton::Cancel)) {
            QCOMPARE(a.other.scalar("SELECT group_concat(id || ':' || ml ORDER BY id) FROM vremia").toString(),
                     afterFirst);
            if (second != u"delete hour") {
                QVERIFY(b.hours()->editing());
                QCOMPARE(b.hours()->fieldByName("ML").toInt(), second == u"new hour" ? 33 : 22);
            }
            return;
        }
        QCOMPARE(a.other.scalar("SELECT group_concat(ml::text ORDER BY id) FROM vremia WHERE idt = 10").toString(),
                 after);
        // The second workstation shows what the journal holds, its row where it was.
        QVERIFY(!b.hours()->editing());
        QCOMPARE(b.hours()->currentRow(), 0);
        QCOMPARE(b.hours()->fieldByName("ML").toInt(), answer == int(DialogButton::No) ? 11 : 22);
    }

    // A lost connection is told once, in Russian; the values stay pending, and the
    // next save connects again and writes the row once.
    void aLostConnectionKeepsTheValues_data()
    {
        QTest::addColumn<bool>("inserting");
        QTest::newRow("changed hour") << false;
        QTest::newRow("new hour") << true;
    }
    void aLostConnectionKeepsTheValues()
    {
        QFETCH(bool, inserting);
        OpenedJournal j;
        inserting ? j.hours()->append() : j.hours()->edit();
        j.hours()->setFieldByName("ML", 99);
        dropProgramConnections(j.other);
        j.dialogs.answer(DialogButton::Yes);
        const QStringList boxes = guardedStep(j.dialogs, [&] { j.hours()->post(); });
        QCOMPARE(boxes.size(), 2);
        QVERIFY2(boxes[1].startsWith(lostText.arg(j.journal.ADOConnection1->filePath())), qPrintable(boxes[1]));
        QVERIFY(boxes[1].contains(u"Сообщение PostgreSQL: "));
        QVERIFY(j.hours()->editing());
        QCOMPARE(j.hours()->fieldByName("ML").toInt(), 99);
        QCOMPARE(j.other.scalar("SELECT count(*) FROM vremia WHERE ml = 99").toInt(), 0);
        j.dialogs.answer(DialogButton::Yes);
        QCOMPARE(guardedStep(j.dialogs, [&] { j.hours()->post(); }).size(), 1);
        QVERIFY(!j.hours()->editing());
        QCOMPARE(j.other.scalar("SELECT count(*) FROM vremia WHERE ml = 99").toInt(), 1);
        QCOMPARE(j.other.scalar("SELECT count(*) FROM vremia").toInt(), inserting ? 6 : 5);
    }

    // The connection lost while the COMMIT was under way: the next save learns
    // whether it was kept and never writes the row twice.
    void aCommitCutOffIsNotWrittenTwice_data()
    {
        QTest::addColumn<QString>("write");
        // Whether another program deletes the row before the retry, as a kept
        // delete leaves it.
        QTest::addColumn<bool>("goneMeanwhile");
        QTest::newRow("new hour") << "INSERT" << false;
        QTest::newRow("changed hour") << "UPDATE" << false;
        QTest::newRow("deleted hour") << "DELETE" << false;
        QTest::newRow("deleted hour, gone meanwhile") << "DELETE" << true;
    }
    void aCommitCutOffIsNotWrittenTwice()
    {
        QFETCH(QString, write);
        QFETCH(bool, goneMeanwhile);
        OpenedJournal j;
        // A constraint trigger deferred to the COMMIT ends the connection there, the
        // first time only (a sequence counts outside the transaction).
        QVERIFY(j.other.exec(
            "CREATE SEQUENCE cut_once;\n"
            "CREATE FUNCTION cut_commit() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN\n"
            "  IF nextval('cut_once') = 1 THEN PERFORM pg_terminate_backend(pg_backend_pid()); END IF;\n"
            "  RETURN NULL; END $$;\n"
            "CREATE CONSTRAINT TRIGGER cut AFTER " + write.toLatin1() + " ON vremia DEFERRABLE INITIALLY DEFERRED\n"
            "  FOR EACH ROW EXECUTE FUNCTION cut_commit();"));
        const auto act = [&] {
            j.dialogs.answer(DialogButton::Yes);
            return guardedStep(j.dialogs, [&] { write == u"DELETE" ? j.hours()->remove() : j.hours()->post(); });
        };
        if (write == u"INSERT")
            j.hours()->append();
        if (write == u"UPDATE")
            j.hours()->edit();
        if (write != u"DELETE")
            j.hours()->setFieldByName("ML", 99);
        const QStringList boxes = act();
        QCOMPARE(boxes.size(), 2);
        QVERIFY2(boxes[1].startsWith(lostText.arg(j.journal.ADOConnection1->filePath())), qPrintable(boxes[1]));
        QCOMPARE(j.hours()->recordCount(), 3 + (write == u"INSERT"));
        if (goneMeanwhile)
            QVERIFY(j.other.exec("DELETE FROM vremia WHERE id = 100"));
        // The retry: the question alone, the row written once or gone.
        QCOMPARE(act().size(), 1);
        QVERIFY(!j.hours()->editing());
        // The volumes of the day's hours in the order of their keys (the new
        // row's key is the sequence's, which the cut-off attempt used up).
        const QString rows =
            j.other.scalar("SELECT group_concat(ml::text ORDER BY id) FROM vremia WHERE idt = 10").toString();
        if (write == u"INSERT")
            QCOMPARE(rows, QStringLiteral("50,60,70,99"));
        else if (write == u"UPDATE")
            QCOMPARE(rows, QStringLiteral("99,60,70"));
        else
            QCOMPARE(rows, QStringLiteral("60,70"));
        QCOMPARE(j.hours()->recordCount(), rows.count(u',') + 1);
    }

    // The server restarted in the middle of a gesture: the same as a lost
    // connection, and the journal goes on after it.
    void aRestartedServer()
    {
        OwnServer server;
        QVERIFY(server.isRunning());
        OtherProgram admin(server.conninfo());
        QVERIFY(admin.exec("CREATE DATABASE ward"));
        const QString name = server.conninfo().replace(QStringLiteral("dbname=postgres"), QStringLiteral("dbname=ward"));
        {
            OtherProgram maker(name);
            QVERIFY(maker.exec("BEGIN;\n" + PgSchema::createStatements() + sampleRows + serverKeysAfterRows + "COMMIT;"));
        }
        ScriptedDialogs dialogs;
        Journal journal(nullptr, name);
        journal.open();
        QCOMPARE(journal.ADOTable3->recordCount(), 3);
        journal.ADOTable3->edit();
        journal.ADOTable3->setFieldByName("ML", 99);
        QVERIFY(server.restart());
        dialogs.answer(DialogButton::Yes);
        const QStringList boxes = guardedStep(dialogs, [&] { journal.ADOTable3->post(); });
        QCOMPARE(boxes.size(), 2);
        QVERIFY2(boxes[1].startsWith(lostText.arg(journal.ADOConnection1->filePath())), qPrintable(boxes[1]));
        dialogs.answer(DialogButton::Yes);
        QCOMPARE(guardedStep(dialogs, [&] { journal.ADOTable3->post(); }).size(), 1);
        OtherProgram reader(name);
        QCOMPARE(reader.scalar("SELECT ml FROM vremia WHERE id = 100").toInt(), 99);
        // Browsing after it reads afresh.
        QCOMPARE(guardedStep(dialogs, [&] { journal.ADOTable1->next(); }).size(), 0);
        QCOMPARE(journal.ADOTable2->recordCount(), 1);
    }

    // A role granted SELECT only opens the journal for reading, as a read-only
    // file does.
    void aReadOnlyRole()
    {
        OpenedJournal j;
        const QByteArray role = "reader_" + QByteArray::number(QCoreApplication::applicationPid());
        QVERIFY(j.other.exec("DROP ROLE IF EXISTS " + role + "; CREATE ROLE " + role + " LOGIN;"
                             "GRANT SELECT ON fio, sut, vremia TO " + role));
        {
            ScriptedDialogs dialogs;
            Journal journal(nullptr, j.file.path + QStringLiteral(" user=") + QString::fromLatin1(role));
            journal.open();
            QCOMPARE(dialogs.asked().size(), 0);
            QVERIFY(journal.ADOConnection1->readOnly());
            const QString reason =
                QStringLiteral("Журнал открыт только для чтения: у пользователя «%1» нет права изменять записи "
                               "журнала «%2».")
                    .arg(QString::fromLatin1(role), journal.ADOConnection1->filePath());
            QCOMPARE(journal.ADOConnection1->readOnlyReason(), reason);
            QCOMPARE(journal.ADOTable3->recordCount(), 3);
            QVERIFY_THROWS_EXCEPTION(Error, journal.ADOTable3->edit());
        }
        QVERIFY(j.other.exec("DROP OWNED BY " + role + "; DROP ROLE " + role));
    }

    // Another workstation's lock: a short one is waited out, a long one ends the
    // wait after the busy timeout with the file's words, the values pending.
    void lockWaits()
    {
        OpenedJournal j;
        j.journal.ADOConnection1->setBusyTimeout(400);
        j.journal.ADOConnection1->close();
        j.journal.ADOConnection1->open();
        j.hours()->edit();
        j.hours()->setFieldByName("ML", 99);
        QVERIFY(j.other.exec("BEGIN; SELECT * FROM vremia WHERE id = 100 FOR UPDATE"));
        j.dialogs.answer(DialogButton::Yes);
        QElapsedTimer waited;
        waited.start();
        const QStringList boxes = guardedStep(j.dialogs, [&] { j.hours()->post(); });
        QVERIFY(waited.elapsed() >= 350);
        QCOMPARE(boxes.size(), 2);
        QVERIFY2(boxes[1].startsWith(QStringLiteral("Журнал «%1» занят").arg(j.journal.ADOConnection1->filePath())),
                 qPrintable(boxes[1]));
        QVERIFY(j.hours()->editing());
        QVERIFY(j.other.exec("COMMIT"));

        QSemaphore locked;
        std::thread holder([&] {
            OtherProgram other(j.file.path);
            other.exec("BEGIN; SELECT * FROM vremia WHERE id = 100 FOR UPDATE");
            locked.release();
            QThread::msleep(150);
            other.exec("COMMIT");
        });
        locked.acquire();
        j.dialogs.answer(DialogButton::Yes);
        const QStringList waitedOut = guardedStep(j.dialogs, [&] { j.hours()->post(); });
        holder.join();
        QCOMPARE(waitedOut.size(), 1);
        QCOMPARE(j.fileMl(100), 99);
    }

    // Every insert, change and delete is in the audit with its user and values;
    // the program's user cannot change the audit.
    void theAuditRecordsEveryChange()
    {
        OpenedJournal j;
        QVERIFY(j.other.exec("DELETE FROM renkalo_audit"));
        j.hours()->edit();
        j.hours()->setFieldByName("ML", 99);
        j.dialogs.answer(DialogButton::Yes);
        j.hours()->post();
        j.hours()->append();
        j.hours()->setFieldByName("ML", 5);
        j.dialogs.answer(DialogButton::Yes);
        j.hours()->post();
        j.dialogs.answer(DialogButton::Yes);
        j.hours()->remove();
        QCOMPARE(j.other.scalar("SELECT string_agg(table_name || ' ' || row_id || ' ' || action || ' ' || db_user || "
                                "' ' || patient || ' ' || coalesce(old_values->>'ml', '-') || ' ' || "
                                "coalesce(new_values->>'ml', '-'), ', ' ORDER BY id) FROM renkalo_audit")
                     .toString(),
                 QStringLiteral("vremia 100 UPDATE postgres 1 50 99, vremia 105 INSERT postgres 1 - 5, "
                                "vremia 105 DELETE postgres 1 5 -"));
        const QByteArray role = "nurse_" + QByteArray::number(QCoreApplication::applicationPid());
        QVERIFY(j.other.exec("DROP ROLE IF EXISTS " + role + "; CREATE ROLE " + role + " LOGIN;"
                             "GRANT SELECT, INSERT, UPDATE, DELETE ON fio, sut, vremia TO " + role + ";"
                             "GRANT USAGE ON ALL SEQUENCES IN SCHEMA public TO " + role));
        {
            OtherProgram nurse(j.file.path + QStringLiteral(" user=") + QString::fromLatin1(role));
            QVERIFY(nurse.exec("UPDATE vremia SET ml = 7 WHERE id = 101"));
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("permission denied"));
            QVERIFY(!nurse.exec("DELETE FROM renkalo_audit"));
        }
        QCOMPARE(j.other.scalar("SELECT db_user FROM renkalo_audit WHERE row_id = 101").toString(),
                 QString::fromLatin1(role));
        QVERIFY(j.other.exec("DROP OWNED BY " + role + "; DROP ROLE " + role));
    }

    // A user's own temporary tables, which a session searches before any other,
    // stand in neither for the audit nor for the days it looks a patient up in.
    void theAuditCannotBeDodgedWithTemporaryTables()
    {
        OpenedJournal j;
        QVERIFY(j.other.exec("DELETE FROM renkalo_audit"));
        const QByteArray role = "dodger_" + QByteArray::number(QCoreApplication::applicationPid());
        QVERIFY(j.other.exec("DROP ROLE IF EXISTS " + role + "; CREATE ROLE " + role + " LOGIN;"
                             "GRANT SELECT, INSERT, UPDATE, DELETE ON fio, sut, vremia TO " + role + ";"
                             "GRANT USAGE ON ALL SEQUENCES IN SCHEMA public TO " + role));
        {
            OtherProgram nurse(j.file.path + QStringLiteral(" user=") + QString::fromLatin1(role));
            QVERIFY(nurse.exec("CREATE TEMP TABLE renkalo_audit (id bigint, at timestamptz, db_user text, "
                               "table_name text, row_id integer, action text, old_values jsonb, new_values jsonb, "
                               "patient integer);"
                               "GRANT ALL ON pg_temp.renkalo_audit TO PUBLIC;"
                               "CREATE TEMP TABLE sut (id integer, idn integer);"
                               "INSERT INTO pg_temp.sut VALUES (10, 999);"
                               "GRANT ALL ON pg_temp.sut TO PUBLIC;"
                               "UPDATE public.vremia SET ml = 7 WHERE id = 101;"
                               "DELETE FROM public.vremia WHERE id = 102;"
                               "INSERT INTO public.fio (fio) VALUES ('Сидоров');"));
            QCOMPARE(nurse.scalar("SELECT count(*) FROM pg_temp.renkalo_audit").toInt(), 0);
        }
        QCOMPARE(j.other.scalar("SELECT string_agg(table_name || ' ' || action || ' ' || patient, ', ' ORDER BY id) "
                                "FROM renkalo_audit")
                     .toString(),
                 QStringLiteral("vremia UPDATE 1, vremia DELETE 1, fio INSERT 3"));
        QVERIFY(j.other.exec("DROP OWNED BY " + role + "; DROP ROLE " + role));
    }
};

QTEST_MAIN(TestJournalServer)
#include "tst_journalserver.moc"
