// Builds the real main window offscreen on generated journals of 100,000 and
// 1,000,000 hourly rows (10 days a patient, 24 hours a day) and prints the median
// time of the journal page's gestures, from the input event until the page is
// updated and repainted; the start-up to the shown window against the engine's own
// opening; the bytes held per hourly row with the window up against the engine
// alone; and the build and paint of one chart alone on 31 to 100,000 points.
//
//     page_bench [--rows N] [--runs R]
//
// --rows N limits the run to one journal size; --runs R sets the repetitions of
// every timing (else 31 for a gesture at 100,000 rows and 21 at 1,000,000).

#include "Application.h"
#include "ChartSeries.h"
#include "DBChart.h"
#include "DataGrid.h"
#include "DataSetModel.h"
#include "Dialogs.h"
#include "Journal.h"
#include "JournalGenerator.h"
#include "JournalPage.h"
#include "Opn.h"
#include "PageControl.h"
#include "RecordNavigator.h"
#include "ScriptedDialogs.h"
#include "SystemColors.h"
#include "TableDataSet.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QCursor>
#include <QEnterEvent>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <sqlite3.h>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

using namespace renkalo;

namespace {

// ---- figures ------------------------------------------------------------------------

struct Figure {
    QByteArray name;
    long long size;
    double value;
    std::optional<double> fastest; // of the timed runs, for people: the runs the machine did not slow
    QByteArray unit;
    QByteArray target; // what it is compared with, for people
    std::optional<bool> met;
};

std::vector<Figure> figures;

double median(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times.empty() ? 0 : times[times.size() / 2];
}

void record(const char *name, long long size, double value, const char *unit, const QByteArray &target = {},
            std::optional<bool> met = {}, std::optional<double> fastest = {})
{
    figures.push_back({name, size, value, fastest, unit, target, met});
    std::fprintf(stderr, "  %-26s %9lld %12.3f %s\n", name, size, value, unit);
}

// The median of timed runs, in ms; a target in ms when there is one.
void recordTimes(const char *name, long long size, const std::vector<double> &times, double target = 0)
{
    const double m = median(times);
    const double fastest = times.empty() ? 0 : *std::min_element(times.begin(), times.end());
    if (target > 0)
        record(name, size, m, "ms", "<= " + QByteArray::number(target) + " ms", m <= target, fastest);
    else
        record(name, size, m, "ms", {}, {}, fastest);
}

QByteArray loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return "?";
    return file.readAll().split(' ').mid(0, 3).join(' ');
}

