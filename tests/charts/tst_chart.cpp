/*
 * Exercises the two journal charts bound to the daily and hourly data sets. It checks which points
 * they read, when an event rebuilds them at once and when the rebuild waits for an idle event
 * queue, and how they recover from a failed walk. It also checks how they paint the frame,
 * gradient, walls and red ribbon, and how they zoom and scroll. The Charts fixture opens a journal
 * on a temporary file with both charts already bound, so opening builds them, and signal spies on
 * controlsSuspended count the walks that build each chart. Dialogs are scripted, and helpers grab
 * a chart's image and count its red pixels.
 */
#include "DBChart.h"
#include "ErrorReporting.h"
#include "Journal.h"
#include "JournalFixture.h"
#include "ScriptedDialogs.h"
#include "SystemColors.h"
#include "TableDataSet.h"

#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QtTest>

#include <functional>

using namespace renkalo;
using namespace renkalo::test;

namespace {

// These are the titles as the journal page sets them; the background test looks for this white
// text at the top.
const QString dailyTitle = QStringLiteral("Динамика суточного диуреза");
const QString hourlyTitle = QStringLiteral("Динамика почасового диуреза");

// The two charts as the journal page sets them up, over a journal opened on a
// temporary file; the charts are bound before the data sets open, as at start-up.
struct Charts {
    // Members are initialised in declaration order. The file exists before the journal and the
    // other program open its path, and the spies attach only once the journal has its tables.
    JournalFile file;
    // The dialogs are constructed before the journal and destroyed after it.
    // journalThatFailedToOpen reads the dialogs raised while the journal opens.
    ScriptedDialogs dialogs;
    Journal journal;
    // A second handle on the same file, used with exec() to change rows behind the journal's back.
    OtherProgram other;
    DBChart DBChart1;
    DBChart DBChart2;
    // A build walks its data set with controls suspended, so a non-empty spy means that chart was
    // rebuilt.
    QSignalSpy dailyWalks;
    QSignalSpy hourlyWalks;

    // A non-empty path opens the journal elsewhere, as for a missing file. The charts are bound
    // first, and journal.open() comes last.
    explicit Charts(const QByteArray &rows = sampleRows, const QString &path = {})
        : file(rows), journal(nullptr, path.isEmpty() ? file.path : path), other(file.path),
          dailyWalks(journal.ADOTable2, &TableDataSet::controlsSuspended),
          hourlyWalks(journal.ADOTable3, &TableDataSet::controlsSuspended)
    {
        DBChart1.setTitle(dailyTitle);
        DBChart1.setGradient(QColor::fromRgb(SystemColors::clSilver), QColor(114, 114, 114));
        DBChart1.setChartColor(QColor::fromRgb(SystemColors::clSilver));
        // On the daily chart, SUT gives x and SUTML gives the volume; the hourly chart uses VREMIA
        // and ML.
        DBChart1.setDataSet(days(), days()->fieldIndex("SUT"), days()->fieldIndex("SUTML"), "Series1");
        DBChart2.setTitle(hourlyTitle);
        DBChart2.setGradient(QColor::fromRgb(SystemColors::clSilver), QColor(122, 122, 122));
        DBChart2.setChartColor(QColor::fromRgb(SystemColors::clBtnFace));
        DBChart2.setDataSet(hours(), hours()->fieldIndex("VREMIA"), hours()->fieldIndex("ML"), "Series2");
        DBChart1.resize(328, 145);
        DBChart2.resize(328, 145);
        journal.open();
    }
    TableDataSet *patients() const { return journal.ADOTable1; }
    TableDataSet *days() const { return journal.ADOTable2; }
    TableDataSet *hours() const { return journal.ADOTable3; }
};

// Null points become −1, the same mark that rowVolumes gives an empty volume, so the two lists
// compare directly.
QList<double> volumes(const DBChart &chart)
{
    QList<double> result;
    for (const ChartPoint &p : chart.series().points())
        result << (p.null ? -1 : p.y);
    return result;
}

QImage shot(DBChart &chart)
{
    // Converting fixes one pixel format, so pixel colours compare exactly.
    return chart.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

bool isRed(QRgb c)
{
    // A loose check for the ribbon's red that allows for shading.
    return qRed(c) >= 150 && qGreen(c) < 60 && qBlue(c) < 60;
}

int redIn(const QImage &image, int x)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        count += isRed(image.pixel(x, y));
    return count;
}

int redPixels(const QImage &image)
{
    int count = 0;
    for (int x = 0; x < image.width(); ++x)
        count += redIn(image, x);
    return count;
}

QByteArray daysOf(const QByteArray &values)
{
    // Adds two patients and the given SUT rows; the values decide which patient each row belongs
    // to.
    return "INSERT INTO fio (ID, fio) VALUES (1, 'Иванов'), (2, 'Петров');\n"
           "INSERT INTO SUT (ID, IDN, SUT, SUTML) VALUES " +
           values + ";\n";
}

// The volumes of a data set's rows in the order of their dates or times.
QList<double> rowVolumes(const TableDataSet *table, const char *x, const char *y)
{
    std::vector<std::pair<double, double>> rows;
    for (int r = 0; r < table->recordCount(); ++r) {
        const QVariant volume = table->value(r, table->fieldIndex(y));
        rows.emplace_back(table->value(r, table->fieldIndex(x)).toDouble(), volume.isValid() ? volume.toDouble() : -1);
    }
    // A stable sort by x keeps rows with equal dates in their order. An empty date reads as 0 and
    // sorts first, as it does in the chart.
    std::stable_sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<double> result;
    for (const auto &row : rows)
        result << row.second;
    return result;
}

using Step = std::function<void(Charts &)>;

} // namespace

