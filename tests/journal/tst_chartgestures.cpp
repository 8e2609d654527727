/*
 * Drives the journal page through one user gesture per data row, then checks what the daily and
 * hourly charts and the day label show. Each row holds a step run on a fresh PageFixture, the
 * volumes each chart should hold afterwards, whether each chart was built and the day number the
 * label should show. A chart counts as built when its data set emitted controlsSuspended during
 * the step; the spies are attached only after the page opened, so the opening's own build is not
 * counted.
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
    // Points are read in the series' stored order; a null point becomes -1, so it stays apart from
    // every volume in the expected lists.
    QList<double> result;
    for (const ChartPoint &p : chart->series().points())
        result << (p.null ? -1 : p.y);
    return result;
}

// On the part of the cell in view: the patient column is wider than its grid.
void click(DataGrid *grid, int row, int column = 0)
{
    // visualRect may reach past the viewport when the column is wider than the grid; clipping to
    // the viewport keeps the click's centre on pixels that take mouse events.
    const QRect cell =
        grid->visualRect(grid->model()->index(row, column)).intersected(grid->viewport()->rect());
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
}

void press(RecordNavigator *navigator, RecordNavigator::Button button)
{
    // Clicks the navigator's own button widget, so the action goes through the button's click as a
    // user's would.
    QTest::mouseClick(navigator->button(button), Qt::LeftButton);
}

// The pointer goes onto the widget from outside the daily grid.
void pointerEnters(QWidget *widget)
{
    // The cursor is first parked at the window's corner and a Leave is sent, so the Enter that
    // follows is a fresh entry into the widget.
    QCursor::setPos(widget->window()->mapToGlobal(QPoint(1, 1)));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(widget, &leave);
    QCursor::setPos(widget->mapToGlobal(QPoint(2, 2)));
    // Local and scene positions are both (2, 2), the point the cursor was just moved to.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), widget->mapToGlobal(QPointF(2, 2)));
    QApplication::sendEvent(widget, &enter);
}

// The day number of 2024-03-01; the sample's days 10, 11 and 12 fall on it, one day after it and
// four days after it.
const double march1 = 45352;

} // namespace

// Lets a std::function be stored in a test data column and fetched back with QFETCH.
Q_DECLARE_METATYPE(Step)

// The charts as the user sees them follow the page's gestures: built again on a
// save, a patient cell click and the pointer entering the daily grid; left on
// their last data by Esc, deletes, Refresh and keyboard moves.
class TestChartGestures : public QObject {
    Q_OBJECT
private slots:
    void gestures_data()
    {
        QTest::addColumn<Step>("step");
        QTest::addColumn<QList<double>>("daily");
        QTest::addColumn<bool>("dailyBuilt");
        QTest::addColumn<QList<double>>("hourly");
        QTest::addColumn<bool>("hourlyBuilt");
        QTest::addColumn<double>("labelDay");

        // The first patient's two days and the first day's three hours: what both charts hold when
        // no step rebuilt them.
        const QList<double> days{1500, 1700};
        const QList<double> hours{50, 60, 70};
        // Insert opens the new row as row 0; the volume is typed in column 1 and the time set
        // through the QTimeEdit that column 0 opens. The queued Yes answers the save question, and
        // exactly one question may be asked.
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
            f.dialogs.answer(DialogButton::Yes);
            press(f.page->DBNavigator3, RecordNavigator::Post);
            QCOMPARE(f.dialogs.askedTexts(), QStringList{saveText});
        }) << days << false << QList<double>{40, 50, 60, 70} << true
                                                            << march1;
        // The typed 99 reaches the data set before Esc abandons the edit; the state goes back to
        // Browse and the charts keep 50, 60 and 70.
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
        // Ok and then Yes are queued for the delete's boxes; hour 100 leaves the data set while
        // the hourly chart keeps its three old points.
        QTest::newRow("hour deleted with the navigator") << Step([](PageFixture &f) {
            f.dialogs.answer({DialogButton::Ok, DialogButton::Yes});
            press(f.page->DBNavigator3, RecordNavigator::Delete);
            QCOMPARE(keys(f.hours()), (QList<int>{101, 102}));
        }) << days << false << hours << false << march1;
        // The other connection changes hour 100 behind the page; after Refresh the data set reads
        // 1, yet the chart still shows 50.
        QTest::newRow("Refresh") << Step([](PageFixture &f) {
            f.other.exec("UPDATE VREMIA SET ML = 1 WHERE ID = 100");
            press(f.page->DBNavigator3, RecordNavigator::Refresh);
            QCOMPARE(f.hours()->fieldByName("ML").toInt(), 1);
        }) << days << false << hours
                                 << false << march1;
        // Down moves to the second patient: the days table shows only day 12 and the label moves
        // four days on, while both charts keep the first patient's data.
        QTest::newRow("Down in the patient grid") << Step([](PageFixture &f) {
            QTest::keyClick(f.patientGrid(), Qt::Key_Down);
            QCOMPARE(keys(f.days()), QList<int>{12});
        }) << days << false << hours << false << march1 + 4;
        // A click on row 1 of the patient grid builds both charts again: the second patient's
        // single day of 900 and no hours.
        QTest::newRow("patient cell click")
            << Step([](PageFixture &f) { click(f.patientGrid(), 1); }) << QList<double>{900} << true
            << QList<double>{} << true << march1 + 4;
        // The keyboard selects day 11; the pointer entering the daily grid's container then builds
        // only the hourly chart, from that day's single hour of 80.
        QTest::newRow("another day, pointer enters the daily grid") << Step([](PageFixture &f) {
            QTest::keyClick(f.dayGrid(), Qt::Key_Down);
            pointerEnters(f.page->cxGrid1);
        }) << days << false << QList<double>{80} << true << march1 + 1;
        // The same move without the pointer entering: hour 103 reaches the data set, but the
        // hourly chart stays on day 10's hours.
        QTest::newRow("another day with the keyboard") << Step([](PageFixture &f) {
            QTest::keyClick(f.dayGrid(), Qt::Key_Down);
            QCOMPARE(keys(f.hours()), QList<int>{103});
        }) << days << false << hours << false << march1 + 1;
    }
    // A failed check inside the step lambda returns only from the lambda, so currentTestFailed
    // stops the comparisons that would follow a half-done step.
    void gestures()
    {
        QFETCH(Step, step);
        QFETCH(QList<double>, daily);
        QFETCH(bool, dailyBuilt);
        QFETCH(QList<double>, hourly);
        QFETCH(bool, hourlyBuilt);
        QFETCH(double, labelDay);
        PageFixture f;
        f.sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.sheet));
        // Spies are made after the fixture opened, so they see only the emissions the step causes.
        QSignalSpy dailyWalks(f.days(), &TableDataSet::controlsSuspended);
        QSignalSpy hourlyWalks(f.hours(), &TableDataSet::controlsSuspended);
        step(f);
        if (QTest::currentTestFailed())
            return;
        // All queued answers must be used up and no box left without one.
        QCOMPARE(f.dialogs.pending(), 0);
        QCOMPARE(f.dialogs.unanswered(), 0);
        QCOMPARE(volumes(f.page->DBChart1), daily);
        QCOMPARE(volumes(f.page->DBChart2), hourly);
        QCOMPARE(!dailyWalks.isEmpty(), dailyBuilt);
        QCOMPARE(!hourlyWalks.isEmpty(), hourlyBuilt);
        // The label is compared with the regional date text of labelDay, so the expected values
        // stay day numbers.
        QCOMPARE(f.page->LMDDBSimpleLabel1->text(), RegionalFormats::dateText(labelDay));
    }
};

QTEST_MAIN(TestChartGestures)
#include "tst_chartgestures.moc"