double msSince(const QElapsedTimer &clock)
{
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

// Whatever a step left behind, outside the timed part.
void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

double rssBytes()
{
    long long size = 0, resident = 0;
    if (std::FILE *f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%lld %lld", &size, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

// Freed memory back to the system, so that the next resident-size difference
// shows what the next step holds.
double trimmedRss()
{
    settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    malloc_trim(0);
    return rssBytes();
}

std::size_t engineBytes(const Journal &journal)
{
    return journal.ADOTable1->bytesHeld() + journal.ADOTable2->bytesHeld() + journal.ADOTable3->bytesHeld();
}

// What the page holds besides the data sets: the charts' copies of their points,
// and the row order of a grid sorted by a header click (none here: the grids read
// the data sets' rows on demand, in the data sets' order).
std::size_t pageBytes(const JournalPage &page)
{
    std::size_t bytes = 0;
    for (const DBChart *chart : {page.DBChart1, page.DBChart2})
        bytes += chart->series().points().capacity() * sizeof(ChartPoint);
    for (const DataGrid *grid : {page.DBGrid1, page.cxGrid1DBTableView1, page.cxGrid2DBTableView1})
        if (grid->dataModel()->sortColumn() >= 0)
            bytes += static_cast<std::size_t>(grid->dataModel()->rowCount()) * 2 * sizeof(int);
    return bytes;
}

// Counts the paint events of a widget, to check that the forced repaint paints.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget *widget) : QObject(widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

// ---- the window ---------------------------------------------------------------------

void waitExposed(QWidget *window)
{
    // A busy wait: QTest::qWaitForWindowExposed sleeps 10 ms between its polls.
    QElapsedTimer deadline;
    deadline.start();
    while (!(window->windowHandle() && window->windowHandle()->isExposed()) && deadline.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (!window->windowHandle() || !window->windowHandle()->isExposed()) {
        std::fprintf(stderr, "the window was never exposed\n");
        std::exit(1);
    }
    QCoreApplication::processEvents();
}

std::unique_ptr<TForm1> showWindow()
{
    // The pointer rests away from the window, as the user's does at start-up: a
    // window shown under it would take its coming onto the daily grid as a gesture.
    QCursor::setPos(-1000, -1000);
    auto window = std::make_unique<TForm1>();
    Form1 = window.get();
    window->show();
    waitExposed(window.get());
    return window;
}

std::unique_ptr<TForm1> showJournalTab()
{
    auto window = showWindow();
    window->LMDShapeLabelButton1Click();
    window->PageControl1->setCurrentIndex(1);
    settle();
    return window;
}

// The end of every timed gesture: the posted events and due timers the gesture
// left (the views' deferred layouts, and the update request that paints every
// widget the gesture marked changed into the window's backing store, as the shown
// program does), then the journal tab forced to paint with QWidget::repaint() of
// TabSheet2 (not grab(): that paints a copy besides). Qt's repaint leaves out the
// opaque children that are not dirty (grid cells, charts), whose pixels are still
// valid; the gestures count the paints of the widgets they change to check that
// those are painted within the timed part.
void finishGesture(TForm1 &window)
{
    QCoreApplication::processEvents();
    window.TabSheet2->repaint();
}

QPoint cellPoint(const DataGrid *grid, int viewRow, int column)
{
    const QRect cell = grid->visualRect(grid->model()->index(viewRow, column));
    // Inside the viewport even for the patients' column, wider than its grid.
    return {std::min(cell.center().x(), cell.left() + 8), cell.center().y()};
}

void chartsAttached(JournalPage &page, Journal &journal, bool attached)
{
    if (!attached) {
        page.DBChart1->setDataSet(nullptr, -1, -1, {});
        page.DBChart2->setDataSet(nullptr, -1, -1, {});
        return;
    }
    TableDataSet *days = journal.ADOTable2, *hours = journal.ADOTable3;
    page.DBChart1->setDataSet(days, days->fieldIndex(QStringLiteral("SUT")),
                              days->fieldIndex(QStringLiteral("SUTML")), QStringLiteral("Series1"));
    page.DBChart2->setDataSet(hours, hours->fieldIndex(QStringLiteral("VREMIA")),
                              hours->fieldIndex(QStringLiteral("ML")), QStringLiteral("Series2"));
}

// Counts the open / close notices of a data set: a gesture that re-reads it sends two.
struct StateNotices {
    explicit StateNotices(TableDataSet *table)
    {
        connection = QObject::connect(table, &TableDataSet::stateChanged, [this] { ++count; });
    }
    ~StateNotices() { QObject::disconnect(connection); }
    StateNotices(const StateNotices &) = delete;
    StateNotices &operator=(const StateNotices &) = delete;
    int count = 0;
    QMetaObject::Connection connection;
};

void check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "gesture check failed: %s\n", what);
        std::exit(1);
    }
}

// ---- the gestures -------------------------------------------------------------------

class Gestures {
public:
    Gestures(TForm1 &window, ScriptedDialogs &dialogs)
        : window(window), page(*window.journalPage), journal(*window.journal), dialogs(dialogs),
          daysChart(new PaintCounter(page.DBChart1)), hoursChart(new PaintCounter(page.DBChart2)),
          patientCells(new PaintCounter(page.DBGrid1->viewport())),
          dayCells(new PaintCounter(page.cxGrid1DBTableView1->viewport())),
          hourCells(new PaintCounter(page.cxGrid2DBTableView1->viewport()))
    {
    }

    // A left click on the other of the first two patients' cells (a move, then
    // DBGrid1CellClick: days and hours read again, both charts rebuilt when attached).
    double clickPatient()
    {
        const int target = journal.ADOTable1->currentRow() == 0 ? 1 : 0;
        DataGrid *grid = page.DBGrid1;
        const QPoint at = cellPoint(grid, grid->dataModel()->viewRow(target), 0);
        StateNotices days(journal.ADOTable2);
        const Paints before = paints();
        QElapsedTimer clock;
        clock.start();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
        finishGesture(window);
        const double ms = msSince(clock);
        check(journal.ADOTable1->currentRow() == target && days.count >= 2, "click on a patient");
        checkPainted(before, {&Paints::patientCells, &Paints::dayCells, &Paints::hourCells}, Rebuilt::Both,
                     "click on a patient");
        settle();
        return ms;
    }

    // The pointer entering the daily grid's table area after it left the grid, on
    // the other of the patient's first two days (moved there beforehand, untimed).
    double enterDaily()
    {
        TableDataSet *days = journal.ADOTable2;
        days->currentRow() == 0 ? days->next() : days->first();
        settle();
        // The page judges by where the pointer really is: it leaves for the
        // patient grid, then comes onto the table area.
        QCursor::setPos(page.DBGrid1->mapToGlobal(QPoint(5, 30)));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(page.cxGrid1, &leave);
        QWidget *area = page.cxGrid1DBTableView1->viewport();
        const QPointF local(area->width() / 2.0, area->height() / 2.0);
        QCursor::setPos(area->mapToGlobal(local.toPoint()));
        QEnterEvent enter(local, local, area->mapToGlobal(local));
        StateNotices hours(journal.ADOTable3);
        const Paints before = paints();
        QElapsedTimer clock;
        clock.start();
        QApplication::sendEvent(area, &enter);
        finishGesture(window);
        const double ms = msSince(clock);
        check(hours.count >= 2, "pointer entering the daily grid");
        checkPainted(before, {&Paints::hourCells}, Rebuilt::Hours, "pointer entering the daily grid");
        settle();
        return ms;
    }

    double downPatients()
    {
        TableDataSet *patients = journal.ADOTable1;
        // Not from the last row, where Down appends a new patient.
        if (patients->currentRow() >= patients->recordCount() - 2) {
            patients->first();
            settle();
        }
        const int from = patients->currentRow();
        const Paints before = paints();
        QElapsedTimer clock;
        clock.start();
        QTest::keyClick(page.DBGrid1, Qt::Key_Down);
        finishGesture(window);
        const double ms = msSince(clock);
        check(patients->currentRow() == from + 1, "Down in the patients");
        // Both charts follow the new patient once the queue is idle, within the
        // gesture.
        checkPainted(before, {&Paints::patientCells, &Paints::dayCells, &Paints::hourCells}, Rebuilt::Both,
                     "Down in the patients");
        check(!page.DBChart1->followPending() && !page.DBChart2->followPending(), "charts of the new patient");
        settle();
        return ms;
    }

    // Down in the daily grid: the hours and the hourly chart follow the new day.
    double downDays()
    {
        TableDataSet *days = journal.ADOTable2;
        if (days->currentRow() >= days->recordCount() - 1) {
            days->first();
            settle();
        }
        const int from = days->currentRow();
        const Paints before = paints();
        QElapsedTimer clock;
        clock.start();
        QTest::keyClick(page.cxGrid1DBTableView1, Qt::Key_Down);
        finishGesture(window);
        const double ms = msSince(clock);
        check(days->currentRow() == from + 1, "Down in the days");
        checkPainted(before, {&Paints::dayCells, &Paints::hourCells}, Rebuilt::Hours, "Down in the days");
        check(!page.DBChart2->followPending(), "chart of the new day");
        settle();
        return ms;
    }

    // Down in the hourly grid moves no chart's master: the charts stay.
    double downHours()
    {
        TableDataSet *hours = journal.ADOTable3;
        if (hours->currentRow() >= hours->recordCount() - 1) {
            hours->first();
            settle();
        }
        const int from = hours->currentRow();
        const Paints before = paints();
        QElapsedTimer clock;
        clock.start();
        QTest::keyClick(page.cxGrid2DBTableView1, Qt::Key_Down);
        finishGesture(window);
        const double ms = msSince(clock);
        check(hours->currentRow() == from + 1, "Down in the hours");
        checkPainted(before, {&Paints::hourCells}, Rebuilt::None, "Down in the hours");
        settle();
        return ms;
    }

    // Where the time of the Post click goes, from the click: the save question
    // asked (the editor's text written), the data set back in browsing after the
    // row was written and committed (the hourly chart rebuilt by then, as it
    // hears the state first), and the end (the other notices, the hourly sum run
    // again, the repaint).
    struct PostSteps {
        double asked = 0;
        double browsing = 0;
        double total = 0;
    };

    // Insert in the hourly grid, a click on the new row's volume cell (the editor
    // opens), three digits, then the hourly navigator's Post with the save question
    // answered Yes. Each input event is timed to its repaint; returns the sum, and
    // the steps of the Post.
    std::pair<double, PostSteps> saveHour()
    {
        TableDataSet *hours = journal.ADOTable3;
        DataGrid *grid = page.cxGrid2DBTableView1;
        const int before = hours->recordCount();
        const qsizetype asked = dialogs.asked().size();
        double total = 0;
        QElapsedTimer clock;
        const auto timed = [&](const std::function<void()> &input) {
            clock.start();
            input();
            finishGesture(window);
            const double ms = msSince(clock);
            total += ms;
            return ms;
        };
        timed([&] { QTest::keyClick(grid, Qt::Key_Insert); });
        check(hours->state() == DataSetState::Insert, "Insert in the hours");
        const QPoint at = cellPoint(grid, grid->dataModel()->viewRow(hours->currentRow()), 1);
        timed([&] { QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at); });
        QWidget *editor = grid->cellEditor();
        check(editor != nullptr, "the volume editor opening");
        for (const char digit : {'1', '2', '5'})
            timed([&] { QTest::keyClick(editor, digit); });

        dialogs.answer(DialogButton::Yes);
        PostSteps steps;
        DialogPresenter scripted = Dialogs::setPresenter({});
        Dialogs::setPresenter([&](const DialogRequest &request) {
            steps.asked = msSince(clock);
            return scripted(request);
        });
        const QMetaObject::Connection browsing = QObject::connect(hours, &TableDataSet::stateChanged, [&] {
            if (hours->state() == DataSetState::Browse && steps.browsing == 0)
                steps.browsing = msSince(clock);
        });
        const Paints beforePost = paints();
        steps.total = timed(
            [&] { QTest::mouseClick(page.DBNavigator3->button(RecordNavigator::Post), Qt::LeftButton); });
        QObject::disconnect(browsing);
        Dialogs::setPresenter(std::move(scripted));
        check(hours->state() == DataSetState::Browse && hours->recordCount() == before + 1 &&
                  dialogs.asked().size() == asked + 1 && dialogs.pending() == 0 && steps.asked > 0 &&
                  steps.browsing > 0,
              "the hour saved after the save question");
        checkPainted(beforePost, {&Paints::hourCells}, Rebuilt::Hours, "the hour saved");
        settle();
        return {total, steps};
    }

    // The forced repaint alone, nothing changed: what every gesture figure includes.
    double repaintOnly()
    {
        QElapsedTimer clock;
        clock.start();
        finishGesture(window);
        return msSince(clock);
    }

private:
    struct Paints {
        int daysChart, hoursChart, patientCells, dayCells, hourCells;
    };

    Paints paints() const
    {
        return {daysChart->count, hoursChart->count, patientCells->count, dayCells->count, hourCells->count};
    }

    enum class Rebuilt { None, Hours, Both };

    // The grids a gesture changes were painted within its timed part, and the
    // charts it rebuilt while they are attached.
    void checkPainted(const Paints &before, std::initializer_list<int Paints::*> grids, Rebuilt charts,
                      const char *what) const
    {
        const Paints now = paints();
        for (int Paints::*grid : grids)
            check(now.*grid > before.*grid, what);
        if (charts != Rebuilt::None && page.DBChart2->dataSet())
            check(now.hoursChart > before.hoursChart, what);
        if (charts == Rebuilt::Both && page.DBChart1->dataSet())
            check(now.daysChart > before.daysChart, what);
    }

    TForm1 &window;
    JournalPage &page;
    Journal &journal;
    ScriptedDialogs &dialogs;
    PaintCounter *daysChart, *hoursChart, *patientCells, *dayCells, *hourCells;
};