Q_DECLARE_METATYPE(Step)

class TestChart : public QObject {
    Q_OBJECT
private slots:
    void builtWhenTheDataSetsOpen()
    {
        Charts c;
        QCOMPARE(c.DBChart1.seriesName(), QStringLiteral("Series1"));
        QVERIFY(c.DBChart1.upToDate());
        QVERIFY(c.DBChart2.upToDate());
        // There are two daily points and three hourly ones. Hour x values are fractions of a day,
        // for example 8.0 / 24 for 08:00.
        QCOMPARE(c.DBChart1.series().points(), (std::vector<ChartPoint>{{45352, 1500}, {45353, 1700}}));
        QCOMPARE(c.DBChart2.series().points(),
                 (std::vector<ChartPoint>{{8.0 / 24, 50}, {9.0 / 24, 60}, {10.0 / 24, 70}}));
        // The walk leaves the data sets where they were, told once.
        QCOMPARE(c.days()->currentRow(), 0);
        // After the building walk the days are back on their first row, with controls enabled, the
        // cursor restored and no dialog raised.
        QVERIFY(c.days()->bof() && !c.days()->eof());
        QVERIFY(!c.days()->controlsDisabled());
        QVERIFY(!QGuiApplication::overrideCursor());
        QVERIFY(c.dialogs.asked().isEmpty());
        // Two consecutive dates span one day: times of day, as for the hours.
        QVERIFY(!c.DBChart1.bottomAxis().showsDates());
        QVERIFY(!c.DBChart2.bottomAxis().showsDates());
    }

    // Rows in any order, an empty date, an empty volume.
    void pointsInTimeOrder()
    {
        Charts c(daysOf("(1, 1, '2024-03-03 00:00:00', 300), (2, 1, '2024-03-01 00:00:00', 100),"
                        " (3, 1, NULL, 50), (4, 1, '2024-03-02 00:00:00', NULL)"));
        // The empty date becomes x 0 and sorts first. The empty volume becomes a point flagged
        // null with y 0, and the row order does not matter.
        QCOMPARE(c.DBChart1.series().points(),
                 (std::vector<ChartPoint>{{0, 50}, {45352, 100}, {45353, 0, true}, {45354, 300}}));
        // The empty date stretches the axis back to the origin.
        QCOMPARE(c.DBChart1.bottomAxis().minimum(), 0.0);
        QCOMPARE(c.DBChart1.leftAxis().minimum(), 0.0);
        // The walk still leaves the data set on its first row by key, ID 1.
        QCOMPARE(c.days()->currentKey().toInt(), 1);
    }

