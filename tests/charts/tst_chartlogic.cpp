/*
 * Exercises the chart logic without a display: ChartSeries takes rows through append, is closed by
 * finish, and then yields ordered points, extents and line segments, optionally clipped to a box.
 * ChartAxis takes an automatic or manual range and turns day numbers or plain values into labels
 * and ticks for a locale, and maps values to pixels and back. Small helpers build a finished
 * series from rows, an axis from an automatic range, and the label list of a tick vector. Most
 * checks are table driven: each _data slot fills rows that the slot of the same name fetches and
 * compares.
 */
#include "ChartAxis.h"
#include "ChartSeries.h"
#include "RegionalFormats.h"

#include <QtTest>

using namespace renkalo;

using Points = std::vector<ChartPoint>;
using Segments = std::vector<ChartSegment>;
// Registering the vector types lets QTest::addColumn and QFETCH carry whole point and segment
// lists as table columns.
Q_DECLARE_METATYPE(Points)
Q_DECLARE_METATYPE(Segments)

namespace {

// Fixed locales keep every expected label independent of the machine's own settings; Russian gives
// a decimal comma and no-break space grouping, US English a point and commas.
const QLocale russian(QLocale::Russian, QLocale::Russia);
const QLocale english(QLocale::English, QLocale::UnitedStates);
// Day numbers count whole days, and the fraction is the time of day; the tables below expect day 0
// to show as 30.12.1899.
const double march1 = 45352; // 1 March 2024

// Every row is appended first and finish is called once, before any points, extents or segments
// are read from the series.
ChartSeries seriesOf(const Points &rows)
{
    ChartSeries series;
    for (const ChartPoint &p : rows)
        series.append(p.x, p.y, p.null);
    series.finish();
    return series;
}

// Labels keep tick order and empty labels stay as blank entries, so a whole axis compares as one
// string list.
QStringList labels(const std::vector<AxisTick> &ticks)
{
    QStringList result;
    for (const AxisTick &t : ticks)
        result << t.label;
    return result;
}

// The range goes in as automatic, the way a range taken from the data would; a flat range comes
// out one unit wide, as automaticRanges shows.
ChartAxis axis(ChartAxis::Kind kind, double minimum, double maximum)
{
    ChartAxis a(kind);
    a.setAutomatic(minimum, maximum);
    return a;
}

} // namespace

// All slots are pure calculations on series and axes; no widget or chart view is created.
class TestChartLogic : public QObject {
    Q_OBJECT
private slots:
    // The line runs in X order whatever the order of the rows; rows of equal X
    // keep the order they were walked in; null points stay points.
    void pointsInXOrder_data()
    {
        QTest::addColumn<Points>("walked");
        QTest::addColumn<Points>("expected");
        QTest::newRow("in order") << Points{{1, 10}, {2, 20}, {3, 30}} << Points{{1, 10}, {2, 20}, {3, 30}};
        QTest::newRow("reversed") << Points{{3, 30}, {2, 20}, {1, 10}} << Points{{1, 10}, {2, 20}, {3, 30}};
        // A stable order: the X = 1 rows keep Y 2 before 4, and the X = 2 rows keep Y 1, 3, 5.
        QTest::newRow("equal X keep walk order") << Points{{2, 1}, {1, 2}, {2, 3}, {1, 4}, {2, 5}}
                                                 << Points{{1, 2}, {1, 4}, {2, 1}, {2, 3}, {2, 5}};
        // The null point at X = 5 is sorted like any other and is not dropped.
        QTest::newRow("nulls are points")
            << Points{{5, 0, true}, {4, 40}, {6, 60}} << Points{{4, 40}, {5, 0, true}, {6, 60}};
        // An X of 0 sorts before every real date.
        QTest::newRow("empty date at the origin")
            << Points{{march1, 1500}, {0, 900}} << Points{{0, 900}, {march1, 1500}};
        QTest::newRow("one row") << Points{{0.5, 7}} << Points{{0.5, 7}};
        QTest::newRow("none") << Points{} << Points{};
    }
    void pointsInXOrder()
    {
        QFETCH(Points, walked);
        QFETCH(Points, expected);
        // The whole point vector is compared, null flags included, so both order and content must
        // match.
        QCOMPARE(seriesOf(walked).points(), expected);
    }

