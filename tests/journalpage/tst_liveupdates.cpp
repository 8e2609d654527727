#include "GridFixture.h"
#include "PageFixture.h"

#include "AggregateQuery.h"
#include "DBChart.h"
#include "ErrorReporting.h"
#include "JournalConnection.h"
#include "LedLabel.h"

#include <QtTest>

#include <memory>

using namespace renkalo;
using namespace renkalo::test;

namespace {

// Two workstations on one journal: A (the fixture's page) and B, a second page
// over a second connection to the same file or server database.
struct TwoPrograms {
    PageFixture a;
    Journal bJournal;
    QWidget bSheet;
    JournalPage *bPage;

    TwoPrograms() : bJournal(nullptr, a.file.path)
    {
        bSheet.resize(678, 333);
        bPage = new JournalPage(&bSheet, &bJournal);
        bJournal.open();
        bSheet.show();
        if (!QTest::qWaitForWindowExposed(&bSheet))
            qWarning("the second page was not shown");
    }

    TableDataSet *bPatients() const { return bJournal.ADOTable1; }
    TableDataSet *bDays() const { return bJournal.ADOTable2; }
    TableDataSet *bHours() const { return bJournal.ADOTable3; }

    // A saves an hour of the current day (day 10): 11:00, the volume given.
    void aSavesAnHour(int ml)
    {
        a.dialogs.answer(DialogButton::Yes);
        runGuarded([&] {
            a.hours()->append();
            a.hours()->setFieldByName(QStringLiteral("VREMIA"), 11.0 / 24);
            a.hours()->setFieldByName(QStringLiteral("ML"), ml);
            a.hours()->post();
        });
    }
};

QList<int> keys(const TableDataSet *table)
{
    QList<int> ids;
    for (int r = 0; r < table->recordCount(); ++r)
        ids << table->value(r, table->fieldIndex(QStringLiteral("ID"))).toInt();
    return ids;
}

} // namespace

class TestLiveUpdates : public QObject {
    Q_OBJECT
private slots:
    void init() { RENKALO_REQUIRE_TEST_SERVER(); }

    // What A saves comes onto B within a second of event-loop time: the hours,
    // the sum, the hourly chart, the patients and their count; B's current rows
    // stay where B left them.
    void savesShowOnTheOtherPage()
    {
        TwoPrograms p;
        runGuarded([&] { p.bHours()->next(); }); // 101, the second hour
        QCOMPARE(p.bPage->LMDDBLEDLabel1->text(), QStringLiteral("180"));

        p.aSavesAnHour(40);
        QVERIFY(p.a.dialogs.asked().size() == 1 && p.a.dialogs.unanswered() == 0);
        QTRY_COMPARE_WITH_TIMEOUT(p.bHours()->recordCount(), 4, 1000);
        QCOMPARE(shown(p.bPage->cxGrid2DBTableView1, 1), (QStringList{"50", "60", "70", "40"}));
        QCOMPARE(p.bHours()->currentKey(), QVariant(101));
        QCOMPARE(p.bPage->cxGrid2DBTableView1->currentIndex().row(), 1);
        QCOMPARE(p.bPage->LMDDBLEDLabel1->text(), QStringLiteral("220"));
        QTRY_COMPARE_WITH_TIMEOUT(p.bPage->DBChart2->series().points().size(), std::size_t(4), 1000);

        // A patient saved by A: B's list and count, B still on its patient.
        runGuarded([&] { p.bPatients()->next(); }); // Петров
        p.a.dialogs.answer(DialogButton::Yes);
        runGuarded([&] {
            p.a.patients()->append();
            p.a.patients()->setFieldByName(QStringLiteral("fio"), QStringLiteral("Сидоров Сидор"));
            p.a.patients()->post();
        });
        QTRY_COMPARE_WITH_TIMEOUT(p.bPatients()->recordCount(), 3, 1000);
        QCOMPARE(p.bPage->LMDDBLEDLabel2->text(), QStringLiteral("3"));
        QCOMPARE(p.bPatients()->currentKey(), QVariant(2));
        QCOMPARE(p.bDays()->currentKey(), QVariant(12));
        QCOMPARE(p.bPage->DBGrid1->model()->rowCount(), 3);
        // A day saved by A for the patient B shows: B's days and daily chart.
        runGuarded([&] { p.a.patients()->moveTo(1); });
        p.a.dialogs.answer(DialogButton::Yes);
        runGuarded([&] {
            p.a.days()->append();
            p.a.days()->setFieldByName(QStringLiteral("SUT"), 45360.0);
            p.a.days()->setFieldByName(QStringLiteral("SUTML"), 1200);
            p.a.days()->post();
        });
        QTRY_COMPARE_WITH_TIMEOUT(p.bDays()->recordCount(), 2, 1000);
        QCOMPARE(p.bDays()->currentKey(), QVariant(12));
        QTRY_COMPARE_WITH_TIMEOUT(p.bPage->DBChart1->series().points().size(), std::size_t(2), 1000);
        QCOMPARE(p.a.dialogs.unanswered(), 0);
    }