    // Which events rebuild a chart at once, inside the event, and which leave it
    // as it was until the queue is idle; then each chart holds its data set's rows.
    void rebuilds_data()
    {
        // The columns are the action, then for each chart its volumes right after the action and
        // whether it was rebuilt inside it.
        QTest::addColumn<Step>("step");
        QTest::addColumn<QList<double>>("daily");
        QTest::addColumn<bool>("dailyBuilt");
        QTest::addColumn<QList<double>>("hourly");
        QTest::addColumn<bool>("hourlyBuilt");

        const QList<double> days{1500, 1700};
        const QList<double> hours{50, 60, 70};
        // A saved day rebuilds the daily chart inside the save, and the hourly chart is left
        // untouched.
        QTest::newRow("day saved") << Step([](Charts &c) {
            c.dialogs.answer(DialogButton::Yes);
            c.days()->edit();
            c.days()->setFieldByName("SUTML", 1600);
            c.days()->post();
        }) << QList<double>{1600, 1700}
                                   << true << hours << false;
        QTest::newRow("new hour saved") << Step([](Charts &c) {
            c.dialogs.answer(DialogButton::Yes);
            c.hours()->append();
            c.hours()->setFieldByName("VREMIA", 7.0 / 24);
            c.hours()->setFieldByName("ML", 40);
            c.hours()->post();
        }) << days << false << QList<double>{40, 50, 60, 70}
                                        << true;
        // An hour saved without a volume shows as a null point, which is −1 in these lists.
        QTest::newRow("hour saved without a volume") << Step([](Charts &c) {
            c.dialogs.answer(DialogButton::Yes);
            c.hours()->edit();
            c.hours()->setFieldByName("ML", QVariant());
            c.hours()->post();
        }) << days << false << QList<double>{-1, 60, 70}
                                                     << true;
        // Cancelling an edit rebuilds nothing, and the points stay as they were.
        QTest::newRow("edit abandoned with Esc") << Step([](Charts &c) {
            c.days()->edit();
            c.days()->setFieldByName("SUTML", 999);
            c.days()->cancel();
        }) << days << false << hours << false;
        // A refused save drops the up-to-date mark, so the cancel that follows rebuilds the daily
        // chart at once.
        QTest::newRow("save refused, then abandoned") << Step([](Charts &c) {
            c.dialogs.answer(DialogButton::No);
            c.days()->edit();
            c.days()->setFieldByName("SUTML", 999);
            runGuarded([&] { c.days()->post(); });
            c.days()->cancel();
        }) << days << true << hours << false;
        // Moving off an edited but unchanged row settles it and rebuilds the chart at once.
        QTest::newRow("unchanged row settled by a move") << Step([](Charts &c) {
            c.days()->edit();
            c.days()->next();
        }) << days << true << hours << false;
        // Deletions leave both charts as they were. The rebuild waits for the queue, and
        // processEvents() in rebuilds() brings the points in line.
        QTest::newRow("day deleted") << Step([](Charts &c) {
            c.dialogs.answer(DialogButton::Yes);
            c.days()->remove();
        }) << days << false << hours << false;
        QTest::newRow("hour deleted") << Step([](Charts &c) {
            c.dialogs.answer(DialogButton::Yes);
            c.hours()->remove();
        }) << days << false << hours << false;
        QTest::newRow("hour deleted after a refused save") << Step([](Charts &c) {
            c.dialogs.answer(DialogButton::No).answer(DialogButton::Yes);
            c.hours()->edit();
            c.hours()->setFieldByName("ML", 99);
            runGuarded([&] { c.hours()->post(); });
            c.hours()->remove();
        }) << days << false << hours << false;
        QTest::newRow("new hour dropped after a refused save") << Step([](Charts &c) {
            c.dialogs.answer(DialogButton::No);
            c.hours()->append();
            c.hours()->setFieldByName("ML", 99);
            runGuarded([&] { c.hours()->post(); });
            c.hours()->remove();
        }) << days << false << hours << false;
        // refresh() does not rebuild inside the event; the row changed by the other program
        // reaches the chart only once the queue runs.
        QTest::newRow("refresh") << Step([](Charts &c) {
            c.other.exec("UPDATE SUT SET SUTML = 1 WHERE ID = 10");
            c.days()->refresh();
        }) << days << false << hours
                                 << false;
        // Moving to another patient with the keyboard alone does not rebuild either chart in the
        // event.
        QTest::newRow("keyboard move to another patient")
            << Step([](Charts &c) { c.patients()->next(); }) << days << false << hours << false;
        QTest::newRow("patient saved") << Step([](Charts &c) {
            c.dialogs.answer(DialogButton::Yes);
            c.patients()->edit();
            c.patients()->setFieldByName("fio", "Сидоров");
            c.patients()->post();
        }) << days << false << hours << false;
        // A cell click on the second patient rebuilds both charts at once: one day of 900 and no
        // hours.
        QTest::newRow("patient cell click") << Step([](Charts &c) {
            c.patients()->next();
            c.journal.DBGrid1CellClick();
        }) << QList<double>{900} << true << QList<double>{}
                                            << true;
        // Clicking the current patient rereads the file, so the day changed by the other program
        // shows 1 at once.
        QTest::newRow("click on the current patient, file changed") << Step([](Charts &c) {
            c.other.exec("UPDATE SUT SET SUTML = 1 WHERE ID = 10");
            c.journal.DBGrid1CellClick();
        }) << QList<double>{1, 1700} << true << hours << true;
        QTest::newRow("another day, pointer resting")
            << Step([](Charts &c) { c.days()->next(); }) << days << false << hours << false;
        // The hourly chart follows the current day only when the pointer enters the daily grid;
        // the second day's hours are a single 80.
        QTest::newRow("another day, pointer enters the daily grid") << Step([](Charts &c) {
            c.days()->next();
            c.journal.cxGrid1MouseEnter();
        }) << days << false << QList<double>{80} << true;
    }
    void rebuilds()
    {
        QFETCH(Step, step);
        QFETCH(QList<double>, daily);
        QFETCH(bool, dailyBuilt);
        QFETCH(QList<double>, hourly);
        QFETCH(bool, hourlyBuilt);
        Charts c;
        // The spies are cleared so the build made by opening the journal is not counted.
        c.dailyWalks.clear();
        c.hourlyWalks.clear();
        step(c);
        // Every scripted answer must have been used, and no dialog may go unanswered.
        QCOMPARE(c.dialogs.pending(), 0);
        QCOMPARE(c.dialogs.unanswered(), 0);
        QCOMPARE(volumes(c.DBChart1), daily);
        QCOMPARE(volumes(c.DBChart2), hourly);
        QCOMPARE(!c.dailyWalks.isEmpty(), dailyBuilt);
        QCOMPARE(!c.hourlyWalks.isEmpty(), hourlyBuilt);
        QVERIFY(!QGuiApplication::overrideCursor());
        // Letting queued events run brings in any deferred rebuild, after which both charts match
        // their data sets' rows.
        QCoreApplication::processEvents();
        QCOMPARE(volumes(c.DBChart1), rowVolumes(c.days(), "SUT", "SUTML"));
        QCOMPARE(volumes(c.DBChart2), rowVolumes(c.hours(), "VREMIA", "ML"));
    }

