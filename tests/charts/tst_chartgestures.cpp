/*
 * Drives a chart page through user gestures and checks what its daily and hourly charts show
 * afterwards. gestures is data-driven: each row holds a Step lambda that acts on a fresh
 * PageFixture, plus the expected daily volumes, hourly volumes, whether each chart emitted built,
 * and the day in the label. gestures shows the sheet, spies on both charts' built signal, runs the
 * step, drains the event queue and then compares. Two further tests check that a burst of queued
 * moves costs one rebuild, and that an insert in progress defers reading until it is cancelled.
 */
#include "PageFixture.h"

#include "DBChart.h"
#include "DayLabel.h"
#include "RecordNavigator.h"
#include "RegionalFormats.h"

#include <QAbstractButton>
#include <QEnterEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTimeEdit>
#include <QtTest>

#include <functional>

using namespace renkalo;
using namespace renkalo::test;

namespace {

using Step = std::function<void(PageFixture &)>;

// The chart's volumes in X order, -1 for a null point.
QList<double> volumes(const DBChart *chart)
{
    QList<double> result;
    for (const ChartPoint &p : chart->series().points())
        result << (p.null ? -1 : p.y);
    return result;
}

// On the part of the cell in view: the patient column is wider than its grid.
void click(DataGrid *grid, int row, int column = 0)
{
    // Clipping to the viewport keeps the centre on the visible part, so a cell wider than the
    // viewport still gets clicked inside the grid rather than past its edge.
    const QRect cell =
        grid->visualRect(grid->model()->index(row, column)).intersected(grid->viewport()->rect());
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
}

void press(RecordNavigator *navigator, RecordNavigator::Button button)
{
    QTest::mouseClick(navigator->button(button), Qt::LeftButton);
}

// The pointer goes onto the widget from outside the daily grid.
void pointerEnters(QWidget *widget)
{
    // The cursor first goes to the window's corner and a Leave is sent, so any earlier hover ends;
    // then the cursor moves to the widget's (2,2) and the Enter carries that same point, local and
    // global.
    QCursor::setPos(widget->window()->mapToGlobal(QPoint(1, 1)));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(widget, &leave);
    QCursor::setPos(widget->mapToGlobal(QPoint(2, 2)));
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), widget->mapToGlobal(QPointF(2, 2)));
    QApplication::sendEvent(widget, &enter);
}

// A day value passed to RegionalFormats::dateText; expected label days are given relative to it,
// e.g. march1 + 4 for the second patient's day.
const double march1 = 45352;

} // namespace

// Registering Step lets a std::function travel through QTest::addColumn and QFETCH.
Q_DECLARE_METATYPE(Step)