    // B with a row pending or text typed into a cell editor is left alone; the
    // change comes once B has settled.
    void waitsWhileTheUserIsBusy_data()
    {
        QTest::addColumn<QString>("busy");
        QTest::newRow("pending row") << "pending";
        QTest::newRow("text typed in an editor") << "editor";
    }
    void waitsWhileTheUserIsBusy()
    {
        QFETCH(QString, busy);
        TwoPrograms p;
        DataGrid *grid = p.bPage->cxGrid2DBTableView1;
        grid->setFocus();
        runGuarded([&] { p.bHours()->next(); });
        if (busy == u"pending") {
            runGuarded([&] {
                p.bHours()->edit();
                p.bHours()->setFieldByName(QStringLiteral("ML"), 66);
            });
        } else {
            click(grid, 1, 1);
            QVERIFY(grid->cellEditor());
            typeText(editorInput(grid), QStringLiteral("7"));
            QVERIFY(grid->hasTypedText());
        }

        p.aSavesAnHour(40);
        QTest::qWait(3 * JournalConnection::fileWatchIntervalMs + 2 * JournalPage::followRetryMs);
        QCOMPARE(p.bHours()->recordCount(), 3);
        QCOMPARE(p.bPage->LMDDBLEDLabel1->text(), QStringLiteral("180"));
        if (busy == u"pending")
            QCOMPARE(p.bHours()->fieldByName(QStringLiteral("ML")), QVariant(66));
        else
            QVERIFY(grid->cellEditor());

        // Settled: Esc closes the editor, Esc again gives the row up.
        if (grid->cellEditor())
            QTest::keyClick(editorInput(grid), Qt::Key_Escape);
        if (p.bHours()->editing())
            QTest::keyClick(grid, Qt::Key_Escape);
        QCOMPARE(p.bHours()->state(), DataSetState::Browse);
        QTRY_COMPARE_WITH_TIMEOUT(p.bHours()->recordCount(), 4, 1000);
        QCOMPARE(p.bHours()->currentKey(), QVariant(101));
        QCOMPARE(p.bPage->LMDDBLEDLabel1->text(), QStringLiteral("220"));
        // The focus stayed where the user had it.
        QCOMPARE(QApplication::focusWidget(), grid);
        QCOMPARE(p.a.dialogs.unanswered(), 0);
    }