    // The mark: set by a build, dropped by the first step of a save, which builds
    // again once the data set is back to browsing.
    void upToDateMark()
    {
        Charts c;
        c.days()->edit();
        QVERIFY(c.DBChart1.upToDate());
        c.days()->setFieldByName("SUTML", 1);
        QVERIFY(c.DBChart1.upToDate());
        c.dialogs.answer(DialogButton::No);
        runGuarded([&] { c.days()->post(); });
        // The refused save drops the mark yet leaves the old points, 1500 and 1700, not the 1
        // being edited.
        QVERIFY(!c.DBChart1.upToDate());
        QCOMPARE(volumes(c.DBChart1), (QList<double>{1500, 1700}));
        c.days()->cancel();
        QVERIFY(c.DBChart1.upToDate());
    }

    void closingClears()
    {
        Charts c;
        // Closing the data set empties the series and the left axis's range, and drops the mark.
        c.days()->close();
        QVERIFY(c.DBChart1.series().isEmpty());
        QVERIFY(!c.DBChart1.leftAxis().hasRange());
        QVERIFY(!c.DBChart1.upToDate());
        c.DBChart1.build(); // closed: nothing
        QVERIFY(c.DBChart1.series().isEmpty());
        c.days()->open();
        QCOMPARE(volumes(c.DBChart1), (QList<double>{1500, 1700}));
    }