    void sortsManyRowsStably()
    {
        // Rows entered out of order: every X twice, the second with Y one more.
        Points walked;
        // Because 7919 shares no factor with 5000, rows 0 to 4999 hit every X from 0 to 4999 once;
        // row i + 5000 gets the same remainder as row i, so it repeats that X with a Y larger by
        // 5000.
        for (int i = 0; i < 10000; ++i)
            walked.push_back({double((i * 7919) % 5000), double(i), false});
        const ChartSeries series = seriesOf(walked);
        QCOMPARE(series.count(), 10000);
        for (int i = 1; i < series.count(); ++i) {
            const ChartPoint &a = series.points()[i - 1];
            const ChartPoint &b = series.points()[i];
            // Strictly rising Y among equal X holds only if the earlier row of each pair stays
            // first, which shows the sort is stable.
            QVERIFY(a.x < b.x || (a.x == b.x && a.y < b.y));
        }
    }

    // A null point's Y of 0 counts for the range; a flat range spans one unit.
    void automaticRanges()
    {
        // The null point's Y of 0 pulls the Y range down to 0 even though both real volumes are
        // 1500 or more.
        const ChartSeries series = seriesOf({{march1 + 2, 1500}, {march1, 1700}, {march1 + 1, 0, true}});
        QCOMPARE(series.extents().value(), (ChartBox{march1, march1 + 2, 0, 1700}));
        // An empty series has no extents at all, not a zero box.
        QVERIFY(!ChartSeries().extents());

        // A flat range is widened by half a unit each way, to march1 ± 0.5; one day is not more
        // than one day, so times are shown.
        ChartAxis flat = axis(ChartAxis::Kind::DateTime, march1, march1);
        QCOMPARE(flat.minimum(), march1 - 0.5);
        QCOMPARE(flat.maximum(), march1 + 0.5);
        QVERIFY(!flat.showsDates());
        ChartAxis level = axis(ChartAxis::Kind::Value, 1500, 1500);
        QCOMPARE(level.span(), 1.0);
        QVERIFY(level.automatic());
        // With the minimum above the maximum the call changes nothing: the range stays 1499.5 to
        // 1500.5 and still counts as automatic.
        level.setManual(10, 5); // refused: not a range
        QCOMPARE(level.minimum(), 1499.5);
        level.setManual(100, 200);
        QVERIFY(!level.automatic());
        // After reset there is no range, so ticks cannot be placed and none are returned.
        level.reset();
        QVERIFY(!level.hasRange());
        QVERIFY(level.ticks(5).empty());
    }

    // Dates are expected only when the span is more than one day: exactly 1 gives times, while 1
    // plus one second (1 / 86400 of a day) gives dates.
    void datesOrTimes_data()
    {
        QTest::addColumn<double>("minimum");
        QTest::addColumn<double>("maximum");
        QTest::addColumn<bool>("dates");
        QTest::newRow("one date") << march1 << march1 << false;
        QTest::newRow("exactly one day") << march1 << march1 + 1 << false;
        QTest::newRow("just over one day") << march1 << march1 + 1 + 1.0 / 86400 << true;
        QTest::newRow("a week") << march1 << march1 + 7 << true;
        QTest::newRow("hours of a day") << 8.0 / 24 << 20.0 / 24 << false;
        QTest::newRow("origin and a date") << 0.0 << march1 << true;
    }
    void datesOrTimes()
    {
        QFETCH(double, minimum);
        QFETCH(double, maximum);
        QFETCH(bool, dates);
        // The axis decides on dates or times from its automatic range alone.
        QCOMPARE(axis(ChartAxis::Kind::DateTime, minimum, maximum).showsDates(), dates);
    }