// ---- one journal size ---------------------------------------------------------------

void measureSize(const QTemporaryDir &dir, int rows, int runs, ScriptedDialogs &dialogs, double windowBaseRss,
                 double engineBaseRss)
{
    const QString folder = dir.filePath(QStringLiteral("rows-%1").arg(rows));
    QDir().mkpath(folder);
    QDir::setCurrent(folder);
    const QString path = QDir(folder).absoluteFilePath(QStringLiteral("Renkalo.mdb"));
    QElapsedTimer generation;
    generation.start();
    const int written = bench::generateJournal(path, rows);
    std::fprintf(stderr, "%d hourly rows (%d written) generated in %.1f s\n", rows, written,
                 static_cast<double>(generation.elapsed()) / 1000);
    const int gestureRuns = runs > 0 ? runs : rows >= 1000000 ? 21 : 31;
    const int startRuns = runs > 0 ? runs : rows >= 1000000 ? 11 : 15;
    const double gestureTarget = rows >= 1000000 ? 50 : 16;

    // Start-up: the engine's own opening and the window up to its first exposure,
    // alternating which goes first.
    std::vector<double> engineTimes, windowTimes;
    for (int i = 0; i < startRuns; ++i) {
        for (int which = 0; which < 2; ++which) {
            if ((which == 0) == (i % 2 == 0)) {
                QElapsedTimer clock;
                clock.start();
                auto journal = std::make_unique<Journal>(nullptr, path);
                journal->open();
                engineTimes.push_back(msSince(clock));
            } else {
                QElapsedTimer clock;
                clock.start();
                auto window = showWindow();
                windowTimes.push_back(msSince(clock));
                window.reset();
                settle();
            }
        }
    }
    const double engineOpen = median(engineTimes);
    const double startup = median(windowTimes);
    const double fastestEngine = *std::min_element(engineTimes.begin(), engineTimes.end());
    const double fastestWindow = *std::min_element(windowTimes.begin(), windowTimes.end());

    // Memory of the engine alone, then of the window, each from a trimmed heap and
    // less what the same step holds on a journal of two patients (the window's own
    // widgets, buffers and caches), per hourly row.
    double engineHeld = 0, engineRss = 0;
    {
        const double base = trimmedRss();
        Journal journal(nullptr, path);
        journal.open();
        engineHeld = static_cast<double>(engineBytes(journal));
        engineRss = rssBytes() - base - engineBaseRss;
    }
    const double base = trimmedRss();
    auto window = showJournalTab();
    Journal &journal = *window->journal;
    JournalPage &page = *window->journalPage;
    const double windowHeld = static_cast<double>(engineBytes(journal) + pageBytes(page));
    const double windowRss = rssBytes() - base - windowBaseRss;
    check(journal.ADOTable1->recordCount() > 2 && journal.ADOTable3->recordCount() > 2, "the journal opened");

    Gestures g(*window, dialogs);
    std::vector<double> repaint, click, clickBare, enter, enterBare, downP, downD, downH, save, savePost, postAsked,
        postBrowsing, postRest, commit;
    for (int i = 0; i < gestureRuns; ++i)
        repaint.push_back(g.repaintOnly());
    // With and without the charts in turn, so that both see the same machine. A
    // detached chart hears nothing of its data set: it is neither built nor
    // painted again by the gesture.
    journal.ADOTable1->first();
    settle();
    for (int i = 0; i < gestureRuns; ++i) {
        for (int pass = 0; pass < 2; ++pass) {
            const bool charts = (pass == 0) == (i % 2 == 0);
            chartsAttached(page, journal, charts);
            settle();
            (charts ? click : clickBare).push_back(g.clickPatient());
            (charts ? enter : enterBare).push_back(g.enterDaily());
        }
    }
    chartsAttached(page, journal, true);
    settle();
    for (int i = 0; i < gestureRuns; ++i)
        downP.push_back(g.downPatients());
    for (int i = 0; i < gestureRuns; ++i)
        downD.push_back(g.downDays());
    for (int i = 0; i < gestureRuns; ++i)
        downH.push_back(g.downHours());
    // Last, as it writes the file. In turn with a bare commit of one row on a file
    // of its own in the same folder, with SQLite's defaults as the journal has them:
    // what the disk asks of any save.
    sqlite3 *probe = nullptr;
    sqlite3_open(QFile::encodeName(QDir(folder).absoluteFilePath(QStringLiteral("probe.db"))).constData(),
                 &probe);
    bench::execOrExit(probe, "CREATE TABLE probe (value INTEGER)");
    for (int i = 0; i < gestureRuns; ++i) {
        const auto [all, post] = g.saveHour();
        save.push_back(all);
        savePost.push_back(post.total);
        postAsked.push_back(post.asked);
        postBrowsing.push_back(post.browsing - post.asked);
        postRest.push_back(post.total - post.browsing);
        QElapsedTimer clock;
        clock.start();
        bench::execOrExit(probe, "INSERT INTO probe (value) VALUES (1)");
        commit.push_back(msSince(clock));
    }
    sqlite3_close(probe);

    for (const auto &[name, times] : {std::pair{"click_patient", &click},
                                      {"enter_daily", &enter},
                                      {"down_patients", &downP},
                                      {"down_days", &downD},
                                      {"down_hours", &downH},
                                      {"save_hour", &save},
                                      {"save_hour_post", &savePost}})
        recordTimes(name, rows, *times, gestureTarget);
    recordTimes("save_post_to_question", rows, postAsked);
    recordTimes("save_post_write_chart", rows, postBrowsing);
    recordTimes("save_post_after", rows, postRest);
    recordTimes("sqlite_commit", rows, commit);
    recordTimes("click_patient_nocharts", rows, clickBare);
    recordTimes("enter_daily_nocharts", rows, enterBare);
    recordTimes("page_repaint", rows, repaint);
    record("startup_window", rows, startup, "ms", "<= 1.5 x engine_open", startup <= 1.5 * engineOpen,
           fastestWindow);
    record("engine_open", rows, engineOpen, "ms", {}, {}, fastestEngine);
    record("bytes_per_row", rows, windowHeld / written, "bytes", "<= 1.1 x engine",
           windowHeld <= 1.1 * engineHeld);
    record("bytes_per_row_engine", rows, engineHeld / written, "bytes");
    record("rss_per_row", rows, windowRss / written, "bytes");
    record("rss_per_row_engine", rows, engineRss / written, "bytes");

    window.reset();
    settle();
}