    void journalThatFailedToOpen()
    {
        QTemporaryDir dir;
        // The journal's file lies in a directory that does not exist, so opening fails with a
        // dialog and both charts stay empty.
        Charts c(sampleRows, dir.filePath("missing/Renkalo.mdb"));
        QVERIFY(!c.dialogs.asked().isEmpty());
        for (DBChart *chart : {&c.DBChart1, &c.DBChart2}) {
            QVERIFY(chart->series().isEmpty());
            QVERIFY(!chart->upToDate());
            const QImage image = shot(*chart);
            QCOMPARE(redPixels(image), 0);
            // The walls are there, without labels.
            const QRect front = chart->plotRect();
            QVERIFY(front.width() > 100 && front.height() > 50);
            // A point half the depth in from the front's left edge and up from its middle lies on
            // the back wall, which is painted 255, 255, 128.
            QCOMPARE(
                image.pixelColor(front.left() + chart->depth() / 2, front.center().y() - chart->depth() / 2),
                QColor(255, 255, 128));
        }
    }

    // A walk that fails shows the error once everything is back in place, and
    // keeps the points it had read; a second build started meanwhile is ignored.
    void errorDuringTheWalk()
    {
        Charts c;
        TableDataSet *hours = c.hours();
        const int ml = hours->fieldIndex("ML");
        // The walk's first step saves a changed hour; the hour is then changed
        // again, and the next step's save is refused by a widget.
        int requests = 0;
        // Counts save requests on the hours. The first, from the walk's first step, passes; the
        // second is refused with the given text.
        connect(hours, &TableDataSet::updateRecordRequested, hours, [&] {
            if (++requests == 2)
                hours->refuseUpdate("Значение не подходит");
        });
        bool changeAgain = false;
        // Once the first save returns the hours to Browse, they are edited again to 98, so the
        // walk's next step has another save to make.
        connect(hours, &TableDataSet::stateChanged, hours, [&] {
            if (std::exchange(changeAgain, false) && hours->state() == DataSetState::Browse) {
                hours->edit();
                hours->setValue(ml, 98);
            }
        });
        bool cursorShown = false;
        // Records the wait cursor while the daily walk runs, and tries a second build from inside
        // it, which must be ignored.
        connect(c.days(), &TableDataSet::controlsSuspended, c.days(), [&] {
            cursorShown = QGuiApplication::overrideCursor() &&
                          QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor;
            c.DBChart1.build();
        });
        hours->edit();
        hours->setValue(ml, 99);
        changeAgain = true;
        c.dailyWalks.clear();
        // Yes answers the first save's prompt, and Ok closes the error box.
        c.dialogs.answer(DialogButton::Yes).answer(DialogButton::Ok);
        c.DBChart1.build();

        QVERIFY(cursorShown);
        // There is only one walk, because the nested build did nothing, and the point read before
        // the failure, 1500, is kept.
        QCOMPARE(c.dailyWalks.count(), 1);
        QCOMPARE(volumes(c.DBChart1), QList<double>{1500});
        QCOMPARE(c.dialogs.askedTexts().last(), standardErrorText("Значение не подходит"));
        QCOMPARE(c.dialogs.asked().last(),
                 Dialogs::standardErrorBox(standardErrorText("Значение не подходит")));
        QCOMPARE(c.days()->currentRow(), 0);
        QVERIFY(c.days()->bof());
        QVERIFY(!c.days()->controlsDisabled());
        QVERIFY(!QGuiApplication::overrideCursor());
        // The refused change stays in the hours' edit buffer. The days are back on their first
        // row, with controls and cursor restored.
        QCOMPARE(hours->state(), DataSetState::Edit);
    }