    // A cell editor B only opened, with nothing typed, holds nothing back: A's
    // save shows on B at once, and B's editor is open again on its cell.
    void anEditorWithNothingTypedHoldsNothingBack_data()
    {
        QTest::addColumn<int>("gridIndex");
        QTest::addColumn<int>("column");
        QTest::addColumn<bool>("otherWindowActive");
        QTest::newRow("the hourly time cell") << 2 << 0 << false;
        QTest::newRow("the hourly volume cell") << 2 << 1 << false;
        QTest::newRow("the daily date cell") << 1 << 0 << false;
        QTest::newRow("a patient's name") << 0 << 0 << false;
        QTest::newRow("the hourly volume cell, the user in A's window") << 2 << 1 << true;
    }
    void anEditorWithNothingTypedHoldsNothingBack()
    {
        QFETCH(int, gridIndex);
        QFETCH(int, column);
        QFETCH(bool, otherWindowActive);
        TwoPrograms p;
        DataGrid *grid = QList<DataGrid *>{p.bPage->DBGrid1, p.bPage->cxGrid1DBTableView1,
                                           p.bPage->cxGrid2DBTableView1}[gridIndex];
        click(grid, 0, column);
        if (gridIndex == 0)
            QTest::keyClick(grid, Qt::Key_F2);
        QWidget *editor = grid->cellEditor();
        QVERIFY(editor);
        QVERIFY(!grid->hasTypedText());
        if (otherWindowActive) {
            QApplication::setActiveWindow(&p.a.sheet);
            QTRY_COMPARE(QApplication::activeWindow(), &p.a.sheet);
        }

        p.aSavesAnHour(40);
        QTRY_COMPARE_WITH_TIMEOUT(p.bHours()->recordCount(), 4, 1000);
        QCOMPARE(p.bPage->LMDDBLEDLabel1->text(), QStringLiteral("220"));
        QVERIFY(grid->cellEditor());
        QCOMPARE(grid->currentIndex(), grid->model()->index(0, column));
        QWidget *focus = p.bSheet.focusWidget();
        QVERIFY(grid->cellEditor() == focus || grid->cellEditor()->isAncestorOf(focus));
        for (TableDataSet *table : {p.bPatients(), p.bDays(), p.bHours()})
            QCOMPARE(table->state(), DataSetState::Browse);
        QCOMPARE(p.a.dialogs.unanswered(), 0);
        QCOMPARE(p.a.dialogs.asked().size(), 1);
    }

    // A row that A deletes under B's current row: B goes to its neighbour.
    void aDeleteMovesTheCurrentRowToANeighbour_data()
    {
        QTest::addColumn<int>("bRow");
        QTest::addColumn<int>("deleted");
        QTest::addColumn<QList<int>>("left");
        QTest::addColumn<int>("current");
        QTest::newRow("a middle hour: the next one") << 1 << 101 << QList<int>{100, 102} << 102;
        QTest::newRow("the last hour: the one before") << 2 << 102 << QList<int>{100, 101} << 101;
        QTest::newRow("another hour: B's stays") << 2 << 100 << QList<int>{101, 102} << 102;
    }
    void aDeleteMovesTheCurrentRowToANeighbour()
    {
        QFETCH(int, bRow);
        QFETCH(int, deleted);
        QFETCH(QList<int>, left);
        QFETCH(int, current);
        TwoPrograms p;
        runGuarded([&] { p.bHours()->moveTo(bRow); });
        runGuarded([&] { p.a.hours()->moveTo(static_cast<int>(keys(p.a.hours()).indexOf(deleted))); });
        p.a.dialogs.answer(DialogButton::Yes);
        runGuarded([&] { p.a.hours()->remove(); });
        QCOMPARE(keys(p.a.hours()), left);

        QTRY_COMPARE_WITH_TIMEOUT(keys(p.bHours()), left, 1000);
        QCOMPARE(p.bHours()->currentKey(), QVariant(current));
        QCOMPARE(p.bPage->cxGrid2DBTableView1->currentIndex().row(), static_cast<int>(left.indexOf(current)));
        QCOMPARE(p.a.dialogs.unanswered(), 0);
    }

