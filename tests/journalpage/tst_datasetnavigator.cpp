/*
 * Checks that DataSetNavigator keeps each RecordNavigator's buttons in step with its table's
 * state, and that clicks move, edit, post, cancel, delete and refresh rows. Bound builds a journal
 * file from sample rows, opens a Journal on it plus a second handle on the same file, and queues
 * scripted answers to dialogs. It also shows three navigators in one window, one for each data
 * source. Each test first puts a table into some state, then either compares the sorted set of
 * enabled buttons or clicks with real mouse events. It then checks the questions asked, the row
 * position and what the second handle reads from the file. Answers must be queued before the click
 * that asks the question.
 */
#include "AggregateQuery.h"
#include "DataSetNavigator.h"
#include "Journal.h"
#include "JournalFixture.h"
#include "ScriptedDialogs.h"
#include "TableDataSet.h"

#include <QAbstractButton>
#include <QtTest>

using namespace renkalo;
using namespace renkalo::test;
using B = RecordNavigator::Button;

namespace {

// The first question every Delete asks; tests compare it with the texts the dialogs recorded.
const QString confirmText = QStringLiteral("Delete record?");
// enabledButtons returns buttons in this order, and enabling compares that list with a sorted one,
// so this list must stay in ascending enum order.
const QList<B> allButtons{B::First,  B::Prior, B::Next, B::Last,   B::Insert,
                          B::Delete, B::Edit,  B::Post, B::Cancel, B::Refresh};

// The sample journal with a navigator, showing all ten buttons, over each table.
struct Bound {
    // Declared before journal and other because members are built in declaration order and both
    // take file.path.
    JournalFile file;
    ScriptedDialogs dialogs;
    Journal journal;
    OtherProgram other;
    // Parent of the three navigators, so they are destroyed with it.
    QWidget window;
    RecordNavigator *patientNavigator;
    RecordNavigator *dayNavigator;
    RecordNavigator *hourNavigator;

    // An empty QByteArray gives a journal with no patients; open false leaves every table closed
    // so tests can watch opening.
    explicit Bound(const QByteArray &rows = sampleRows, bool open = true)
        : file(rows), journal(nullptr, file.path), other(file.path)
    {
        // Tops 0, 20 and 40 stack the 18-pixel navigators inside the 60-pixel window.
        patientNavigator = bind(journal.DataSource1, 0);
        dayNavigator = bind(journal.DataSource2, 20);
        hourNavigator = bind(journal.DataSource3, 40);
        window.resize(200, 60);
        window.show();
        // QTest::qVerify is called directly because QVERIFY returns from the enclosing function,
        // which a constructor cannot do; a failure is still recorded.
        QTest::qVerify(QTest::qWaitForWindowExposed(&window), "exposed", "", __FILE__, __LINE__);
        // Opening happens after the window is exposed, so the navigators are already bound when
        // the tables change state.
        if (open)
            journal.open();
    }

    RecordNavigator *bind(DataSource *source, int top)
    {
        auto *navigator = new RecordNavigator(&window);
        navigator->setGeometry(0, top, 200, 18);
        // The DataSetNavigator pointer is not kept; tests reach it only through the navigator it
        // was built on.
        new DataSetNavigator(navigator, source);
        return navigator;
    }

    TableDataSet *patients() const { return journal.ADOTable1; }
    TableDataSet *days() const { return journal.ADOTable2; }
    TableDataSet *hours() const { return journal.ADOTable3; }
    // Counts through the second handle, so it shows what was saved in the file, not the journal's
    // rows in memory.
    qint64 count(const QByteArray &table)
    {
        return other.scalar("SELECT COUNT(*) FROM " + table).toLongLong();
    }

    // A real click; returns the texts of the boxes it asked.
    QStringList click(RecordNavigator *navigator, B button)
    {
        // Remembers how many questions were already asked so that only this click's questions are
        // returned.
        const qsizetype before = dialogs.asked().size();
        QAbstractButton *b = navigator->button(button);
        // Wrapped in a lambda because QVERIFY2 returns void and click returns a list; on failure
        // the click still runs but hits a disabled button, which Qt ignores.
        [&] { QVERIFY2(b->isEnabled(), qPrintable(b->objectName())); }();
        QTest::mouseClick(b, Qt::LeftButton);
        return dialogs.askedTexts().mid(before);
    }
};

// Lists the enabled buttons in allButtons order, for comparison with a sorted expectation.
QList<B> enabledButtons(const RecordNavigator *navigator)
{
    QList<B> result;
    for (B b : allButtons) {
        if (navigator->isButtonEnabled(b))
            result << b;
    }
    return result;
}

} // namespace