// The charts as the user sees them follow the page's gestures: the daily chart
// always shows the current patient's days and the hourly chart the current day's
// hours, once the event queue is idle after a move, an insertion, a save, a delete
// or a re-read; Esc leaves them as they are.
class TestChartGestures : public QObject {
    Q_OBJECT
private slots:
    void gestures_data()
    {
        // The built columns say whether the chart emitted built at least once during the step; a
        // labelDay of 0 means the label must be empty.
        QTest::addColumn<Step>("step");
        QTest::addColumn<QList<double>>("daily");
        QTest::addColumn<bool>("dailyBuilt");
        QTest::addColumn<QList<double>>("hourly");
        QTest::addColumn<bool>("hourlyBuilt");
        QTest::addColumn<double>("labelDay");

        // The fixture's first patient has these day volumes and its first day these hour volumes;
        // a row that expects them with false says the chart was neither changed nor rebuilt.
        const QList<double> days{1500, 1700};
        const QList<double> hours{50, 60, 70};
        QTest::newRow("new hour typed and saved with Post") << Step([](PageFixture &f) {
            DataGrid *grid = f.hourGrid();
            QTest::keyClick(grid, Qt::Key_Insert);
            click(grid, 0, 1);
            QTest::keyClicks(grid->cellEditor(), QStringLiteral("40"));
            QTest::keyClick(grid->cellEditor(), Qt::Key_Return);
            click(grid, 0, 0);
            auto *time = qobject_cast<QTimeEdit *>(grid->cellEditor());
            QVERIFY(time);
            time->setTime(QTime(7, 30));
            QTest::keyClick(time, Qt::Key_Return);
            // The answer is queued before Post because the save question is raised during the
            // button press; the step then checks it was asked exactly once.
            f.dialogs.answer(DialogButton::Yes);
            press(f.page->DBNavigator3, RecordNavigator::Post);
            QCOMPARE(f.dialogs.askedTexts(), QStringList{saveText});
        }) << days << false << QList<double>{40, 50, 60, 70} << true
                                                            << march1;
        // The typed 99 reaches the field, but Esc returns the data set to Browse, so the hourly
        // chart keeps 50, 60, 70 and is not rebuilt.
        QTest::newRow("edit abandoned with Esc") << Step([](PageFixture &f) {
            DataGrid *grid = f.hourGrid();
            click(grid, 0, 1);
            auto *line = qobject_cast<QLineEdit *>(grid->cellEditor());
            QVERIFY(line);
            line->selectAll();
            QTest::keyClicks(line, QStringLiteral("99"));
            QTest::keyClick(line, Qt::Key_Return);
            QCOMPARE(f.hours()->fieldByName("ML").toInt(), 99);
            QTest::keyClick(grid, Qt::Key_Escape);
            QCOMPARE(f.hours()->state(), DataSetState::Browse);
        }) << days << false << hours << false << march1;
        QTest::newRow("hour deleted with the navigator") << Step([](PageFixture &f) {
            // Both answers are queued in order for the two questions the delete raises; the hour
            // with ID 100 (volume 50) goes.
            f.dialogs.answer({DialogButton::Ok, DialogButton::Yes});
            press(f.page->DBNavigator3, RecordNavigator::Delete);
            QCOMPARE(keys(f.hours()), (QList<int>{101, 102}));
        }) << days << false << QList<double>{60, 70} << true << march1;
        QTest::newRow("Refresh") << Step([](PageFixture &f) {
            // The row is changed over the second connection, so the chart can only see ML = 1
            // after Refresh re-reads the hours.
            f.other.exec("UPDATE VREMIA SET ML = 1 WHERE ID = 100");
            press(f.page->DBNavigator3, RecordNavigator::Refresh);
            QCOMPARE(f.hours()->fieldByName("ML").toInt(), 1);
        }) << days << false << QList<double>{1, 60, 70} << true << march1;
        // The second patient has one day, ID 12, volume 900, and no hours, so the hourly chart
        // empties.
        QTest::newRow("Down in the patient grid") << Step([](PageFixture &f) {
            QTest::keyClick(f.patientGrid(), Qt::Key_Down);
            QCOMPARE(keys(f.days()), QList<int>{12});
        }) << QList<double>{900} << true << QList<double>{} << true << march1 + 4;
        QTest::newRow("Page Down in the patient grid") << Step([](PageFixture &f) {
            QTest::keyClick(f.patientGrid(), Qt::Key_PageDown);
        }) << QList<double>{900} << true << QList<double>{} << true << march1 + 4;
        // The middle check proves the chart followed Last before First; the final values match the
        // start, but built must still have fired.
        QTest::newRow("patient navigator's Last, then First") << Step([](PageFixture &f) {
            press(f.page->DBNavigator1, RecordNavigator::Last);
            QCoreApplication::processEvents();
            QCOMPARE(volumes(f.page->DBChart1), QList<double>{900});
            press(f.page->DBNavigator1, RecordNavigator::First);
        }) << days << true << hours << true << march1;
        QTest::newRow("patient navigator's Next") << Step([](PageFixture &f) {
            press(f.page->DBNavigator1, RecordNavigator::Next);
        }) << QList<double>{900} << true << QList<double>{} << true << march1 + 4;
        QTest::newRow("new patient inserted") << Step([](PageFixture &f) {
            press(f.page->DBNavigator1, RecordNavigator::Insert);
            QCOMPARE(f.patients()->state(), DataSetState::Insert);
        }) << QList<double>{1} << true << QList<double>{} << true << march1 + 8; // the day without a patient
        QTest::newRow("new day inserted") << Step([](PageFixture &f) {
            // Inserting a day leaves the daily chart untouched while the hourly chart shows the
            // hour without a day and the label is empty.
            press(f.page->DBNavigator2, RecordNavigator::Insert);
            QCOMPARE(f.days()->state(), DataSetState::Insert);
        }) << days << false << QList<double>{5} << true << 0.0; // the hour without a day
        // Deleting the first day leaves 1700, whose only hour has volume 80.
        QTest::newRow("day deleted") << Step([](PageFixture &f) {
            f.dialogs.answer({DialogButton::Ok, DialogButton::Yes});
            press(f.page->DBNavigator2, RecordNavigator::Delete);
        }) << QList<double>{1700} << true << QList<double>{80} << true << march1 + 1;
        // The save question's box took the release: no cell click, yet the charts
        // show the patient the press chose.
        QTest::newRow("patient click released in the save question") << Step([](PageFixture &f) {
            // The pending hour edit makes the press on patient row 1 raise the save question,
            // answered Yes before the press.
            f.hours()->edit();
            f.hours()->setFieldByName("ML", 55);
            f.dialogs.answer(DialogButton::Yes);
            DataGrid *grid = f.patientGrid();
            const QRect cell =
                grid->visualRect(grid->model()->index(1, 0)).intersected(grid->viewport()->rect());
            QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, cell.center());
            QCOMPARE(f.dialogs.askedTexts(), QStringList{saveText});
            QCOMPARE(f.patients()->currentRow(), 1);
        }) << QList<double>{900} << true << QList<double>{} << true << march1 + 4;
        QTest::newRow("patient cell click")
            << Step([](PageFixture &f) { click(f.patientGrid(), 1); }) << QList<double>{900} << true
            << QList<double>{} << true << march1 + 4;
        // The daily chart must not rebuild when only the day moved and the pointer entered its
        // grid.
        QTest::newRow("another day, pointer enters the daily grid") << Step([](PageFixture &f) {
            QTest::keyClick(f.dayGrid(), Qt::Key_Down);
            pointerEnters(f.page->cxGrid1);
        }) << days << false << QList<double>{80} << true << march1 + 1;
        QTest::newRow("another day with the keyboard") << Step([](PageFixture &f) {
            QTest::keyClick(f.dayGrid(), Qt::Key_Down);
            QCOMPARE(keys(f.hours()), QList<int>{103});
        }) << days << false << QList<double>{80} << true << march1 + 1;
    }
    void gestures()
    {
        QFETCH(Step, step);
        QFETCH(QList<double>, daily);
        QFETCH(bool, dailyBuilt);
        QFETCH(QList<double>, hourly);
        QFETCH(bool, hourlyBuilt);
        QFETCH(double, labelDay);
        // A fresh fixture per row keeps each step's data and dialog answers independent.
        PageFixture f;
        f.sheet.show();
        // Clicks need real geometry, so the window must be exposed first.
        QVERIFY(QTest::qWaitForWindowExposed(&f.sheet));
        QCoreApplication::processEvents();
        // The spies start after the initial events are handled, so the builds from opening the
        // page are not counted.
        QSignalSpy dailyBuilds(f.page->DBChart1, &DBChart::built);
        QSignalSpy hourlyBuilds(f.page->DBChart2, &DBChart::built);
        step(f);
        // A failed QVERIFY inside the lambda only returns from the lambda, so the failure is
        // checked here.
        if (QTest::currentTestFailed())
            return;
        // What the queue held is handled; then the charts are where they stay.
        QCoreApplication::processEvents();
        // A chart whose data set is in the middle of an edit waits for its end.
        QVERIFY(!f.page->DBChart1->followPending() || f.days()->editing());
        QVERIFY(!f.page->DBChart2->followPending() || f.hours()->editing());
        // Every queued answer must have been used and no dialog left open.
        QCOMPARE(f.dialogs.pending(), 0);
        QCOMPARE(f.dialogs.unanswered(), 0);
        QCOMPARE(volumes(f.page->DBChart1), daily);
        QCOMPARE(volumes(f.page->DBChart2), hourly);
        QCOMPARE(!dailyBuilds.isEmpty(), dailyBuilt);
        QCOMPARE(!hourlyBuilds.isEmpty(), hourlyBuilt);
        QCOMPARE(f.page->LMDDBSimpleLabel1->text(),
                 labelDay == 0 ? QString() : RegionalFormats::dateText(labelDay));
    }

    // A burst of moves (a held arrow key) handled in one go costs one build of
    // each chart, once the queue is idle; until then the charts wait.
    void burstOfMovesBuildsOnce()
    {
        // One patient, ten days (IDs 10 to 19, volume 100 × d), each with one hour (ID 100 + d,
        // volume d).
        QByteArray rows = "INSERT INTO fio (ID, fio) VALUES (1, 'A');\n";
        for (int d = 0; d < 10; ++d)
            rows += "INSERT INTO SUT (ID, IDN, SUT, SUTML) VALUES (" + QByteArray::number(10 + d) +
                    ", 1, '2024-03-0" + QByteArray::number(d) + " 00:00:00', " + QByteArray::number(100 * d) +
                    ");\nINSERT INTO VREMIA (ID, IDT, VREMIA, ML) VALUES (" + QByteArray::number(100 + d) +
                    ", " + QByteArray::number(10 + d) + ", '1899-12-30 08:00:00', " + QByteArray::number(d) +
                    ");\n";
        PageFixture f(rows);
        QCoreApplication::processEvents();
        QSignalSpy hourlyBuilds(f.page->DBChart2, &DBChart::built);
        QSignalSpy dailyBuilds(f.page->DBChart1, &DBChart::built);
        for (int i = 0; i < 5; ++i) {
            // Autorepeat set to true mimics a held key; postEvent takes ownership of each event.
            QKeyEvent *down = new QKeyEvent(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier, QString(), true);
            QCoreApplication::postEvent(f.dayGrid(), down);
        }
        // Only the posted key presses are delivered, so the grid reaches row 5 while the hourly
        // chart still shows day 0's hour, volume 0.
        QCoreApplication::sendPostedEvents(f.dayGrid(), QEvent::KeyPress);
        QCOMPARE(f.days()->currentRow(), 5);
        QVERIFY(f.page->DBChart2->followPending());
        QCOMPARE(volumes(f.page->DBChart2), QList<double>{0});
        // Draining the queue builds the hourly chart once, straight to row 5's volume 5; the
        // patient did not change, so the daily chart is not rebuilt.
        QCoreApplication::processEvents();
        QCOMPARE(hourlyBuilds.count(), 1);
        QCOMPARE(dailyBuilds.count(), 0);
        QCOMPARE(volumes(f.page->DBChart2), QList<double>{5});
    }

    // An edit under way is not read: the chart waits for the browsing after it.
    void editUnderWayIsReadAfterwards()
    {
        PageFixture f;
        QCoreApplication::processEvents();
        f.patients()->next();
        // The insert starts before the queue drains, so the chart's pending follow meets an edit
        // in progress and keeps the first patient's days.
        f.days()->insert(); // before the queue was idle
        f.days()->setFieldByName("SUTML", 5);
        QCoreApplication::processEvents();
        QVERIFY(f.page->DBChart1->followPending());
        QCOMPARE(volumes(f.page->DBChart1), (QList<double>{1500, 1700}));
        QCOMPARE(f.days()->state(), DataSetState::Insert);
        // Once the insert is cancelled and the queue drains, the chart reads the second patient's
        // single day, without any save question.
        f.days()->cancel();
        QCoreApplication::processEvents();
        QCOMPARE(volumes(f.page->DBChart1), QList<double>{900});
        QVERIFY(f.dialogs.asked().isEmpty());
    }
};

// QTEST_MAIN supplies main and the application object; including the moc file is needed because
// the Q_OBJECT class lives in this source file.
QTEST_MAIN(TestChartGestures)
#include "tst_chartgestures.moc"