    // A patient deleted elsewhere takes B's days and hours with it.
    void aDeletedPatientLeavesTheOtherPage()
    {
        TwoPrograms p;
        OtherProgram &other = p.a.other;
        QVERIFY(other.exec("DELETE FROM VREMIA WHERE IDT IN (10, 11); DELETE FROM SUT WHERE IDN = 1; "
                           "DELETE FROM fio WHERE ID = 1"));
        QTRY_COMPARE_WITH_TIMEOUT(p.bPatients()->recordCount(), 1, 1000);
        QCOMPARE(p.bPatients()->currentKey(), QVariant(2));
        QCOMPARE(p.bDays()->currentKey(), QVariant(12));
        QCOMPARE(p.bHours()->recordCount(), 0);
        QCOMPARE(p.bPage->LMDDBLEDLabel2->text(), QStringLiteral("1"));
        QCOMPARE(p.bPage->LMDDBLEDLabel1->text(), QString());
    }

    // Another program holding the file locked: the idle look at the file does
    // not wait for the lock (the window would freeze for the busy timeout at each
    // look), and sees the change once the lock goes.
    void aLockedFileDoesNotFreezeTheWindow()
    {
        RENKALO_FILE_ONLY();
        PageFixture f;
        QVERIFY(f.other.exec("BEGIN EXCLUSIVE; INSERT INTO VREMIA (IDT, VREMIA, ML) "
                             "VALUES (10, '1899-12-30 11:00:00', 40)"));
        QElapsedTimer waited;
        waited.start();
        QTest::qWait(3 * JournalConnection::fileWatchIntervalMs);
        QVERIFY2(waited.elapsed() < JournalConnection::busyTimeoutMs / 2, "the watch waited for the lock");
        QCOMPARE(f.hours()->recordCount(), 3);
        QVERIFY(f.other.exec("COMMIT"));
        QTRY_COMPARE_WITH_TIMEOUT(f.hours()->recordCount(), 4, 1000);
        QCOMPARE(f.dialogs.asked().size(), 0);
    }

    // A server connection lost and made again (the next gesture) is watched again.
    void watchingGoesOnAfterAReconnection()
    {
        TwoPrograms p;
        if (!testingOnServer()) {
            // A file's connection opened afresh.
            p.bJournal.ADOConnection1->close();
        } else {
            QVERIFY(p.a.other.exec("SELECT pg_terminate_backend(" +
                                   QByteArray::number(p.bJournal.ADOConnection1->server().backendPid()) + ")"));
            // B notices at its next statement.
            QTest::qWait(100);
            runGuarded([&] { p.bJournal.cxGrid1MouseEnter(); });
            p.a.dialogs.clear();
        }
        if (!p.bJournal.ADOConnection1->isOpen() || p.bJournal.needsOpening())
            runGuarded([&] { p.bJournal.reopen(); });
        QVERIFY(p.bJournal.ADOConnection1->isOpen());
        QVERIFY(p.bHours()->active());
        p.aSavesAnHour(40);
        QTRY_COMPARE_WITH_TIMEOUT(p.bHours()->recordCount(), 4, 1000);
    }