class TestDataSetNavigator : public QObject {
    Q_OBJECT
private slots:
    // Ivanov has days 10 and 11, day 10 the hours 100 to 102; Petrov the day 12
    // without hours; day 13 belongs to no one.
    void enabling_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("navigator");
        QTest::addColumn<QList<B>>("enabled");
        // Buttons a browsing table with a current row offers besides movement; Post and Cancel
        // appear only while editing or inserting.
        const QList<B> modifiable{B::Insert, B::Delete, B::Edit, B::Refresh};
        const QList<B> forward{B::Next, B::Last};
        const QList<B> backward{B::First, B::Prior};
        const auto row = [](const char *name, const char *situation, const char *navigator,
                            QList<B> enabled) {
            QTest::newRow(name) << QString::fromLatin1(situation) << QString::fromLatin1(navigator)
                                << enabled;
        };
                // A closed table's Refresh opens the journal again.
        row("closed", "closed", "patients", {B::Refresh});
        // With no patients, Edit stays on because on an empty table it inserts; Delete and the
        // moves are off.
        row("no patients", "empty", "patients", {B::Insert, B::Edit, B::Refresh});
        // The days table has no patient to follow, so it cannot even insert.
        row("days without a patient", "empty", "days", {B::Refresh});
        // Starting on the first row turns off only the backward buttons.
        row("first row", "start", "patients", forward + modifiable);
        // Hour 101 is the middle of hours 100 to 102, so both directions are on.
        row("middle row", "hour 101", "hours", backward + forward + modifiable);
        row("last row", "last patient", "patients", backward + modifiable);
        // Next then Prior lands on hour 100, yet First and Prior stay on: the start is only known
        // after a Prior fails, as the next row shows.
        row("Prior onto the first row", "prior to hour 100", "hours", backward + forward + modifiable);
        row("Prior finding no earlier row", "prior past hour 100", "hours", forward + modifiable);
        // Petrov's single day 12: Next and Last stay on because the end is not yet known.
        row("the only row, before Next", "last patient", "days", forward + modifiable);
        // Day 12 has no hours; Insert and Edit remain, and Edit would insert.
        row("a day without hours", "last patient", "hours", {B::Insert, B::Edit, B::Refresh});
        // While editing, Edit turns off and Post and Cancel turn on; on the first row the backward
        // buttons stay off.
        row("editing", "editing", "patients",
            forward + QList<B>{B::Insert, B::Delete, B::Post, B::Cancel, B::Refresh});
        row("inserting", "inserting", "patients",
            backward + forward + QList<B>{B::Insert, B::Delete, B::Post, B::Cancel, B::Refresh});
        // A new patient has no saved row yet: its days may be read again, not changed.
        row("days of a new patient", "inserting", "days", forward + QList<B>{B::Refresh});
                row("days closed", "days closed", "days", {B::Refresh});
    }
    void enabling()
    {
        QFETCH(QString, situation);
        QFETCH(QString, navigator);
        QFETCH(QList<B>, enabled);
        // Only "empty" uses a journal without rows, and only "closed" leaves it unopened.
        Bound j(situation == "empty" ? QByteArray() : sampleRows, situation != "closed");
        if (situation == "hour 101") {
            j.hours()->next();
        } else if (situation == "last patient") {
            j.patients()->last();
        } else if (situation == "prior to hour 100") {
            j.hours()->next();
            j.hours()->prior();
        } else if (situation == "prior past hour 100") {
            j.hours()->next();
            j.hours()->prior();
            j.hours()->prior();
        } else if (situation == "editing") {
            j.patients()->edit();
        } else if (situation == "inserting") {
            j.patients()->insert();
        } else if (situation == "days closed") {
            j.days()->close();
        }
        RecordNavigator *shown = navigator == "patients" ? j.patientNavigator
                                 : navigator == "days"   ? j.dayNavigator
                                                         : j.hourNavigator;
        // Sorted so the expected list matches enabledButtons regardless of how the rows
        // concatenated their lists.
        std::sort(enabled.begin(), enabled.end());
        QCOMPARE(enabledButtons(shown), enabled);
        // None of the set-up steps may ask a question.
        QVERIFY(j.dialogs.asked().isEmpty());
    }

    void followsOpeningAndClosing()
    {
                Bound j(sampleRows, false);
        QCOMPARE(enabledButtons(j.hourNavigator), QList<B>{B::Refresh});
        j.journal.open();
        QCOMPARE(enabledButtons(j.hourNavigator),
                 (QList<B>{B::Next, B::Last, B::Insert, B::Delete, B::Edit, B::Refresh}));
                // Closing only the hours table is enough to drop its navigator back to Refresh.
                j.hours()->close();
        QCOMPARE(enabledButtons(j.hourNavigator), QList<B>{B::Refresh});
        j.hours()->open();
        QVERIFY(j.hourNavigator->isButtonEnabled(B::Next));
    }

    // While a walk goes through the rows the buttons stay; its end tells them once.
    void waitsForTheEndOfAWalk()
    {
        Bound j;
        // After disableControls, moves do not reach the navigator: after last() it still shows the
        // state for row 0, First off and Last on.
        j.hours()->disableControls();
        j.hours()->last();
        QVERIFY(!j.hourNavigator->isButtonEnabled(B::First));
        QVERIFY(j.hourNavigator->isButtonEnabled(B::Last));
        // enableControls sends the final state once: row 2 of 3, so First on and Last off.
        j.hours()->enableControls();
        QVERIFY(j.hourNavigator->isButtonEnabled(B::First));
        QVERIFY(!j.hourNavigator->isButtonEnabled(B::Last));
    }

    void buttonsAct()
    {
        Bound j;
        TableDataSet *hours = j.hours();
        // The hours of day 10 are rows 0 to 2, ids 100 to 102.
        j.click(j.hourNavigator, B::Next);
        QCOMPARE(hours->currentRow(), 1);
        j.click(j.hourNavigator, B::Last);
        QCOMPARE(hours->currentRow(), 2);
        j.click(j.hourNavigator, B::Prior);
        QCOMPARE(hours->currentRow(), 1);
        j.click(j.hourNavigator, B::First);
        QCOMPARE(hours->currentRow(), 0);

        j.click(j.hourNavigator, B::Edit);
        QCOMPARE(hours->state(), DataSetState::Edit);
        hours->setFieldByName("ML", 55);
        // Cancel brings ML back from 55 to its saved 50.
        j.click(j.hourNavigator, B::Cancel);
        QCOMPARE(hours->state(), DataSetState::Browse);
        QCOMPARE(hours->fieldByName("ML").toInt(), 50);

        j.click(j.hourNavigator, B::Edit);
        hours->setFieldByName("ML", 55);
        // Queued before Post, which asks the save question and gets Yes.
        j.dialogs.answer(DialogButton::Yes);
        QCOMPARE(j.click(j.hourNavigator, B::Post), QStringList{saveText});
        QCOMPARE(hours->state(), DataSetState::Browse);
        QCOMPARE(j.other.scalar("SELECT ML FROM VREMIA WHERE ID = 100").toInt(), 55);
        QCOMPARE(j.journal.ADOQuery2->value().toInt(), 185);

        // Insert adds the new row at position 0, making 4 rows, and fills IDT with the current
        // day's key, 10.
        j.click(j.hourNavigator, B::Insert);
        QCOMPARE(hours->state(), DataSetState::Insert);
        QCOMPARE(hours->recordCount(), 4);
        QCOMPARE(hours->currentRow(), 0);
        QCOMPARE(hours->fieldByName("IDT").toInt(), 10);
        j.click(j.hourNavigator, B::Cancel);
        QCOMPARE(hours->recordCount(), 3);

        // A row written through the second handle appears only after Refresh, which asks no
        // question; the only text recorded is the earlier save.
        QVERIFY(j.other.exec(
            "INSERT INTO VREMIA (ID, IDT, VREMIA, ML) VALUES (105, 10, '1899-12-30 11:00:00', 90)"));
        j.click(j.hourNavigator, B::Refresh);
        QCOMPARE(hours->recordCount(), 4);
        QCOMPARE(j.dialogs.askedTexts(), QStringList{saveText});
    }

    // Refresh stays for the days of a new patient, and reads them without a word.
    void refreshUnderANewMaster()
    {
        Bound j;
        j.patients()->insert();
        // Refresh rereads the days but leaves the patient being inserted untouched.
        QVERIFY(j.click(j.dayNavigator, B::Refresh).isEmpty());
        QCOMPARE(j.days()->recordCount(), 1); // the day that belongs to no one
        QCOMPARE(j.patients()->state(), DataSetState::Insert);
    }

    void editOnAnEmptyTableInserts()
    {
        Bound j(QByteArray{});
        // Edit on the empty patients table starts an insert without asking, so Delete turns on and
        // Edit turns off.
        QVERIFY(j.click(j.patientNavigator, B::Edit).isEmpty());
        QCOMPARE(j.patients()->state(), DataSetState::Insert);
        QCOMPARE(j.patients()->recordCount(), 1);
        QVERIFY(j.patientNavigator->isButtonEnabled(B::Delete));
        QVERIFY(!j.patientNavigator->isButtonEnabled(B::Edit));
    }

    // "Delete record?" first; only OK goes on to the delete question.
    void deleteSavedRow_data()
    {
        QTest::addColumn<QList<DialogButton>>("answers");
        QTest::addColumn<QStringList>("asked");
        QTest::addColumn<bool>("deleted");
        using D = DialogButton;
        // Cancel on the first question stops there: no second question, nothing deleted.
        QTest::newRow("Cancel") << QList<D>{D::Cancel} << QStringList{confirmText} << false;
        QTest::newRow("OK then Yes") << QList<D>{D::Ok, D::Yes} << QStringList{confirmText, deleteText}
                                     << true;
        QTest::newRow("OK then No") << QList<D>{D::Ok, D::No} << QStringList{confirmText, deleteText}
                                    << false;
        QTest::newRow("OK then Cancel")
            << QList<D>{D::Ok, D::Cancel} << QStringList{confirmText, deleteText} << false;
    }
    void deleteSavedRow()
    {
        QFETCH(QList<DialogButton>, answers);
        QFETCH(QStringList, asked);
        QFETCH(bool, deleted);
        Bound j;
        // Answers are used in order, one per question asked.
        for (DialogButton answer : answers)
            j.dialogs.answer(answer);
        QCOMPARE(j.click(j.patientNavigator, B::Delete), asked);
        // Every queued answer was used.
        QCOMPARE(j.dialogs.pending(), 0);
        // The file holds two patients; deleting Ivanov, key 1, leaves one, and the current row
        // moves to key 2.
        QCOMPARE(j.count("fio"), deleted ? 1 : 2);
        QCOMPARE(j.patients()->recordCount(), deleted ? 1 : 2);
        QCOMPARE(j.patients()->currentKey().toInt(), deleted ? 2 : 1);
        QCOMPARE(j.journal.ADOQuery1->value().toInt(), deleted ? 1 : 2);

        const DialogRequest &confirm = j.dialogs.asked().first();
        // The confirmation has OK as default and Cancel as escape, and names the patient in its
        // detail text.
        DialogRequest expected = Dialogs::confirmationDialog(confirmText, {DialogButton::Ok, DialogButton::Cancel},
                                                             DialogButton::Ok, DialogButton::Cancel);
        expected.detail = QStringLiteral("Ф.И.О. больного: Иванов Иван Иванович");
        QCOMPARE(confirm, expected);
        QCOMPARE(confirm.kind, DialogKind::MessageDialog);
        QCOMPARE(confirm.title, QStringLiteral("Confirm"));
        QCOMPARE(confirm.icon, DialogIcon::Question);
    }

    // A new row goes after OK, with no further question.
    void deleteWhileInserting()
    {
        Bound j;
        // The hours table holds 3 rows of day 10; the file has 5 hours in all, and the inserted
        // row is never written.
        j.click(j.hourNavigator, B::Insert);
        j.hours()->setFieldByName("ML", 5);
        j.dialogs.answer(DialogButton::Ok);
        // Deleting an unsaved row asks only the confirmation, then drops the row and returns to
        // browsing.
        QCOMPARE(j.click(j.hourNavigator, B::Delete), QStringList{confirmText});
        QCOMPARE(j.hours()->state(), DataSetState::Browse);
        QCOMPARE(j.hours()->recordCount(), 3);
        QCOMPARE(j.count("VREMIA"), 5);
        QVERIFY(!j.hourNavigator->isButtonEnabled(B::Post));
    }

    // A refused question ends the step quietly; an engine error shows in the
    // standard error box; the buttons follow what became of the table.
    void failures()
    {
        Bound j;
        j.click(j.patientNavigator, B::Edit);
        j.patients()->setFieldByName("fio", "Иванов И. И.");
        // No to the save question asked by Next keeps the edit: still row 0, Post still on.
        j.dialogs.answer(DialogButton::No);
        QCOMPARE(j.click(j.patientNavigator, B::Next), QStringList{saveText});
        QCOMPARE(j.patients()->state(), DataSetState::Edit);
        QCOMPARE(j.patients()->currentRow(), 0);
        QVERIFY(j.patientNavigator->isButtonEnabled(B::Post));
        j.click(j.patientNavigator, B::Cancel);

        // A trigger added through the second handle makes every delete from fio fail with the
        // message kept.
        QVERIFY(j.other.exec("CREATE TRIGGER kept BEFORE DELETE ON fio BEGIN SELECT RAISE(ABORT, 'kept'); END"));
        // OK to confirm, Yes to delete, OK to close the error box.
        j.dialogs.answer({DialogButton::Ok, DialogButton::Yes, DialogButton::Ok});
        const QStringList asked = j.click(j.patientNavigator, B::Delete);
        QCOMPARE(asked.size(), 3);
        QCOMPARE(asked.mid(0, 2), (QStringList{confirmText, deleteText}));
        const DialogRequest &error = j.dialogs.asked().last();
        QCOMPARE(error.kind, DialogKind::MessageBox);
        QCOMPARE(error.icon, DialogIcon::Stop);
        QVERIFY2(error.text.contains(u"kept"), qPrintable(error.text));
        // After the failed delete both patients remain, in the file and in the table, and Delete
        // stays on.
        QCOMPARE(j.count("fio"), 2);
        QCOMPARE(j.patients()->recordCount(), 2);
        QVERIFY(j.patientNavigator->isButtonEnabled(B::Delete));
        QCOMPARE(j.dialogs.unanswered(), 0);
    }

        // A closed table does nothing, whatever reaches the navigator, but Refresh,
    // which opens the journal (one that could not be opened at start).
    void closedTableDoesNothing()
    {
        // The signal is emitted directly because the disabled buttons would ignore real clicks.
        Bound j(sampleRows, false);
        for (B b : allButtons) {
            if (b != B::Refresh)
                emit j.patientNavigator->clicked(b);
        }
        QVERIFY(j.dialogs.asked().isEmpty());
        QVERIFY(!j.patients()->active());
        QCOMPARE(enabledButtons(j.patientNavigator), QList<B>{B::Refresh});
        // Refresh from the hours navigator opens the whole journal: all three tables and both
        // queries.
        j.click(j.hourNavigator, B::Refresh);
        QVERIFY(j.dialogs.asked().isEmpty());
        QVERIFY(j.patients()->active() && j.days()->active() && j.hours()->active());
        QVERIFY(j.journal.ADOQuery1->active() && j.journal.ADOQuery2->active());
    }

    void confirmDelete()
    {
        Bound j;
        // Two answers for three questions: OK gives true, Cancel gives false, and the third call
        // finds the queue empty.
        j.dialogs.answer({DialogButton::Ok, DialogButton::Cancel});
        QVERIFY(DataSetNavigator::confirmDelete(*j.patients()));
        QVERIFY(!DataSetNavigator::confirmDelete(*j.patients()));
        QVERIFY(!DataSetNavigator::confirmDelete(*j.patients())); // the close box
        QCOMPARE(j.dialogs.askedTexts(), QStringList(3, confirmText));
        QCOMPARE(j.dialogs.asked().first().escapeButton, DialogButton::Cancel);
        QCOMPARE(j.dialogs.asked().first().defaultButton, DialogButton::Ok);
        // The row meant goes beside the question.
        QCOMPARE(j.dialogs.asked().first().detail, QStringLiteral("Ф.И.О. больного: Иванов Иван Иванович"));
    }
};

// QTEST_MAIN supplies main and runs each private slot; the moc include is needed because the
// Q_OBJECT class lives in this source file.
QTEST_MAIN(TestDataSetNavigator)
#include "tst_datasetnavigator.moc"