    void dateTimeLabels_data()
    {
        QTest::addColumn<double>("dayNumber");
        QTest::addColumn<bool>("dates");
        QTest::addColumn<QString>("inRussian");
        QTest::addColumn<QString>("inEnglish");
        QTest::newRow("date") << march1 << true << "01.03.2024"
                              << "3/1/2024";
        QTest::newRow("date of the origin") << 0.0 << true << "30.12.1899"
                                            << "12/30/1899";
        // With dates shown the time of day is dropped: 18:00 on 1 March still shows as 01.03.2024.
        QTest::newRow("date with a time") << march1 + 0.75 << true << "01.03.2024"
                                          << "3/1/2024";
        QTest::newRow("noon") << 0.5 << false << "12:00"
                              << "12:00\u202fPM";
        QTest::newRow("morning") << 8.5 / 24 << false << "08:30"
                                 << "8:30\u202fAM";
        QTest::newRow("midnight") << 0.0 << false << "00:00"
                                  << "12:00\u202fAM";
        // The value lies 1e-10 of a day before midnight, so it rounds up to the next date instead
        // of being truncated.
        QTest::newRow("date rounding to the next day") << march1 + 1 - 1e-10 << true << "02.03.2024"
                                                       << "3/2/2024";
        // A time that rounds to a full day wraps to 00:00 rather than showing 24:00.
        QTest::newRow("time rounding to 24:00") << 1 - 1e-10 << false << "00:00"
                                                << "12:00\u202fAM";
    }
    void dateTimeLabels()
    {
        QFETCH(double, dayNumber);
        QFETCH(bool, dates);
        QFETCH(QString, inRussian);
        QFETCH(QString, inEnglish);
        // The Russian label must match exactly; only the English one allows for blank variants.
        QCOMPARE(ChartAxis::dateTimeText(dayNumber, dates, russian), inRussian);
        // Qt's English data may put an ordinary or a narrow blank before AM / PM.
        QString shown = ChartAxis::dateTimeText(dayNumber, dates, english);
        // Every ordinary space becomes U+202F before comparing, so either blank before AM or PM
        // passes.
        shown.replace(QChar(u' '), QChar(0x202f));
        QCOMPARE(shown, inEnglish);
    }