    void refusedSaveEndsTheWalkQuietly()
    {
        Charts c;
        c.hours()->edit();
        c.hours()->setFieldByName("ML", 1);
        // Answering No to the prompt for the pending hour ends the walk before any point is read,
        // and no error box appears.
        c.dialogs.answer(DialogButton::No);
        c.DBChart1.build();
        QVERIFY(c.DBChart1.series().isEmpty());
        QCOMPARE(c.dialogs.asked().size(), 1);
        QCOMPARE(c.dialogs.pending(), 0);
        QVERIFY(!c.days()->controlsDisabled());
    }

    // The frame, the border in each chart's colour and the gradient's first and
    // last bands.
    void background_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<QColor>("border");
        QTest::addColumn<QColor>("top");
        QTest::addColumn<QColor>("belowTop");
        // The border colours are those of the chart colours set in Charts. The gradient's top row
        // has the end colour 114, and the next row is one step lighter.
        QTest::newRow("DBChart1") << 1 << QColor(192, 192, 192) << QColor(114, 114, 114)
                                  << QColor(115, 115, 115);
        QTest::newRow("DBChart2") << 2 << QColor(240, 240, 240) << QColor(122, 122, 122)
                                  << QColor(123, 123, 123);
    }
    void background()
    {
        QFETCH(int, which);
        QFETCH(QColor, border);
        QFETCH(QColor, top);
        QFETCH(QColor, belowTop);
        Charts c;
        DBChart &chart = which == 1 ? c.DBChart1 : c.DBChart2;
        const QImage image = shot(chart);
        QCOMPARE(image.size(), QSize(328, 145));
        // There are four rows of shadow on the top and left and four of light on the bottom and
        // right, then three of border, checked at fixed columns and rows.
        const QColor shadow(160, 160, 160);
        const QColor light(255, 255, 255);
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(image.pixelColor(100, i), shadow);
            QCOMPARE(image.pixelColor(i, 70), shadow);
            QCOMPARE(image.pixelColor(100, 144 - i), light);
            QCOMPARE(image.pixelColor(327 - i, 70), light);
        }
        for (int i = 4; i < 7; ++i) {
            QCOMPARE(image.pixelColor(100, i), border);
            QCOMPARE(image.pixelColor(i, 70), border);
            QCOMPARE(image.pixelColor(100, 144 - i), border);
            QCOMPARE(image.pixelColor(327 - i, 70), border);
        }
        // 131 rows inside the frame, one band each, start colour at the bottom.
        QCOMPARE(image.pixelColor(9, 7), top);
        // Row 137 is the last row inside the frame and carries the start colour, 192 grey.
        QCOMPARE(image.pixelColor(9, 137), QColor(192, 192, 192));
        QCOMPARE(image.pixelColor(9, 8), belowTop);
        // The white title at the top, centred.
        int leftmost = 328, rightmost = 0;
        for (int y = 7; y < 24; ++y) {
            for (int x = 7; x < 321; ++x) {
                const QColor colour = image.pixelColor(x, y);
                // Pixels near white mark the title. Its extent must be more than 100 pixels wide
                // and centred on column 164, half of 328.
                if (std::min({colour.red(), colour.green(), colour.blue()}) >= 220) {
                    leftmost = std::min(leftmost, x);
                    rightmost = std::max(rightmost, x);
                }
            }
        }
        QVERIFY2(rightmost > leftmost + 100 && std::abs((leftmost + rightmost) / 2 - 164) <= 2,
                 qPrintable(QStringLiteral("%1..%2").arg(leftmost).arg(rightmost)));
    }

    // The hours' ticks fall on the top and right edges of the back wall: the
    // edges stay solid over the dotted grid lines.
    void backWallEdgesOverTheGrid()
    {
        Charts c;
        DBChart &chart = c.DBChart2;
        const QRect front = chart.plotRect();
        const int d = chart.depth();
        // The back wall sits depth pixels up and to the right of the front. Its top edge row and
        // right edge column are tested pixel by pixel.
        const int top = front.top() - d;
        const int right = front.left() + front.width() + d;
        const auto solid = [](QColor colour) { return colour == Qt::black || isRed(colour.rgb()); };
        const QImage image = shot(chart);
        for (int x = front.left() + d + 1; x < right; ++x)
            QVERIFY2(solid(image.pixelColor(x, top)), qPrintable(QString::number(x)));
        for (int y = top + 1; y < front.top() + front.height() - d; ++y)
            QVERIFY2(solid(image.pixelColor(right, y)), qPrintable(QString::number(y)));
    }

    // Inside the 526-pixel height, rows 7 to 518 give 512 rows: two per band for 256 shades, from
    // white at the top to black at the bottom.
    void tallGradientHas256Bands()
    {
        DBChart chart;
        chart.setGradient(QColor(0, 0, 0), QColor(255, 255, 255));
        chart.resize(50, 526);
        const QImage image = shot(chart);
        QSet<QRgb> colours;
        for (int y = 7; y < 519; ++y)
            colours.insert(image.pixel(9, y));
        QCOMPARE(colours.size(), 256);
        QCOMPARE(image.pixelColor(9, 7), QColor(255, 255, 255));
        QCOMPARE(image.pixelColor(9, 8), QColor(255, 255, 255)); // two rows a band
        QCOMPARE(image.pixelColor(9, 518), QColor(0, 0, 0));
    }

    // A null point breaks the red ribbon on both sides; a single point draws none.
    void ribbonGaps()
    {
        Charts c(daysOf("(1, 1, '2024-03-01 00:00:00', 100), (2, 1, '2024-03-02 00:00:00', 200),"
                        " (3, 1, '2024-03-03 00:00:00', NULL), (4, 1, '2024-03-04 00:00:00', 300),"
                        " (5, 1, '2024-03-05 00:00:00', 400)"));
        const QImage image = shot(c.DBChart1);
        const QRect front = c.DBChart1.plotRect();
        const int depth = c.DBChart1.depth();
        // Maps a day offset from the first row's date to a pixel column on the front.
        const auto x = [&](double day) {
            return qRound(
                c.DBChart1.bottomAxis().toPixel(45352 + day, front.left(), front.left() + front.width()));
        };
        QVERIFY(redIn(image, x(0.5)) > 0);
        QVERIFY(redIn(image, x(3.5)) > 0);
        // From just past day 1 and its depth to just before day 3, the null day 2 leaves no red.
        for (int column = x(1) + depth + 2; column < x(3) - 1; ++column)
            QCOMPARE(redIn(image, column), 0);
        // The ribbon still reaches day 1 itself, across the depth.
        QVERIFY(redIn(image, x(1) + depth - 2) > 0);
    }

    // The second patient has one day and no hours, so neither chart has a ribbon to draw.
    void singlePointDrawsNoRed()
    {
        Charts c;
        c.patients()->next();
        c.journal.DBGrid1CellClick();
        QCOMPARE(c.DBChart1.series().count(), 1);
        QCOMPARE(redPixels(shot(c.DBChart1)), 0);
        QVERIFY(redPixels(shot(c.DBChart2)) == 0 && c.DBChart2.series().isEmpty());
    }

    // Down and right zooms into the rectangle, up and left undoes it; the right
    // button scrolls; a rebuild goes back to automatic scaling.
    void zoomAndScroll()
    {
        Charts c;
        DBChart &chart = c.DBChart2;
        const QRect front = chart.plotRect();
        const double left = front.left(), right = front.left() + front.width();
        const double top = front.top(), bottom = front.top() + front.height();
        const QPoint from(front.left() + 20, front.top() + 10);
        const QPoint to(front.left() + 120, front.top() + 50);
        // The expected zoom bounds come from the same pixel-to-value mapping. The vertical axis
        // runs from bottom to top, so the lower point gives the minimum.
        const double x1 = chart.bottomAxis().fromPixel(from.x(), left, right);
        const double x2 = chart.bottomAxis().fromPixel(to.x(), left, right);
        const double y1 = chart.leftAxis().fromPixel(to.y(), bottom, top);
        const double y2 = chart.leftAxis().fromPixel(from.y(), bottom, top);

        QTest::mousePress(&chart, Qt::LeftButton, {}, from);
        QTest::mouseMove(&chart, to);
        QTest::mouseRelease(&chart, Qt::LeftButton, {}, to);
        QVERIFY(chart.zoomed());
        QCOMPARE(chart.bottomAxis().minimum(), x1);
        QCOMPARE(chart.bottomAxis().maximum(), x2);
        QCOMPARE(chart.leftAxis().minimum(), y1);
        QCOMPARE(chart.leftAxis().maximum(), y2);
        shot(chart); // paints the cut ribbon

        // A click is no drag.
        QTest::mouseClick(&chart, Qt::LeftButton, {}, to);
        QVERIFY(chart.zoomed());

        QTest::mousePress(&chart, Qt::LeftButton, {}, to);
        QTest::mouseMove(&chart, from);
        QTest::mouseRelease(&chart, Qt::LeftButton, {}, from);
        QVERIFY(!chart.zoomed());
        // Dragging back up and to the left restores automatic scaling: 08:00, the first hour, and
        // 70, the largest volume.
        QCOMPARE(chart.bottomAxis().minimum(), 8.0 / 24);
        QCOMPARE(chart.leftAxis().maximum(), 70.0);

        // Scrolling moves the points with the pointer.
        const double span = chart.bottomAxis().span();
        QTest::mousePress(&chart, Qt::RightButton, {}, from);
        QTest::mouseMove(&chart, from + QPoint(30, 0));
        QTest::mouseRelease(&chart, Qt::RightButton, {}, from + QPoint(30, 0));
        QVERIFY(chart.zoomed());
        // Dragging 30 pixels to the right moves the minimum left by 30 × span / width in axis
        // units, while the vertical minimum stays at 50.
        QVERIFY(qFuzzyCompare(chart.bottomAxis().minimum(), 8.0 / 24 - 30 * span / front.width()));
        QCOMPARE(chart.leftAxis().minimum(), 50.0);
        QVERIFY(redPixels(shot(chart)) > 0);

        // A rebuild drops the zoom and any scale set by hand.
        chart.build();
        QVERIFY(!chart.zoomed());
        QCOMPARE(chart.bottomAxis().minimum(), 8.0 / 24);
    }

    // Any size down to nothing; the chart never moves or resizes itself or its
    // children.
    void anySize()
    {
        Charts c;
        QLabel label(&c.DBChart2);
        label.setObjectName("LMDDBSimpleLabel1");
        label.setGeometry(254, 9, 60, 13);
        // For each size, including zero, the chart paints and then rebuilds after a saved hour;
        // neither its geometry nor its child label's geometry may change.
        for (const QSize size : {QSize(0, 0), QSize(1, 1), QSize(15, 15), QSize(40, 20), QSize(328, 145),
                                 QSize(120, 145), QSize(900, 600)}) {
            c.DBChart2.setGeometry(QRect(QPoint(169, 15), size));
            c.DBChart2.grab();
            c.dialogs.answer(DialogButton::Yes);
            c.hours()->edit();
            c.hours()->setFieldByName("ML", 55);
            c.hours()->post();
            QCOMPARE(c.DBChart2.geometry(), QRect(QPoint(169, 15), size));
            QCOMPARE(label.geometry(), QRect(254, 9, 60, 13));
        }
    }
};

QTEST_MAIN(TestChart)
#include "tst_chart.moc"
