#include "AggregateQuery.h"
#include "ErrorReporting.h"
#include "Journal.h"
#include "JournalConnection.h"
#include "JournalFixture.h"
#include "OpenedJournal.h"
#include "RegionalFormats.h"
#include "ScriptedDialogs.h"
#include "TableDataSet.h"

#include <QSemaphore>
#include <QSignalSpy>
#include <QThread>

#include <thread>
#include <QtTest>

using namespace renkalo;
using namespace renkalo::test;

namespace {


// The sample journal opened as at start-up, which shows no box.
struct Opened : OpenedJournal {
    explicit Opened(const QByteArray &rows = sampleRows) : OpenedJournal(rows)
    {
        QTest::qVerify(dialogs.asked().isEmpty(), "no box at start-up", "", __FILE__, __LINE__);
    }
};

// The save and delete questions: a message box with a question mark, Yes, No and
// Cancel, Yes the default.
void checkQuestionBox(const DialogRequest &box, const QString &caption)
{
    QCOMPARE(box.kind, DialogKind::MessageBox);
    QCOMPARE(box.title, caption);
    QCOMPARE(box.icon, DialogIcon::Question);
    QCOMPARE(box.buttons, (QList<DialogButton>{DialogButton::Yes, DialogButton::No, DialogButton::Cancel}));
    QCOMPARE(box.defaultButton, DialogButton::Yes);
}

// Runs a step as the event loop runs a handler; returns the texts of the boxes.
template <typename F> QStringList guardedStep(ScriptedDialogs &dialogs, F step)
{
    const qsizetype before = dialogs.asked().size();
    runGuarded(step);
    return dialogs.askedTexts().mid(before);
}

} // namespace

class TestJournalDataSets : public QObject {
    Q_OBJECT
private slots:
    void init() { RENKALO_REQUIRE_TEST_SERVER(); }

    void startsOnFirstRows()
    {
        Opened j;
        QCOMPARE(keys(j.patients()), (QList<int>{1, 2}));
        QCOMPARE(keys(j.days()), (QList<int>{10, 11}));
        QCOMPARE(keys(j.hours()), (QList<int>{100, 101, 102}));
        QCOMPARE(j.patients()->state(), DataSetState::Browse);
        QVERIFY(j.patients()->bof() && !j.patients()->eof());
        QCOMPARE(j.hours()->fieldByName("VREMIA").toDouble(), 8.0 / 24);
        QCOMPARE(j.days()->fieldByName("SUT").toDouble(), 45352.0);
    }

    void detailsFollowTheMaster()
    {
        Opened j;
        j.days()->next();
        QCOMPARE(keys(j.hours()), QList<int>{103});
        QCOMPARE(j.journal.ADOQuery2->value().toInt(), 80);
        j.patients()->next();
        QCOMPARE(keys(j.days()), QList<int>{12});
        QVERIFY(j.hours()->isEmpty());
        QVERIFY(!j.journal.ADOQuery2->value().isValid());
        j.patients()->prior();
        QCOMPARE(j.days()->currentRow(), 0); // another selection: its first row
        // The master's step that keeps its row keeps the detail's current row.
        j.days()->next();
        j.patients()->edit();
        j.patients()->cancel();
        QCOMPARE(j.days()->currentKey().toInt(), 11);
        QCOMPARE(keys(j.hours()), QList<int>{103});
        QCOMPARE(j.journal.ADOQuery2->parameter().toInt(), 11);
        QVERIFY(j.patients()->bof() == false);
        j.patients()->prior();
        QVERIFY(j.patients()->bof());
        j.patients()->last();
        QVERIFY(j.patients()->eof());
        j.patients()->moveBy(-5);
        QVERIFY(j.patients()->bof());
        QCOMPARE(j.patients()->currentRow(), 0);
    }

    // A new patient has no ID: the rows with an empty link show, and nothing can be
    // written under it until it is saved.
    void noRowWithoutAnOwner()
    {
        Opened j;
        j.patients()->insert();
        QCOMPARE(keys(j.days()), QList<int>{13});
        QCOMPARE(keys(j.hours()), QList<int>{});
        QVERIFY(!j.days()->canModify());
        QVERIFY_THROWS_EXCEPTION(Error, j.days()->insert());
        QVERIFY_THROWS_EXCEPTION(Error, j.days()->edit());
        QCOMPARE(j.days()->state(), DataSetState::Browse);

        j.patients()->setFieldByName("fio", "Сидоров Сидор");
        j.dialogs.answer(DialogButton::Yes);
        j.patients()->post();
        const int id = j.patients()->currentKey().toInt();
        QVERIFY(id > 2);
        QCOMPARE(j.journal.ADOQuery1->value().toInt(), 3);
        QVERIFY(j.days()->isEmpty() && j.days()->canModify());
        j.days()->append();
        QCOMPARE(j.days()->fieldByName("IDN").toInt(), id);
        QVERIFY(!j.days()->modified()); // the link is the program's own filling
        j.days()->setFieldByName("SUT", 45400.5);
        j.days()->setFieldByName("SUTML", 1200);
        j.dialogs.answer(DialogButton::Yes);
        j.days()->post();
        QCOMPARE(j.other.scalar("SELECT SUT FROM SUT WHERE IDN = " + QByteArray::number(id)).toString(),
                 QStringLiteral("2024-04-18 12:00:00"));
        // Hours under a day not yet saved are refused the same way.
        j.days()->insert();
        QVERIFY(!j.hours()->canModify());
    }