    // The number pattern "#,##0.###".
    void valueLabels_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("inRussian");
        QTest::addColumn<QString>("inEnglish");
        QTest::newRow("zero") << 0.0 << "0"
                              << "0";
        QTest::newRow("minus zero") << -0.0 << "0"
                                    << "0";
        // -0.0004 rounds to -0.000 at three decimals and must still show as a plain 0.
        QTest::newRow("rounds to minus zero") << -0.0004 << "0"
                                              << "0";
        // The Russian group separator is the no-break space U+00A0 and the decimal sign a comma.
        QTest::newRow("one decimal") << 1234.5 << "1\u00a0234,5"
                                     << "1,234.5";
        QTest::newRow("millions") << 1234567.0 << "1\u00a0234\u00a0567"
                                  << "1,234,567";
        QTest::newRow("half a thousandth") << 0.0005 << "0,001"
                                           << "0.001";
        QTest::newRow("three decimals at most") << 2.71828 << "2,718"
                                                << "2.718";
        // 0.1 + 0.2 is 0.30000000000000004 as a double; cutting to three decimals and dropping
        // zeros leaves 0,3.
        QTest::newRow("float noise") << 0.1 + 0.2 << "0,3"
                                     << "0.3";
        QTest::newRow("negative") << -1500.25 << "-1\u00a0500,25"
                                  << "-1,500.25";
        // 9.9999 rounds to 10.000, and with the zeros and the decimal sign gone only 10 is left.
        QTest::newRow("whole from rounding") << 9.9999 << "10"
                                             << "10";
    }
    void valueLabels()
    {
        QFETCH(double, value);
        QFETCH(QString, inRussian);
        QFETCH(QString, inEnglish);
        QCOMPARE(ChartAxis::valueText(value, russian), inRussian);
        QCOMPARE(ChartAxis::valueText(value, english), inEnglish);
        // The separator is used even where the locale's options say to omit it.
        QLocale omitting(russian);
        omitting.setNumberOptions(QLocale::OmitGroupSeparator);
        QCOMPARE(ChartAxis::valueText(value, omitting), inRussian);
    }

    // The expected steps fit the smallest 1, 2 or 5 times a power of ten that is at least span /
    // intervals: 1700 / 4 = 425 gives 500, 1700 / 10 = 170 gives 200, 88 / 4 = 22 gives 50, and 10
    // / 5 = 2 gives 2.
    void valueTicks_data()
    {
        QTest::addColumn<double>("minimum");
        QTest::addColumn<double>("maximum");
        QTest::addColumn<int>("intervals");
        QTest::addColumn<QList<double>>("expected");
        QTest::newRow("volumes") << 0.0 << 1700.0 << 4 << QList<double>{0, 500, 1000, 1500};
        QTest::newRow("more room") << 0.0 << 1700.0 << 10
                                   << QList<double>{0, 200, 400, 600, 800, 1000, 1200, 1400, 1600};
        QTest::newRow("off zero") << 45.0 << 133.0 << 4 << QList<double>{50, 100};
        // The flat range 1500 is widened to 1499.5 to 1500.5; 1 / 3 needs a step of 0.5, giving
        // three ticks.
        QTest::newRow("one volume") << 1500.0 << 1500.0 << 3 << QList<double>{1499.5, 1500, 1500.5};
        QTest::newRow("negative to positive") << -3.0 << 7.0 << 5 << QList<double>{-2, 0, 2, 4, 6};
        // 0.002 / 50 would ask for a step of 0.00004, but no step finer than 0.001 is used, so
        // three ticks come out.
        QTest::newRow("no finer than thousandths") << 1.0 << 1.002 << 50 << QList<double>{1, 1.001, 1.002};
        // Zero intervals leave no room for any tick.
        QTest::newRow("no room") << 0.0 << 100.0 << 0 << QList<double>{};
    }
    void valueTicks()
    {
        QFETCH(double, minimum);
        QFETCH(double, maximum);
        QFETCH(int, intervals);
        QFETCH(QList<double>, expected);
        const auto ticks = axis(ChartAxis::Kind::Value, minimum, maximum).ticks(intervals, russian);
        QCOMPARE(ticks.size(), std::size_t(expected.size()));
        for (std::size_t i = 0; i < ticks.size(); ++i) {
            // qFuzzyCompare cannot compare against 0 itself, so 1 is added to both sides; the
            // failing value is printed.
            QVERIFY2(qFuzzyCompare(1 + ticks[i].value, 1 + expected[int(i)]),
                     qPrintable(QString::number(ticks[i].value)));
            // Tick labels must come from the same valueText formatting the axis exposes.
            QCOMPARE(ticks[i].label, ChartAxis::valueText(expected[int(i)], russian));
        }
    }

    void dateTimeTicks_data()
    {
        QTest::addColumn<double>("minimum");
        QTest::addColumn<double>("maximum");
        QTest::addColumn<int>("intervals");
        QTest::addColumn<QStringList>("expected");
        // 12 hours over 4 intervals is 3 hours, so ticks fall on whole multiples of 3 hours from
        // 09:00, not on the 08:00 edge.
        QTest::newRow("hours") << 8.0 / 24 << 20.0 / 24 << 4
                               << QStringList{"09:00", "12:00", "15:00", "18:00"};
        QTest::newRow("half hours") << 8.0 / 24 << 10.0 / 24 << 4
                                    << QStringList{"08:00", "08:30", "09:00", "09:30", "10:00"};
        QTest::newRow("two days") << march1 << march1 + 2 << 4
                                  << QStringList{"01.03.2024", "02.03.2024", "03.03.2024"};
        // Ten days over four intervals needs more than 2 days per step, so the step is 3; the
        // ticks land on day numbers 45354, 45357 and 45360, all multiples of three.
        QTest::newRow("ten days, room for four")
            << march1 << march1 + 10 << 4 << QStringList{"03.03.2024", "06.03.2024", "09.03.2024"};
        QTest::newRow("a year by quarters")
            << RegionalFormats::dayNumber(QDate(2023, 12, 20))
            << RegionalFormats::dayNumber(QDate(2024, 12, 10)) << 4
            << QStringList{"01.01.2024", "01.04.2024", "01.07.2024", "01.10.2024"};
        QTest::newRow("origin and a date by 50 years")
            << 0.0 << march1 << 3 << QStringList{"01.01.1900", "01.01.1950", "01.01.2000"};
        // One date alone: from noon before to noon after; no label left of the origin.
        QTest::newRow("one date") << march1 << march1 << 4
                                  << QStringList{"12:00", "18:00", "00:00", "06:00", "12:00"};
        // The range is -0.5 to 0.5; the ticks at -0.5 and -0.25 are kept in place but have no
        // label.
        QTest::newRow("origin alone") << 0.0 << 0.0 << 4 << QStringList{"", "", "00:00", "06:00", "12:00"};
    }
    void dateTimeTicks()
    {
        QFETCH(double, minimum);
        QFETCH(double, maximum);
        QFETCH(int, intervals);
        QFETCH(QStringList, expected);
        const ChartAxis a = axis(ChartAxis::Kind::DateTime, minimum, maximum);
        const auto ticks = a.ticks(intervals, russian);
        QCOMPARE(labels(ticks), expected);
        for (const AxisTick &t : ticks) {
            // Every tick lies within the axis range, and a tick before day 0 is never labelled.
            QVERIFY(t.value >= a.minimum() && t.value <= a.maximum());
            if (t.value < 0)
                QVERIFY(t.label.isEmpty());
        }
    }

    // Ranges no journal holds, reached by scrolling or zooming without end: no
    // more ticks than room for, all within the range, and no date beyond the
    // years 1 to 9999.
    void hugeRanges_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<double>("minimum");
        QTest::addColumn<double>("maximum");
        QTest::addColumn<int>("intervals");
        QTest::addColumn<bool>("someTicks");
        const int dates = int(ChartAxis::Kind::DateTime);
        const int values = int(ChartAxis::Kind::Value);
        // Only the part of the range that can be shown as a date is expected to yield ticks.
        QTest::newRow("dates to the far future") << dates << march1 << 1e15 << 3 << true;
        QTest::newRow("all the years") << dates << -693593.0 << 2958465.0 << 2 << true;
        QTest::newRow("dates far out both ways") << dates << -1e300 << 1e300 << 3 << true;
        // The whole range lies beyond the last labelled day, so no tick is expected.
        QTest::newRow("beyond the last year") << dates << 1e12 << 1e12 + 1e6 << 3 << false;
        QTest::newRow("hours far out") << dates << 1e15 << 1e15 + 0.5 << 3 << false;
        // Here maximum - minimum overflows to infinity, and no ticks are expected.
        QTest::newRow("volumes wider than a double") << values << -1e308 << 1e308 << 4 << false;
        QTest::newRow("small steps far out") << values << 1e17 << 1e17 + 64 << 4 << false;
        QTest::newRow("huge volumes") << values << 0.0 << 1e300 << 4 << true;
    }
    void hugeRanges()
    {
        QFETCH(int, kind);
        QFETCH(double, minimum);
        QFETCH(double, maximum);
        QFETCH(int, intervals);
        QFETCH(bool, someTicks);
        const ChartAxis a = axis(ChartAxis::Kind(kind), minimum, maximum);
        const auto ticks = a.ticks(intervals, russian);
        QCOMPARE(!ticks.empty(), someTicks);
        // No more ticks than intervals + 1, whatever the range; the count is printed on failure.
        QVERIFY2(ticks.size() <= std::size_t(intervals) + 1, qPrintable(QString::number(ticks.size())));
        const bool dated = a.kind() == ChartAxis::Kind::DateTime;
        for (const AxisTick &t : ticks) {
            QVERIFY(std::isfinite(t.value) && t.value >= a.minimum() && t.value <= a.maximum());
            // Date labels are blank exactly for negative day numbers and for those at or above
            // 2958466; value labels are never blank.
            QCOMPARE(t.label.isEmpty(), dated && (t.value < 0 || t.value >= 2958466));
        }
        // The labels at both ends must not leak inf or nan text, and far dates stay blank.
        for (const double at : {minimum, maximum}) {
            const QString text = a.label(at, russian);
            QVERIFY(!text.contains(u"inf") && !text.contains(u"nan"));
            if (dated && std::abs(at) > 2958466)
                QVERIFY(text.isEmpty());
        }

        ChartAxis zoomed{ChartAxis::Kind(kind)};
        zoomed.setManual(minimum, maximum);
        // A manual range is taken only when its width is a finite double, so -1e308 to 1e308 is
        // refused while -1e300 to 1e300 is kept.
        QCOMPARE(zoomed.hasRange(), std::isfinite(maximum - minimum));
    }

    void notFinitePointsLeftOut()
    {
        const double inf = std::numeric_limits<double>::infinity();
        // Each bad row has a NaN or infinite X or Y; the null row with a NaN Y is dropped as well,
        // not kept as a null point.
        const ChartSeries series =
            seriesOf({{1, 10}, {std::nan(""), 5}, {inf, 5}, {2, -inf}, {3, std::nan(""), true}, {4, 40}});
        QCOMPARE(series.points(), (Points{{1, 10}, {4, 40}}));
        // Extents come only from the two rows that remain.
        QCOMPARE(series.extents().value(), (ChartBox{1, 4, 10, 40}));
    }

    void pixels()
    {
        const ChartAxis a = axis(ChartAxis::Kind::Value, 100, 200);
        // 150 lies halfway from 100 to 200, so it maps halfway from pixel 10 to 110: 10 + 0.5 ×
        // 100 = 60.
        QCOMPARE(a.toPixel(150, 10, 110), 60.0);
        QCOMPARE(a.toPixel(100, 110, 10), 110.0); // a left axis runs upwards
        // Pixel 35 is 25 of 100 pixels from 10, a quarter of the way, so the value is 100 + 0.25 ×
        // 100 = 125.
        QCOMPARE(a.fromPixel(35, 10, 110), 125.0);
    }

    // The line breaks on both sides of a null point; a single point draws nothing.
    void segments_data()
    {
        QTest::addColumn<Points>("points");
        QTest::addColumn<Segments>("expected");
        QTest::newRow("one point") << Points{{1, 10}} << Segments{};
        QTest::newRow("two points") << Points{{1, 10}, {2, 20}} << Segments{{1, 10, 2, 20}};
        // The null at X = 2 removes both the 1 to 2 and 2 to 3 joins, so point 1 is left alone and
        // draws nothing.
        QTest::newRow("null in the middle") << Points{{1, 10}, {2, 0, true}, {3, 30}, {4, 40}, {5, 50}}
                                            << Segments{{3, 30, 4, 40}, {4, 40, 5, 50}};
        QTest::newRow("null at the ends")
            << Points{{0, 0, true}, {1, 10}, {2, 20}, {3, 0, true}} << Segments{{1, 10, 2, 20}};
        // Each real point stands between nulls or at an end, so no segment is drawn.
        QTest::newRow("lone points between nulls")
            << Points{{1, 10}, {2, 0, true}, {3, 30}, {4, 0, true}} << Segments{};
    }
    void segments()
    {
        QFETCH(Points, points);
        QFETCH(Segments, expected);
        QCOMPARE(seriesOf(points).segments(), expected);
    }

    // A zoomed or scrolled view: what lies outside the axes is cut off.
    void segmentsClipped()
    {
        // The line rises from (0, 0) to (10, 100), runs flat to (20, 100), falls to (30, 0) and
        // stays at 0 up to 40.
        const ChartSeries series = seriesOf({{0, 0}, {10, 100}, {20, 100}, {30, 0}, {40, 0}});
        const ChartBox box{5, 25, 0, 80};
        // The rising part is cut at X = 5, where Y is 50, and at Y = 80, where X is 8; the flat
        // part lies wholly above 80 and goes; the falling part enters at (22, 80) and is cut at X
        // = 25, where Y is 50.
        QCOMPARE(series.segments(&box), (Segments{{5, 50, 8, 80}, {22, 80, 25, 50}}));
        const ChartBox right{35, 50, -10, 10};
        // Only the last, flat piece reaches the box, and it is cut to X from 35 to 40.
        QCOMPARE(series.segments(&right), (Segments{{35, 0, 40, 0}}));
        const ChartBox beyond{50, 60, 0, 100};
        QVERIFY(series.segments(&beyond).empty());
        const ChartBox above{0, 40, 200, 300};
        QVERIFY(series.segments(&above).empty());
    }
};

// A core application only, so the tests need no display.
QTEST_GUILESS_MAIN(TestChartLogic)
#include "tst_chartlogic.moc"