// The resident memory a window on a journal of two patients adds, and that of the
// engine alone there: what does not grow with the rows. A window goes through the
// gestures once before, so that one-time costs (fonts, style, pictures) are paid.
std::pair<double, double> fixedRss(const QTemporaryDir &dir, ScriptedDialogs &dialogs)
{
    const QString folder = dir.filePath(QStringLiteral("small"));
    QDir().mkpath(folder);
    QDir::setCurrent(folder);
    const QString path = QDir(folder).absoluteFilePath(QStringLiteral("Renkalo.mdb"));
    bench::generateJournal(path, 480);
    {
        auto window = showJournalTab();
        Gestures g(*window, dialogs);
        g.clickPatient();
        g.enterDaily();
        g.downPatients();
        g.downDays();
        g.downHours();
        g.saveHour();
    }
    double base = trimmedRss();
    double engine = 0;
    {
        Journal journal(nullptr, path);
        journal.open();
        engine = rssBytes() - base;
    }
    base = trimmedRss();
    auto window = showJournalTab();
    const double shown = rssBytes() - base;
    return {shown, engine};
}

// ---- one chart alone ----------------------------------------------------------------

void measureChart(const QTemporaryDir &dir, int points, int runs)
{
    const QString path = dir.filePath(QStringLiteral("chart-%1.mdb").arg(points));
    // One patient, one day of `points` hours.
    bench::generateJournal(path, points, points);
    Journal journal(nullptr, path);
    journal.open();
    TableDataSet *hours = journal.ADOTable3;
    DBChart chart;
    chart.setTitle(QStringLiteral("Динамика почасового диуреза"));
    chart.setGradient(QColor::fromRgb(SystemColors::clSilver), QColor(122, 122, 122));
    chart.setChartColor(QColor::fromRgb(SystemColors::clBtnFace));
    chart.resize(328, 145);
    chart.setDataSet(hours, hours->fieldIndex(QStringLiteral("VREMIA")),
                     hours->fieldIndex(QStringLiteral("ML")), QStringLiteral("Series2"));
    check(chart.series().count() == points, "the chart holding every hour");
    std::vector<double> build, paint, both;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        chart.build();
        const double built = msSince(clock);
        // grab() renders the chart into a new picture: a full paint.
        const QPixmap picture = chart.grab();
        const double total = msSince(clock);
        build.push_back(built);
        paint.push_back(total - built);
        both.push_back(total);
    }
    recordTimes("chart_build_paint", points, both, points == 1000 ? 8 : 0);
    recordTimes("chart_build", points, build);
    recordTimes("chart_paint", points, paint);
}