    // Both workstations rename the first patient: F5 in B's patient grid asks
    // the save question, then the box with both names; B takes A's name or keeps
    // its own, saved over A's.
    void aCollisionSettledFromThePatientGrid_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("name");
        QTest::newRow("stored") << int(DialogButton::No) << "Иванов (A)";
        QTest::newRow("mine") << int(DialogButton::Yes) << "Иванов (B)";
    }
    void aCollisionSettledFromThePatientGrid()
    {
        QFETCH(int, answer);
        QFETCH(QString, name);
        TwoPrograms p;
        runGuarded([&] {
            p.bPatients()->edit();
            p.bPatients()->setFieldByName(QStringLiteral("fio"), QStringLiteral("Иванов (B)"));
        });
        p.a.dialogs.answer(DialogButton::Yes);
        runGuarded([&] {
            p.a.patients()->edit();
            p.a.patients()->setFieldByName(QStringLiteral("fio"), QStringLiteral("Иванов (A)"));
            p.a.patients()->post();
        });
        p.a.dialogs.clear();
        p.a.dialogs.answer({DialogButton::Yes, DialogButton(answer)});
        p.bSheet.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&p.bSheet));
        p.bPage->DBGrid1->setFocus();
        QTest::keyClick(p.bPage->DBGrid1, Qt::Key_F5);
        QCOMPARE(p.a.dialogs.askedTexts().size(), 2);
        QCOMPARE(p.a.dialogs.asked()[1].detail,
                 QStringLiteral("Ф.И.О. больного: на экране Иванов (B), в журнале Иванов (A)"));
        QVERIFY(!p.bPatients()->editing());
        QCOMPARE(shown(p.bPage->DBGrid1, 0).first(), name);
        QCOMPARE(p.a.other.scalar("SELECT fio FROM fio WHERE ID = 1").toString(), name);
        QCOMPARE(p.a.dialogs.unanswered(), 0);
    }

    // F5 in the patient grid shows what another workstation saved at once.
    void f5ReadsThePatientsAgain()
    {
        TwoPrograms p;
        p.bSheet.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&p.bSheet));
        p.bPage->DBGrid1->setFocus();
        // No event loop runs before the key: the live update has not come yet.
        QVERIFY(p.a.other.exec("INSERT INTO fio (ID, fio) VALUES (9, 'Новый')"));
        QTest::keyClick(p.bPage->DBGrid1, Qt::Key_F5);
        QCOMPARE(keys(p.bPatients()), (QList<int>{1, 2, 9}));
        QVERIFY(p.a.dialogs.asked().isEmpty());
    }

    // A saves a patient inserted at the top of its list; B saves another. A's live
    // update leaves its rows where A sees them, and the delete questions name the
    // row they would delete.
    void aLiveUpdateKeepsTheRowsInPlace()
    {
        TwoPrograms p;
        p.a.dialogs.answer(DialogButton::Yes);
        runGuarded([&] {
            p.a.patients()->insert();
            p.a.patients()->setFieldByName(QStringLiteral("fio"), QStringLiteral("Сидоров"));
            p.a.patients()->post();
        });
        QCOMPARE(keys(p.a.patients()), (QList<int>{3, 1, 2}));
        runGuarded([&] { p.a.patients()->moveTo(2); }); // Петров, under the pointer
        p.a.dialogs.answer(DialogButton::Yes);
        runGuarded([&] {
            p.bPatients()->append();
            p.bPatients()->setFieldByName(QStringLiteral("fio"), QStringLiteral("Кузнецов"));
            p.bPatients()->post();
        });
        QTRY_COMPARE_WITH_TIMEOUT(p.a.patients()->recordCount(), 4, 1000);
        QCOMPARE(keys(p.a.patients()), (QList<int>{3, 1, 2, 4}));
        QCOMPARE(shown(p.a.page->DBGrid1, 0),
                 (QStringList{"Сидоров", "Иванов Иван Иванович", "Петров Пётр Петрович", "Кузнецов"}));
        QCOMPARE(p.a.patients()->currentKey(), QVariant(2));
        QCOMPARE(p.a.page->DBGrid1->currentIndex().row(), 2);

        p.a.dialogs.clear();
        p.a.dialogs.answer({DialogButton::Ok, DialogButton::No});
        p.a.sheet.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&p.a.sheet));
        p.a.page->DBGrid1->setFocus();
        QTest::keyClick(p.a.page->DBGrid1, Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(p.a.dialogs.askedTexts(),
                 (QStringList{"Delete record?", "Действительно хотите удалить запись?"}));
        for (const DialogRequest &box : p.a.dialogs.asked())
            QCOMPARE(box.detail, QStringLiteral("Ф.И.О. больного: Петров Пётр Петрович"));
        QCOMPARE(p.a.patients()->recordCount(), 4);
    }
};

QTEST_MAIN(TestLiveUpdates)
#include "tst_liveupdates.moc"