    void settlingAChangedHour_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("saved");
        const QStringList steps{"next hour", "next day", "next patient", "refresh hours", "insert hour",
                                "cell click", "mouse enter", "exit", "post hour", "delete day"};
        for (const QString &step : steps) {
            QTest::addRow("%s, Yes", qPrintable(step)) << step << int(DialogButton::Yes) << true;
            QTest::addRow("%s, No", qPrintable(step)) << step << int(DialogButton::No) << false;
            QTest::addRow("%s, Cancel", qPrintable(step)) << step << int(DialogButton::Cancel) << false;
        }
    }
    void settlingAChangedHour()
    {
        QFETCH(QString, step);
        QFETCH(int, answer);
        QFETCH(bool, saved);
        Opened j;
        j.hours()->next(); // 101
        j.hours()->edit();
        j.hours()->setFieldByName("ML", 99);
        QSignalSpy asked(j.hours(), &TableDataSet::updateRecordRequested);
        j.dialogs.answer(DialogButton(answer));
        if (step == "delete day")
            j.dialogs.answer(DialogButton::No); // the delete question, if it comes
        const QStringList boxes = guardedStep(j.dialogs, [&] {
            if (step == "next hour")
                j.hours()->next();
            else if (step == "next day")
                j.days()->next();
            else if (step == "next patient")
                j.patients()->next();
            else if (step == "refresh hours")
                j.hours()->refresh();
            else if (step == "insert hour")
                j.hours()->insert();
            else if (step == "cell click")
                j.journal.DBGrid1CellClick();
            else if (step == "mouse enter")
                j.journal.cxGrid1MouseEnter();
            else if (step == "exit")
                QCOMPARE(j.journal.settlePendingRows(), saved || DialogButton(answer) == DialogButton::No);
            else if (step == "post hour")
                j.hours()->post();
            else if (step == "delete day")
                j.days()->remove();
        });
        QCOMPARE(boxes.value(0), saveText);
        QVERIFY(asked.size() >= 1);
        QCOMPARE(j.fileMl(101), saved ? 99 : 60);
        if (step == "exit" && DialogButton(answer) == DialogButton::No) {
            // Leaving the program, No gives the row up so that the exit can go on.
            QCOMPARE(boxes.size(), 1);
            QCOMPARE(j.hours()->state(), DataSetState::Browse);
            QCOMPARE(j.hours()->fieldByName("ML").toInt(), 60);
        } else if (saved) {
            QCOMPARE(j.hours()->state(), step == "insert hour" ? DataSetState::Insert : DataSetState::Browse);
        } else {
            // The whole step is abandoned: the row stays pending and current, with
            // the user's value, and nothing was closed or moved.
            QCOMPARE(boxes.size(), 1);
            QCOMPARE(j.hours()->state(), DataSetState::Edit);
            QCOMPARE(j.hours()->currentKey().toInt(), 101);
            QCOMPARE(j.hours()->fieldByName("ML").toInt(), 99);
            QVERIFY(j.days()->active());
            QCOMPARE(j.days()->currentKey().toInt(), 10);
            QCOMPARE(j.patients()->currentKey().toInt(), 1);
        }
    }

    void unchangedPendingRowsGoWithoutQuestion_data()
    {
        QTest::addColumn<QString>("step");
        QTest::newRow("next day") << "next day";
        QTest::newRow("cell click") << "cell click";
        QTest::newRow("mouse enter") << "mouse enter";
        QTest::newRow("delete") << "delete";
    }
    void unchangedPendingRowsGoWithoutQuestion()
    {
        QFETCH(QString, step);
        Opened j;
        j.hours()->insert();
        QCOMPARE(j.hours()->recordCount(), 4);
        QCOMPARE(j.hours()->fieldByName("IDT").toInt(), 10);
        const QStringList boxes = guardedStep(j.dialogs, [&] {
            if (step == "next day")
                j.days()->next();
            else if (step == "cell click")
                j.journal.DBGrid1CellClick();
            else if (step == "mouse enter")
                j.journal.cxGrid1MouseEnter();
            else
                j.hours()->remove();
        });
        QCOMPARE(boxes, QStringList());
        QCOMPARE(j.hours()->state(), DataSetState::Browse);
        QCOMPARE(j.other.scalar("SELECT count(*) FROM VREMIA").toInt(), 5);
    }

    // Before the exit question only what the user changed is saved: unchanged
    // rows stay pending, in case the user stays; a grid's unwritten edit counts.
    void exitSavesOnlyChangedRows()
    {
        Opened j;
        j.days()->edit();
        j.hours()->insert();
        QVERIFY(j.journal.settlePendingRows());
        QCOMPARE(j.dialogs.asked().size(), 0);
        QCOMPARE(j.hours()->state(), DataSetState::Insert);
        QCOMPARE(j.days()->state(), DataSetState::Edit);

        connect(j.hours(), &TableDataSet::updateRecordRequested, this, [&] { j.hours()->setFieldByName("ML", 7); });
        j.dialogs.answer(DialogButton::Yes);
        QVERIFY(j.journal.settlePendingRows());
        QCOMPARE(j.dialogs.askedTexts(), QStringList{saveText});
        QCOMPARE(j.hours()->state(), DataSetState::Browse);
        QCOMPARE(j.days()->state(), DataSetState::Edit);
        QCOMPARE(j.other.scalar("SELECT count(*) FROM VREMIA WHERE IDT = 10 AND ML = 7").toInt(), 1);
    }

    // The explicit save asks even when nothing changed; a refused one leaves the
    // row pending.
    void explicitSaveAlwaysAsks()
    {
        Opened j;
        j.days()->edit();
        j.dialogs.answer(DialogButton::No);
        QCOMPARE(guardedStep(j.dialogs, [&] { j.days()->post(); }), QStringList{saveText});
        QCOMPARE(j.days()->state(), DataSetState::Edit);
        checkQuestionBox(j.dialogs.asked().first(), QStringLiteral("Подтвердите сохранение изменений"));
        j.dialogs.answer(DialogButton::Yes);
        QCOMPARE(guardedStep(j.dialogs, [&] { j.days()->post(); }), QStringList{saveText});
        QCOMPARE(j.days()->state(), DataSetState::Browse);
        // Cancel drops without a question.
        j.days()->edit();
        j.days()->setFieldByName("SUTML", 1);
        j.days()->cancel();
        QCOMPARE(j.days()->fieldByName("SUTML").toInt(), 1500);
        QCOMPARE(j.dialogs.asked().size(), 2);
    }

    void deleting_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("Yes") << int(DialogButton::Yes) << true;
        QTest::newRow("No") << int(DialogButton::No) << false;
        QTest::newRow("Cancel") << int(DialogButton::Cancel) << false;
    }
    void deleting()
    {
        QFETCH(int, answer);
        QFETCH(bool, deleted);
        Opened j;
        j.hours()->next();
        j.hours()->edit();
        j.hours()->setFieldByName("ML", 1); // deleted without being written
        j.dialogs.answer(DialogButton(answer));
        QCOMPARE(guardedStep(j.dialogs, [&] { j.hours()->remove(); }), QStringList{deleteText});
        checkQuestionBox(j.dialogs.asked().first(), QStringLiteral("Подтвердите удаление записи"));
        QCOMPARE(j.other.scalar("SELECT count(*) FROM VREMIA WHERE ID = 101").toInt(), deleted ? 0 : 1);
        if (deleted) {
            QCOMPARE(keys(j.hours()), (QList<int>{100, 102}));
            QCOMPARE(j.hours()->currentKey().toInt(), 102); // the row after it
            QCOMPARE(j.journal.ADOQuery2->value().toInt(), 120);
            j.dialogs.answer(DialogButton::Yes);
            j.hours()->remove(); // the last row: the new last becomes current
            QCOMPARE(j.hours()->currentKey().toInt(), 100);
        } else {
            QCOMPARE(j.hours()->state(), DataSetState::Edit);
            QCOMPARE(j.hours()->currentKey().toInt(), 101);
        }
    }

    void deletingAPatientKeepsTheirDays()
    {
        Opened j;
        j.dialogs.answer(DialogButton::Yes);
        j.patients()->remove();
        QCOMPARE(j.journal.ADOQuery1->value().toInt(), 1);
        QCOMPARE(keys(j.days()), QList<int>{12});
        QCOMPARE(j.other.scalar("SELECT count(*) FROM SUT WHERE IDN = 1").toInt(), 2);
    }

    void savingAnHourUpdatesTheSum()
    {
        Opened j;
        j.hours()->append();
        j.hours()->setFieldByName("VREMIA", 11.0 / 24);
        j.hours()->setFieldByName("ML", 20);
        j.dialogs.answer(DialogButton::Yes);
        j.hours()->post();
        QCOMPARE(j.journal.ADOQuery2->value().toInt(), 200);
        QCOMPARE(j.hours()->recordCount(), 4);
        QVERIFY(j.hours()->currentKey().toInt() > 104);
        QCOMPARE(j.other.scalar("SELECT VREMIA FROM VREMIA WHERE ML = 20").toString(),
                 QStringLiteral("1899-12-30 11:00:00"));
        // Keys are never reused.
        const int key = j.hours()->currentKey().toInt();
        j.dialogs.answer(DialogButton::Yes);
        j.hours()->remove();
        j.hours()->append();
        j.hours()->setFieldByName("ML", 1);
        j.dialogs.answer(DialogButton::Yes);
        j.hours()->post();
        QVERIFY(j.hours()->currentKey().toInt() > key);
    }

    void cellClickReadsDaysAndHoursAfresh()
    {
        Opened j;
        j.days()->next();
        j.other.exec("INSERT INTO SUT (ID, IDN, SUT, SUTML) VALUES (20, 1, '2024-03-03', 1900);"
                     "UPDATE VREMIA SET ML = 55 WHERE ID = 100;");
        QCOMPARE(keys(j.days()), (QList<int>{10, 11})); // not seen before a re-read
        QSignalSpy rows(j.hours(), &TableDataSet::rowsChanged);
        j.journal.DBGrid1CellClick();
        QCOMPARE(keys(j.days()), (QList<int>{10, 11, 20}));
        QCOMPARE(j.days()->currentRow(), 0);
        QCOMPARE(j.hours()->value(0, 3).toInt(), 55);
        QCOMPARE(j.journal.ADOQuery2->value().toInt(), 185);
        QVERIFY(rows.size() >= 1);
    }

    void mouseEnterReadsHoursAfresh()
    {
        Opened j;
        j.hours()->last();
        j.other.exec("INSERT INTO VREMIA (ID, IDT, VREMIA, ML) VALUES (200, 10, '1899-12-30 12:00:00', 1);");
        j.journal.cxGrid1MouseEnter();
        QCOMPARE(keys(j.hours()), (QList<int>{100, 101, 102, 200}));
        QCOMPARE(j.hours()->currentRow(), 0);
        QVERIFY(j.hours()->rowsReadLastTime() > 0);
        // Nothing changed since: the rows held are delivered again, exactly.
        j.journal.cxGrid1MouseEnter();
        QCOMPARE(j.hours()->rowsReadLastTime(), 0);
        QCOMPARE(keys(j.hours()), (QList<int>{100, 101, 102, 200}));
    }

    // The program's own saves and deletes keep the rows held exact, so that a
    // re-read that takes them over shows what the file holds.
    void rowsHeldStayExactAfterOwnWrites()
    {
        Opened j;
        j.hours()->edit();
        j.hours()->setFieldByName("VREMIA", 0.3);
        j.dialogs.answer(DialogButton::Yes);
        j.hours()->post();
        j.hours()->next();
        j.dialogs.answer(DialogButton::Yes);
        j.hours()->remove();
        j.journal.cxGrid1MouseEnter();
        QCOMPARE(j.hours()->rowsReadLastTime(), 0);
        const QList<int> held = keys(j.hours());
        const QVariant time = j.hours()->value(0, 2);
        // A fresh connection reads the same.
        Journal fresh(nullptr, j.file.path);
        fresh.open();
        QCOMPARE(keys(fresh.ADOTable3), held);
        QCOMPARE(fresh.ADOTable3->value(0, 2), time);
    }

    // Another workstation changed or deleted the hour being saved or deleted: the
    // box shows her values beside the stored ones and she chooses; Esc leaves her
    // values pending and the journal as the other left it.
    void collisionsWithAnotherWorkstation_data()
    {
        QTest::addColumn<QByteArray>("meanwhile");
        QTest::addColumn<bool>("deleting");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("title");     // of the box; empty for none
        QTest::addColumn<QString>("journal");   // hour 100 in the journal afterwards, "ID:ML"
        QTest::addColumn<QString>("shown");     // the hours shown, "ID:ML" (the first current)
        QTest::addColumn<int>("sum");
        const QByteArray change = "UPDATE VREMIA SET ML = 77 WHERE ID = 100";
        const QByteArray remove = "DELETE FROM VREMIA WHERE ID = 100";
        const QString changed = QStringLiteral("Запись изменена на другой рабочей станции");
        const QString deleted = QStringLiteral("Запись удалена на другой рабочей станции");
        const auto yes = int(DialogButton::Yes), no = int(DialogButton::No), esc = int(DialogButton::Cancel);
        QTest::newRow("changed; saved, Esc") << change << false << esc << changed << "100:77" << "100:99,101:60,102:70" << 207;
        QTest::newRow("changed; saved, mine") << change << false << yes << changed << "100:99" << "100:99,101:60,102:70" << 229;
        QTest::newRow("changed; saved, stored") << change << false << no << changed << "100:77" << "100:77,101:60,102:70" << 207;
        QTest::newRow("deleted; saved, Esc") << remove << false << esc << deleted << "" << "100:99,101:60,102:70" << 130;
        // Written again as a new row, in the same place on screen.
        QTest::newRow("deleted; saved, mine") << remove << false << yes << deleted << "" << "105:99,101:60,102:70" << 229;
        QTest::newRow("deleted; saved, not") << remove << false << no << deleted << "" << "101:60,102:70" << 130;
        QTest::newRow("changed; deleted anyway") << change << true << yes << changed << "" << "101:60,102:70" << 130;
        QTest::newRow("changed; kept") << change << true << no << changed << "100:77" << "100:77,101:60,102:70" << 207;
        QTest::newRow("changed; delete, Esc") << change << true << esc << changed << "100:77" << "100:99,101:60,102:70" << 207;
        // What she asked for is done already.
        QTest::newRow("deleted; deleted") << remove << true << 0 << QString() << "" << "101:60,102:70" << 130;
    }
    void collisionsWithAnotherWorkstation()
    {
        QFETCH(QByteArray, meanwhile);
        QFETCH(bool, deleting);
        QFETCH(int, answer);
        QFETCH(QString, title);
        QFETCH(QString, journal);
        QFETCH(QString, shown);
        QFETCH(int, sum);
        Opened j;
        j.hours()->edit();
        j.hours()->setFieldByName("ML", 99);
        QVERIFY(j.other.exec(meanwhile));
        j.dialogs.answer(DialogButton::Yes);
        if (!title.isEmpty())
            j.dialogs.answer(DialogButton(answer));
        const QStringList boxes = j.step([&] { deleting ? j.hours()->remove() : j.hours()->post(); });
        QCOMPARE(j.dialogs.unanswered(), 0);
        QCOMPARE(boxes.size(), title.isEmpty() ? 1 : 2);
        QCOMPARE(boxes[0], deleting ? deleteText : saveText);
        if (!title.isEmpty()) {
            const DialogRequest &box = j.dialogs.asked().last();
            QCOMPARE(box.title, title);
            QCOMPARE(box.buttons.first(), DialogButton::Yes);
            QCOMPARE(box.escapeButton, DialogButton::Cancel);
            const QString time = RegionalFormats::timeText(8.0 / 24);
            if (title.contains(u"изменена")) {
                QCOMPARE(box.buttonTexts, deleting ? QStringList({"Удалить", "Оставить", "Отмена"})
                                                   : QStringList({"Сохранить мои", "Взять сохранённые", "Отмена"}));
                QCOMPARE(box.detail, QStringLiteral("Время: на экране %1, в журнале %1\n"
                                                    "Кол. мочи(мл): на экране 99, в журнале 77")
                                         .arg(time));
            } else {
                QCOMPARE(box.buttonTexts, QStringList({"Сохранить мои", "Не сохранять", "Отмена"}));
                QCOMPARE(box.detail, QStringLiteral("Время: %1\nКол. мочи(мл): 99").arg(time));
            }
        }
        QCOMPARE(j.other.scalar("SELECT ID || ':' || ML FROM VREMIA WHERE ID = 100").toString(), journal);
        QStringList rows;
        for (int r = 0; r < j.hours()->recordCount(); ++r)
            rows << j.hours()->value(r, 0).toString() + u':' + j.hours()->value(r, 3).toString();
        QCOMPARE(rows.join(u','), shown);
        QCOMPARE(j.hours()->currentRow(), 0);
        QCOMPARE(j.hours()->editing(), answer == int(DialogButton::Cancel));
        // The sum as the journal holds it, once the row is settled.
        QCOMPARE(j.journal.ADOQuery2->value().toInt(),
                 answer == int(DialogButton::Cancel) ? 180 : sum);
        if (answer != int(DialogButton::Cancel))
            QCOMPARE(j.other.scalar("SELECT SUM(ML) FROM VREMIA WHERE IDT = 10").toInt(), sum);
    }

    // Keeping her values writes them over the version just read: a third change
    // made meanwhile is caught and asked about again.
    void keepingMineIsComparedAgain()
    {
        Opened j;
        j.hours()->edit();
        j.hours()->setFieldByName("ML", 99);
        QVERIFY(j.other.exec("UPDATE VREMIA SET ML = 77 WHERE ID = 100"));
        QStringList details;
        const DialogPresenter scripted = Dialogs::setPresenter([&](const DialogRequest &box) {
            if (box.text == saveText)
                return DialogButton::Yes;
            // A third workstation saves while she reads the first box.
            details << box.detail;
            if (details.size() == 1)
                j.other.exec("UPDATE VREMIA SET ML = 55 WHERE ID = 100");
            return DialogButton::Yes;
        });
        runGuarded([&] { j.hours()->post(); });
        Dialogs::setPresenter(scripted);
        QCOMPARE(details.size(), 2);
        QVERIFY2(details[0].endsWith(u"в журнале 77") && details[1].endsWith(u"в журнале 55"),
                 qPrintable(details.join(u'|')));
        QCOMPARE(j.fileMl(100), 99);
        QVERIFY(!j.hours()->editing());
        QCOMPARE(j.hours()->fieldByName("ML").toInt(), 99);
    }

    // A row gone with what it belonged to, or a patient gone, cannot be written
    // again: the box says so and shows her values; closing it takes the row off.
    void aRowGoneWithItsOwnerIsNotWrittenAgain_data()
    {
        QTest::addColumn<int>("table");
        QTest::addColumn<QByteArray>("meanwhile");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QList<int>>("shown");
        QTest::newRow("patient") << 1 << QByteArray("DELETE FROM fio WHERE ID = 1")
                                 << "Ф.И.О. больного: Сидоров" << QList<int>{2};
        QTest::newRow("hour of a day gone")
            << 3 << QByteArray("DELETE FROM VREMIA WHERE ID = 100; DELETE FROM SUT WHERE ID = 10")
            << "Время: %1\nКол. мочи(мл): 99" << QList<int>{101, 102};
    }
    void aRowGoneWithItsOwnerIsNotWrittenAgain()
    {
        QFETCH(int, table);
        QFETCH(QByteArray, meanwhile);
        QFETCH(QString, detail);
        QFETCH(QList<int>, shown);
        Opened j;
        TableDataSet *rows = table == 1 ? j.patients() : j.hours();
        rows->edit();
        rows->setValue(table == 1 ? 1 : 3, table == 1 ? QVariant("Сидоров") : QVariant(99));
        QVERIFY(j.other.exec(meanwhile));
        j.dialogs.answer({DialogButton::Yes, DialogButton::Ok});
        const QStringList boxes = j.step([&] { rows->post(); });
        QCOMPARE(boxes.size(), 2);
        const DialogRequest &box = j.dialogs.asked().last();
        QCOMPARE(box.title, QStringLiteral("Запись удалена на другой рабочей станции"));
        QCOMPARE(box.buttons, QList<DialogButton>{DialogButton::Ok});
        QCOMPARE(box.buttonTexts, QStringList{"Закрыть"});
        QCOMPARE(box.detail, detail.contains(u"%1") ? detail.arg(RegionalFormats::timeText(8.0 / 24)) : detail);
        QVERIFY(!rows->editing());
        QCOMPARE(keys(rows), shown);
        if (table == 1)
            QCOMPARE(j.journal.ADOQuery1->value().toInt(), 1);
        QCOMPARE(j.other.scalar("SELECT COUNT(*) FROM VREMIA WHERE ML = 99").toInt(), 0);
    }

    // A re-read keeps the rows where the user sees them: a row inserted here stays
    // in its place, another's new row comes where the order of keys puts it, a row
    // gone leaves the others where they were.
    void aReadAgainKeepsTheOrderOnScreen()
    {
        Opened j;
        // An hour inserted before the second one.
        j.hours()->moveTo(1);
        j.dialogs.answer(DialogButton::Yes);
        runGuarded([&] {
            j.hours()->insert();
            j.hours()->setFieldByName("ML", 1);
            j.hours()->post();
        });
        QCOMPARE(keys(j.hours()), (QList<int>{100, 105, 101, 102}));
        QVERIFY(j.other.exec("INSERT INTO VREMIA (ID, IDT, ML) VALUES (107, 10, 2)"));
        QVERIFY(j.other.exec("DELETE FROM VREMIA WHERE ID = 100"));
        j.hours()->refresh();
        QCOMPARE(keys(j.hours()), (QList<int>{105, 101, 102, 107}));
        QCOMPARE(j.hours()->currentKey().toInt(), 105);
        j.hours()->refresh();
        QCOMPARE(keys(j.hours()), (QList<int>{105, 101, 102, 107}));

        // Patients inserted before Петров, then at the top.
        j.patients()->last();
        j.dialogs.answer({DialogButton::Yes, DialogButton::Yes});
        runGuarded([&] {
            j.patients()->insert();
            j.patients()->setFieldByName("fio", "Сидоров");
            j.patients()->post();
            j.patients()->first();
            j.patients()->insert();
            j.patients()->setFieldByName("fio", "Кузнецов");
            j.patients()->post();
        });
        QCOMPARE(keys(j.patients()), (QList<int>{4, 1, 3, 2}));
        QVERIFY(j.other.exec("INSERT INTO fio (ID, fio) VALUES (7, 'Другой')"));
        QVERIFY(j.other.exec("DELETE FROM fio WHERE ID = 1"));
        j.patients()->refresh();
        QCOMPARE(keys(j.patients()), (QList<int>{4, 3, 2, 7}));
        QCOMPARE(j.patients()->currentKey().toInt(), 4);
    }

    // Another program holding the write lock briefly makes a save wait, not fail.
    void aSaveWaitsForAnotherProgramsShortWrite()
    {
        RENKALO_FILE_ONLY();
        Opened j;
        j.hours()->edit();
        j.hours()->setFieldByName("ML", 99);
        QSemaphore locked;
        std::thread writer([&] {
            OtherProgram other(j.file.path);
            other.exec("BEGIN IMMEDIATE; UPDATE fio SET fio = fio WHERE ID = 2;");
            locked.release();
            QThread::msleep(300);
            other.exec("COMMIT");
        });
        locked.acquire();
        j.dialogs.answer(DialogButton::Yes);
        const QStringList boxes = guardedStep(j.dialogs, [&] { j.hours()->post(); });
        writer.join();
        QCOMPARE(boxes, QStringList{saveText});
        QCOMPARE(j.fileMl(100), 99);
    }

    // A reader that never lets go makes the COMMIT fail: rolled back, nothing
    // written, the row still pending; saved once the reader is gone.
    void aFailedCommitIsRolledBack_data()
    {
        QTest::addColumn<bool>("inserting");
        QTest::newRow("changed row") << false;
        QTest::newRow("new row") << true;
    }
    void aFailedCommitIsRolledBack()
    {
        RENKALO_FILE_ONLY();
        QFETCH(bool, inserting);
        Opened j;
        sqlite3 *db = j.journal.ADOConnection1->handle();
        sqlite3_busy_timeout(db, 50);
        inserting ? j.hours()->append() : j.hours()->edit();
        j.hours()->setFieldByName("ML", 99);
        const QVariant before = j.other.scalar("SELECT group_concat(ID || ':' || ML) FROM VREMIA");
        QVERIFY(j.other.exec("BEGIN; SELECT count(*) FROM VREMIA;"));
        sqlite3_stmt *reading = nullptr;
        sqlite3_prepare_v2(j.other.handle(), "SELECT ID FROM VREMIA", -1, &reading, nullptr);
        QCOMPARE(sqlite3_step(reading), SQLITE_ROW); // holds the shared lock
        QSignalSpy sum(j.journal.ADOQuery2, &AggregateQuery::changed);
        j.dialogs.answer(DialogButton::Yes);
        const QStringList boxes = guardedStep(j.dialogs, [&] { j.hours()->post(); });
        sqlite3_finalize(reading);
        QVERIFY(j.other.exec("COMMIT"));
        QCOMPARE(boxes, (QStringList{saveText, QStringLiteral("database is locked.")}));
        QVERIFY(sqlite3_get_autocommit(db));
        QCOMPARE(j.other.scalar("SELECT group_concat(ID || ':' || ML) FROM VREMIA"), before);
        QCOMPARE(j.hours()->state(), inserting ? DataSetState::Insert : DataSetState::Edit);
        QCOMPARE(j.hours()->fieldByName("ML").toInt(), 99);
        QCOMPARE(sum.size(), 0);
        j.dialogs.answer(DialogButton::Yes);
        j.hours()->post();
        QCOMPARE(j.other.scalar("SELECT count(*) FROM VREMIA WHERE ML = 99").toInt(), 1);
        QCOMPARE(j.other.scalar("SELECT count(*) FROM VREMIA").toInt(), inserting ? 6 : 5);
    }

    void valuesAColumnCannotHold_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("text");
                // A whole number too large or too small is one, with the column's range.
        const QString range = QStringLiteral(" для столбца ML: допустимы целые числа от -2147483648 до 2147483647");
        QTest::newRow("beyond 32 bits") << "ML" << QVariant(qint64(5000000000))
                                        << "Число 5000000000 слишком велико" + range;
        QTest::newRow("typed beyond 32 bits") << "ML" << QVariant("3000000000")
                                              << "Число 3000000000 слишком велико" + range;
        QTest::newRow("typed beyond 64 bits") << "ML" << QVariant(" 99999999999999999999 ")
                                              << "Число 99999999999999999999 слишком велико" + range;
        QTest::newRow("typed below 32 bits") << "ML" << QVariant("-3000000000")
                                             << "Число -3000000000 слишком мало" + range;
        QTest::newRow("fraction") << "ML" << QVariant(2.5) << "«2.5» — не целое число, а столбец ML хранит целые числа";
        QTest::newRow("words") << "ML" << QVariant("много") << "«много» — не целое число, а столбец ML хранит целые числа";
        // A long paste is quoted cut, so that the box fits the screen.
        QTest::newRow("a long text") << "ML" << QVariant(QString(100, u'x'))
                                     << "«" + QString(80, u'x') + "…» — не целое число, а столбец ML хранит целые числа";
        QTest::newRow("not a time") << "VREMIA" << QVariant("eight")
                                    << "«eight» — не дата и время, которые хранит столбец VREMIA (годы от 1 до 9999)";
        QTest::newRow("key") << "ID" << QVariant(5) << "Столбец ID не изменяется: ключ записи даёт сам журнал";
    }
    void valuesAColumnCannotHold()
    {
        QFETCH(QString, field);
        QFETCH(QVariant, value);
        QFETCH(QString, text);
        Opened j;
        j.hours()->edit();
        try {
            j.hours()->setFieldByName(field, value);
            QFAIL("accepted");
        } catch (const Error &e) {
            QCOMPARE(e.message(), text);
        }
        QVERIFY(!j.hours()->modified());
        j.hours()->cancel();
        QCOMPARE(j.fileMl(100), 50);
        QCOMPARE(j.dialogs.asked().size(), 0);
    }

    void longNamesAreRefused()
    {
        Opened j;
        j.patients()->edit();
        QVERIFY_THROWS_EXCEPTION(Error, j.patients()->setFieldByName("fio", QString(51, u'я')));
        j.patients()->setFieldByName("fio", QString(50, u'я'));
        j.dialogs.answer(DialogButton::Yes);
        j.patients()->post();
        QCOMPARE(j.other.scalar("SELECT fio FROM fio WHERE ID = 1").toString(), QString(50, u'я'));
    }

    // What a chart relies on: the notice to write unsaved edits comes first, and a
    // walk with the notices suspended neither moves the details nor tells the
    // widgets until it ends.
    void noticesForCharts()
    {
        Opened j;
        QStringList order;
        connect(j.days(), &TableDataSet::updateRecordRequested, this, [&] { order << "write edits"; });
        connect(j.days(), &TableDataSet::stateChanged, this, [&] { order << "state"; });
        connect(j.hours(), &TableDataSet::updateRecordRequested, this, [&] { order << "hours write edits"; });
        j.days()->edit();
        j.days()->setFieldByName("SUTML", 1600);
        j.hours()->edit();
        j.hours()->setFieldByName("ML", 1);
        order.clear();
        j.dialogs.answer({DialogButton::Yes, DialogButton::Yes});
        j.days()->post();
        // The save's own request comes first, before the hours are settled.
        QCOMPARE(order.mid(0, 2), (QStringList{"write edits", "hours write edits"}));
        QVERIFY(order.contains("state"));

        QSignalSpy current(j.days(), &TableDataSet::currentRowChanged);
        QSignalSpy resumed(j.days(), &TableDataSet::controlsResumed);
        j.days()->disableControls();
        for (j.days()->first(); !j.days()->eof(); j.days()->next()) {
        }
        QCOMPARE(keys(j.hours()), (QList<int>{100, 101, 102})); // not followed during the walk
        j.days()->first();
        j.days()->enableControls();
        QCOMPARE(current.size(), 1);
        QCOMPARE(resumed.size(), 1);
        QCOMPARE(keys(j.hours()), (QList<int>{100, 101, 102}));
        QCOMPARE(j.hours()->currentRow(), 0);
    }

    // A detail holds its master's rows only: another program's change to a day's
    // hours shows as soon as the user moves to that day.
    void movingToADayReadsItsHours()
    {
        Opened j;
        j.other.exec("INSERT INTO VREMIA (ID, IDT, VREMIA, ML) VALUES (200, 11, '1899-12-30 09:00:00', 90)");
        j.days()->next();
        QCOMPARE(keys(j.hours()), (QList<int>{103, 200}));
        QCOMPARE(j.journal.ADOQuery2->value().toInt(), 170);
        // Back on the first day, with the file unchanged, nothing is read again.
        j.days()->prior();
        QCOMPARE(keys(j.hours()), (QList<int>{100, 101, 102}));
        j.days()->next();
        QCOMPARE(j.hours()->rowsReadLastTime(), 2);
        // The memory held is that of the rows shown.
        QVERIFY(j.hours()->bytesHeld() < 1024);
    }

    // A patient without days, and days without hours: empty lists that take new rows.
    void aPatientWithoutDays()
    {
        Opened j;
        j.patients()->next();
        j.days()->next();
        QCOMPARE(keys(j.days()), QList<int>{12});
        QVERIFY(j.hours()->isEmpty() && j.hours()->canModify());
        j.patients()->insert();
        j.patients()->setFieldByName("fio", "Новый");
        j.dialogs.answer(DialogButton::Yes);
        j.patients()->post();
        QVERIFY(j.days()->isEmpty() && j.days()->canModify());
        QVERIFY(j.days()->bof() && j.days()->eof());
        // No day: the hours with an empty link show, and take no new row.
        QCOMPARE(keys(j.hours()), QList<int>{104});
        QVERIFY(!j.hours()->canModify());
    }

    // A walk returns to its row with the flags that row had, without settling.
    void bookmarkRestoresRowAndFlags_data()
    {
        QTest::addColumn<int>("moves"); // Next presses before the walk
        QTest::addColumn<bool>("bof");
        QTest::addColumn<bool>("eof");
        QTest::newRow("opened") << 0 << true << false;
        QTest::newRow("middle") << 1 << false << false;
        QTest::newRow("after Next past the end") << 3 << false << true;
    }
    void bookmarkRestoresRowAndFlags()
    {
        QFETCH(int, moves);
        QFETCH(bool, bof);
        QFETCH(bool, eof);
        Opened j;
        for (int i = 0; i < moves; ++i)
            j.hours()->next();
        const int row = j.hours()->currentRow();
        QSignalSpy current(j.hours(), &TableDataSet::currentRowChanged);
        QSignalSpy rows(j.hours(), &TableDataSet::rowsChanged);
        j.hours()->disableControls();
        const Bookmark mark = j.hours()->bookmark();
        for (j.hours()->first(); !j.hours()->eof(); j.hours()->next()) {
        }
        j.hours()->gotoBookmark(mark);
        j.hours()->enableControls();
        QCOMPARE(j.hours()->currentRow(), row);
        QCOMPARE(j.hours()->bof(), bof);
        QCOMPARE(j.hours()->eof(), eof);
        QCOMPARE(current.size(), 1); // told once, and only of the current row
        QCOMPARE(rows.size(), 0);
    }

    // One meaning of empty for every column, and refusals that widgets can take
    // without an exception.
    void emptyCellsAndRefusals_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QVariant>("stored");
        QTest::newRow("empty text into a volume") << "ML" << QVariant(QString()) << true << QVariant();
        QTest::newRow("blank text into a volume") << "ML" << QVariant(QStringLiteral("  ")) << true << QVariant();
        QTest::newRow("empty text into a time") << "VREMIA" << QVariant(QStringLiteral("")) << true << QVariant();
        QTest::newRow("typed volume") << "ML" << QVariant(QStringLiteral(" 75 ")) << true << QVariant(75);
        QTest::newRow("not a whole number") << "ML" << QVariant(QStringLiteral("7,5")) << false << QVariant(50);
        QTest::newRow("unknown column") << "" << QVariant(1) << false << QVariant();
    }
    void emptyCellsAndRefusals()
    {
        QFETCH(QString, field);
        QFETCH(QVariant, value);
        QFETCH(bool, accepted);
        QFETCH(QVariant, stored);
        Opened j;
        j.hours()->edit();
        const int column = field.isEmpty() ? 99 : j.hours()->fieldIndex(field);
        QString error;
        QCOMPARE(j.hours()->trySetValue(column, value, &error), accepted);
        QCOMPARE(error.isEmpty(), accepted);
        QCOMPARE(j.hours()->modified(), accepted);
        QCOMPARE(j.hours()->value(column), stored);
        QVERIFY(!j.hours()->value(-1, 0).isValid() && !j.hours()->value(0, 99).isValid());
        QVERIFY(!j.hours()->value(j.hours()->recordCount(), 0).isValid());

        // An emptied name is null too, not an empty text.
        j.hours()->cancel();
        j.patients()->edit();
        j.patients()->setFieldByName("fio", QString());
        QVERIFY(!j.patients()->fieldByName("fio").isValid());
    }

    // A widget that cannot write what the user typed stops the save with its
    // message; the row stays pending and nothing is asked or written.
    void aWidgetRefusesItsEdits()
    {
        Opened j;
        connect(j.hours(), &TableDataSet::updateRecordRequested, this,
                [&] { j.hours()->refuseUpdate(QStringLiteral("Invalid Date")); });
        j.hours()->edit();
        j.hours()->setFieldByName("ML", 55);
        QCOMPARE(guardedStep(j.dialogs, [&] { j.hours()->post(); }), QStringList{"Invalid Date."});
        QCOMPARE(j.hours()->state(), DataSetState::Edit);
        QCOMPARE(j.fileMl(100), 50);
        QCOMPARE(guardedStep(j.dialogs, [&] { j.hours()->next(); }), QStringList{"Invalid Date."});
        QCOMPARE(j.hours()->currentRow(), 0);
    }

    // A detail under a new master row may be read again, not changed.
    void refreshFollowsTheOpenState()
    {
        Opened j;
        j.patients()->insert();
        QVERIFY(j.days()->canRefresh() && !j.days()->canModify());
        j.days()->refresh();
        j.patients()->cancel();
        j.days()->close();
        // Closed, a Refresh opens the journal again.
        QVERIFY(j.days()->canRefresh());
    }

    void closedDataSetsRefuseOperations()
    {
        Opened j;
        QSignalSpy sum(j.journal.ADOQuery2, &AggregateQuery::changed);
        j.days()->close();
        QVERIFY(!j.hours()->canModify());
        // Closed days leave the hours and the sum empty; the sum keeps its
        // parameter for the next run.
        QVERIFY(j.hours()->isEmpty());
        QCOMPARE(sum.size(), 1);
        QCOMPARE(j.journal.ADOQuery2->parameter().toInt(), 10);
        QVERIFY(!j.journal.ADOQuery2->value().isValid());
        QVERIFY_THROWS_EXCEPTION(Error, j.days()->next());
        j.days()->open();
        QCOMPARE(keys(j.hours()), (QList<int>{100, 101, 102}));
    }
};

QTEST_GUILESS_MAIN(TestJournalDataSets)
#include "tst_journaldatasets.moc"