int argument(const QStringList &args, const QString &name)
{
    const qsizetype at = args.indexOf(name);
    if (at < 0)
        return 0;
    bool ok = false;
    const int value = at + 1 < args.size() ? args[at + 1].toInt(&ok) : 0;
    if (!ok || value <= 0) {
        std::fprintf(stderr, "usage: page_bench [--rows N] [--runs R]\n");
        std::exit(2);
    }
    return value;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    setUpApplication(application);
    // After the program's real boxes are installed: every dialog is answered here.
    ScriptedDialogs dialogs;

    const QStringList args = QCoreApplication::arguments();
    const int onlyRows = argument(args, QStringLiteral("--rows"));
    const int runs = argument(args, QStringLiteral("--runs"));
    QTemporaryDir dir;
    const QString start = QDir::currentPath();
    const QByteArray loadBefore = loadAverage();

    std::fprintf(stderr, "charts alone\n");
    for (int points : {31, 1000, 100000})
        measureChart(dir, points, runs > 0 ? runs : points >= 100000 ? 15 : 31);

    const auto [windowBase, engineBase] = fixedRss(dir, dialogs);
    const std::vector<int> sizes =
        onlyRows > 0 ? std::vector<int>{onlyRows} : std::vector<int>{100000, 1000000};
    for (int rows : sizes)
        measureSize(dir, rows, runs, dialogs, windowBase, engineBase);
    QDir::setCurrent(start);

    const qsizetype saves =
        std::count_if(dialogs.asked().begin(), dialogs.asked().end(), [](const DialogRequest &r) {
            return r.text == QStringLiteral("Хотите занести текущую запись в базу данных?");
        });
    if (dialogs.unanswered() > 0 || saves != dialogs.asked().size()) {
        std::fprintf(stderr, "unexpected dialogs:\n");
        for (const QString &text : dialogs.askedTexts())
            std::fprintf(stderr, "  %s\n", qPrintable(text));
        return 1;
    }

    std::printf("%-24s %9s %12s %12s %6s  %-22s %s\n", "figure", "size", "median", "fastest", "unit",
                "target", "");
    for (const Figure &f : figures) {
        const QByteArray fastest = f.fastest ? QByteArray::number(*f.fastest, 'f', 3) : QByteArray();
        const char *verdict = !f.met ? "" : *f.met ? "met" : "MISSED";
        std::printf("%-24s %9lld %12.3f %12s %6s  %-22s %s\n", f.name.constData(), f.size, f.value,
                    fastest.constData(), f.unit.constData(), f.target.constData(), verdict);
    }
    std::printf("load average before and after (1, 5, 15 min): %s / %s\n", loadBefore.constData(),
                loadAverage().constData());
    std::printf(
        "sizes: hourly rows asked for (the journals hold whole days) or chart points; times are medians;\n"
        "each gesture from its input event to the journal tab repainted (page_repaint: the repaint alone);\n"
        "down_patients and down_days with the charts of the new patient or day built and painted;\n"
        "*_nocharts: the same gestures with both charts detached (neither built nor painted), in turn;\n"
        "save_hour: Insert, a click, three digits and Post, each repainted, summed; save_hour_post: Post;\n"
        "save_post_*: its steps (to the save question; the write, commit and hourly chart; the rest);\n"
        "sqlite_commit: a bare one-row commit on the same disk, with SQLite's defaults;\n"
        "bytes_per_row: the data sets' bytes plus the page's own, per hourly row; rss_per_row: resident\n"
        "growth per hourly row, less that of the same step on a journal of two patients\n");
    for (const Figure &f : figures)
        std::printf("figure %s %lld %.3f\n", f.name.constData(), f.size, f.value);
    return 0;
}
