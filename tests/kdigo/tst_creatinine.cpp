// The serum creatinine stage (KDIGO 2012), renal replacement therapy and the combined
// stage with its reason, on cases worked out by hand from the guideline's thresholds.

#include "AkiStage.h"
#include "CreatinineStaging.h"
#include "KdigoStaging.h"
#include "RegionalFormats.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace renkalo;

using Results = std::vector<CreatinineStaging::Result>;
using Periods = std::vector<CreatinineStaging::Rrt>;
using Inputs = std::vector<KdigoStaging::Input>;
using Spans = std::vector<AkiStage::Span>;
// Registers the vector aliases and enums with Qt's meta-type system so QTest::addColumn and QFETCH
// can carry them as data-row values; each column type used below needs one of these lines.
Q_DECLARE_METATYPE(Results)
Q_DECLARE_METATYPE(Periods)
Q_DECLARE_METATYPE(Inputs)
Q_DECLARE_METATYPE(Spans)
Q_DECLARE_METATYPE(CreatinineStaging::Criterion)
Q_DECLARE_METATYPE(CreatinineStaging::BaselineSource)
Q_DECLARE_METATYPE(CreatinineStaging::Unit)
Q_DECLARE_METATYPE(AkiStage::Source)
Q_DECLARE_METATYPE(AkiStage::UrineStatus)

namespace {

// Every moment in these tests is a millisecond count on CreatinineStaging's axis, so offsets are
// built from its own hour length rather than a literal, and a one-millisecond step such as 48 * H
// + 1 lands just past a window edge.
constexpr qint64 H = CreatinineStaging::HourMs;
constexpr qint64 Day = 24 * H;
// Start is midnight of the tests' first day. Urine entries are built from it as calendar values,
// while creatinine results sit at T0, the same instant as an axis moment, plus an offset. Both
// kinds therefore meet on one axis.
const QDateTime Start(QDate(2024, 3, 1), QTime(0, 0));
const qint64 T0 = CreatinineStaging::moment(Start);

// Turns µmol/l into the integer unit the staging code keeps, a thousandth of a µmol/l: 126.5 gives
// 126500. llround rounds to the nearest whole rather than truncating, so a product that lands a
// hair under a whole number in binary floating point still gives the exact count the thresholds
// are compared with.
CreatinineStaging::Nmol nmol(double umol)
{
    return static_cast<CreatinineStaging::Nmol>(std::llround(umol * 1000));
}

// A result `ms` after the start, in µmol/l.
CreatinineStaging::Result r(qint64 ms, double umol)
{
    // For example r(24 * H, 126.5) is the result {T0 + 24 h, 126500}. Rows may list results in any
    // order, since the staged results come back in time order, as the out-of-order row shows.
    return {T0 + ms, nmol(umol)};
}

// 80 kg: 0.5 ml/kg/h is 40 ml an hour, 0.4 is 32; 80 ml is 1 ml/kg/h.
constexpr double Kg = 80;

// Hourly urine entries of `ml`, the first `firstHour` hours after the start.
Inputs hours(int firstHour, int count, qint32 ml)
{
    // Each entry carries the calendar day number and, separately, the time of day put on a fixed
    // base date, so only the fraction of a day varies. hours(1, 12, 80) is 80 ml at each of 01:00
    // to 12:00 of the first day, and hours(30, 1, 40) is 40 ml at 06:00 of the second.
    Inputs result;
    for (int i = 0; i < count; ++i) {
        // The hour offset is widened to 64 bits before the multiply, because addSecs takes
        // seconds; a firstHour past 24 rolls the entry into a later day.
        const QDateTime at = Start.addSecs(qint64{firstHour + i} * 3600);
        result.push_back({RegionalFormats::dayNumber(at.date()),
                          RegionalFormats::dayNumber(QDate(1899, 12, 30), at.time()), ml});
    }
    return result;
}

// Joins two runs of entries. a is taken by value, so the left operand is copied and the caller's
// list stays as it was; urineMissing uses this to put a gap of more than a day between runs.
Inputs operator+(Inputs a, const Inputs &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

class TestCreatinine : public QObject {
    Q_OBJECT
private slots:
    // The stage of the latest result, with the lowest values and the baseline it was
    // judged against. Baseline 100 µmol/l unless a row says otherwise; a result more
    // than 48 h after the lowest has no rise, only its ratio.
    void stages_data()
    {
        // Each row gives the results and a known baseline, then what the latest result must show:
        // its lowest values in the 48-hour and 7-day windows, the baseline chosen and where it
        // came from, the stage, and the criterion that set it.
        QTest::addColumn<Results>("results");
        QTest::addColumn<double>("known"); // 0: none recorded
        QTest::addColumn<double>("lowest48h");
        QTest::addColumn<double>("lowest7Days");
        QTest::addColumn<double>("baseline");
        QTest::addColumn<CreatinineStaging::BaselineSource>("source");
        QTest::addColumn<int>("stage");
        QTest::addColumn<CreatinineStaging::Criterion>("criterion");
        using C = CreatinineStaging::Criterion;
        const auto low = CreatinineStaging::BaselineSource::Lowest7Days;
        const auto known = CreatinineStaging::BaselineSource::Known;

        // Ratio rows: 96 hours separate the two results, so the 100 is outside the latest's
        // 48-hour window (its lowest48h is itself) but inside the 7-day one. 149.9 / 100 = 1.499
        // stays at stage 0, and each "at" row reaches the next ratio exactly.
        QTest::newRow("1.5x below") << Results{r(0, 100), r(96 * H, 149.9)} << 0.0 << 149.9 << 100.0 << 100.0
                                    << low << 0 << C::None;
        QTest::newRow("1.5x at") << Results{r(0, 100), r(96 * H, 150)} << 0.0 << 150.0 << 100.0 << 100.0
                                 << low << 1 << C::Ratio15;
        QTest::newRow("2x below") << Results{r(0, 100), r(96 * H, 199.9)} << 0.0 << 199.9 << 100.0 << 100.0
                                  << low << 1 << C::Ratio15;
        QTest::newRow("2x at") << Results{r(0, 100), r(96 * H, 200)} << 0.0 << 200.0 << 100.0 << 100.0 << low
                               << 2 << C::Ratio2;
        QTest::newRow("3x below") << Results{r(0, 100), r(96 * H, 299.9)} << 0.0 << 299.9 << 100.0 << 100.0
                                  << low << 2 << C::Ratio2;
        QTest::newRow("3x at") << Results{r(0, 100), r(96 * H, 300)} << 0.0 << 300.0 << 100.0 << 100.0 << low
                               << 3 << C::Ratio3;

        // Rise rows: the results are 24 hours apart, so both windows hold the 100. The rise of
        // 126.4 − 100 = 26.4 misses the 26.5 threshold and 26.5 meets it, while the ratio of 1.265
        // stays below 1.5.
        QTest::newRow("rise 26.4 in 48 h")
            << Results{r(0, 100), r(24 * H, 126.4)} << 0.0 << 100.0 << 100.0 << 100.0 << low << 0 << C::None;
        QTest::newRow("rise 26.5 in 48 h") << Results{r(0, 100), r(24 * H, 126.5)} << 0.0 << 100.0 << 100.0
                                           << 100.0 << low << 1 << C::Rise48h;
        // The 48-hour window includes its edge, so a result exactly 48 h earlier still counts. One
        // millisecond more and the lowest in 48 h becomes the latest result itself, leaving no
        // rise.
        QTest::newRow("48 h window: exactly 48 h before counts")
            << Results{r(0, 100), r(48 * H, 126.5)} << 0.0 << 100.0 << 100.0 << 100.0 << low << 1
            << C::Rise48h;
        QTest::newRow("48 h window: 1 ms more does not") << Results{r(0, 100), r(48 * H + 1, 126.5)} << 0.0
                                                         << 126.5 << 100.0 << 100.0 << low << 0 << C::None;
        // At 7 days and 1 ms the 100 leaves the 7-day window. The lowest value and the baseline
        // both become the 150 itself, the ratio is 1, and the stage is 0.
        QTest::newRow("7-day window: exactly 7 days before counts")
            << Results{r(0, 100), r(7 * Day, 150)} << 0.0 << 150.0 << 100.0 << 100.0 << low << 1
            << C::Ratio15;
        QTest::newRow("7-day window: 1 ms more does not") << Results{r(0, 100), r(7 * Day + 1, 150)} << 0.0
                                                          << 150.0 << 150.0 << 150.0 << low << 0 << C::None;

        // 353.6 µmol/l is stage 3 only with an acute rise: 26.5 in 48 h, or 1.5 x baseline.
        QTest::newRow("353.5 with a rise") << Results{r(0, 250), r(24 * H, 353.5)} << 0.0 << 250.0 << 250.0
                                           << 250.0 << low << 1 << C::Rise48h;
        // A rise of 103.6 in 24 h carries 353.6 to stage 3 by level. At 353.5 only the rise
        // counts, giving stage 1, since 353.5 / 250 is 1.41.
        QTest::newRow("353.6 with a rise")
            << Results{r(0, 250), r(24 * H, 353.6)} << 0.0 << 250.0 << 250.0 << 250.0 << low << 3 << C::Level;
        // Here 359.9 / 240 = 1.4996, and the 96 h gap gives no rise, so a value over 353.6 still
        // stays at 0. In the next row 360 / 240 = 1.5 lets the level count.
        QTest::newRow("353.6, 1.5x below")
            << Results{r(0, 240), r(96 * H, 359.9)} << 0.0 << 359.9 << 240.0 << 240.0 << low << 0 << C::None;
        QTest::newRow("353.6, 1.5x at")
            << Results{r(0, 240), r(96 * H, 360)} << 0.0 << 360.0 << 240.0 << 240.0 << low << 3 << C::Level;
        // Here 360 − 340 = 20 is under 26.5 and 360 / 340 is under 1.5, so the level alone stages
        // nothing.
        QTest::newRow("353.6 without a rise")
            << Results{r(0, 340), r(24 * H, 360)} << 0.0 << 340.0 << 340.0 << 340.0 << low << 0 << C::None;

        // The baseline is the lower of the known value and the 7-day lowest. A known 80 under 120
        // gives 120 / 80 = 1.5, stage 1. A known 150 over the lowest 100 leaves the lowest in use,
        // and an equal pair is credited to the known value.
        QTest::newRow("known baseline below the 7-day lowest")
            << Results{r(0, 120)} << 80.0 << 120.0 << 120.0 << 80.0 << known << 1 << C::Ratio15;
        QTest::newRow("known baseline above the 7-day lowest")
            << Results{r(0, 100), r(96 * H, 150)} << 150.0 << 150.0 << 100.0 << 100.0 << low << 1
            << C::Ratio15;
        QTest::newRow("known baseline equal: known") << Results{r(0, 100), r(96 * H, 200)} << 100.0 << 200.0
                                                     << 100.0 << 100.0 << known << 2 << C::Ratio2;
        // Sorted, the results are 100 at 0 h, 90 at 50 h and 300 at 96 h. The 90 lies in both
        // windows of the 300, so 300 / 90 = 3.33 gives stage 3. The row expects Ratio3 although
        // the rise of 210 in 48 h also passes 26.5.
        QTest::newRow("out of time order") << Results{r(96 * H, 300), r(0, 100), r(50 * H, 90)} << 0.0 << 90.0
                                           << 90.0 << 90.0 << low << 3 << C::Ratio3;
    }
    void stages()
    {
        QFETCH(Results, results);
        QFETCH(double, known);
        QFETCH(double, lowest48h);
        QFETCH(double, lowest7Days);
        QFETCH(double, baseline);
        QFETCH(CreatinineStaging::BaselineSource, source);
        QFETCH(int, stage);
        QFETCH(CreatinineStaging::Criterion, criterion);
        // A known baseline of 0 in the row means none is passed, and the renal replacement periods
        // are empty.
        const CreatinineStaging c =
            CreatinineStaging::compute(results, known > 0 ? std::optional(nmol(known)) : std::nullopt, {});
        QCOMPARE(c.results.size(), results.size());
        // inForce at the largest moment gives the result that holds last. The next check pins it
        // to the back of results, so results are in time order whatever the input order.
        const CreatinineStaging::Staged *latest = c.inForce(std::numeric_limits<qint64>::max());
        QVERIFY(latest);
        QCOMPARE(latest, &c.results.back());
        QCOMPARE(latest->lowest48h, nmol(lowest48h));
        QCOMPARE(latest->lowest7Days, nmol(lowest7Days));
        QCOMPARE(latest->baseline, nmol(baseline));
        QCOMPARE(latest->baselineSource, source);
        QCOMPARE(latest->stage, stage);
        QCOMPARE(latest->criterion, criterion);
    }

    // Each result against its own past: a later fall does not lower an earlier baseline.
    void eachResultOwnPast()
    {
        // Sorted, the results are 100 at 0 h, 150 at 24 h and 60 at 48 h. The 150 rises by 50
        // within 48 h, stage 1; had the later 60 been its baseline, 150 / 60 = 2.5 would have made
        // it stage 2. The 60 itself is a fall, stage 0.
        const CreatinineStaging c =
            CreatinineStaging::compute({r(48 * H, 60), r(0, 100), r(24 * H, 150)}, std::nullopt, {});
        QCOMPARE(c.results[1].stage, 1);
        QCOMPARE(c.results[1].at, T0 + 24 * H);
        QCOMPARE(c.results[2].stage, 0);
    }

    // Values typed in mg/dl meet the thresholds given in mg/dl: 0.3 mg/dl is 26.52 µmol/l,
    // and 1.35 is 1.5 x 0.9 however µmol/l would round them.
    void milligrams()
    {
        using U = CreatinineStaging::Unit;
        // Reads each value through the mg/dl path. The optional is dereferenced without a check,
        // so every value passed here must lie within the accepted range.
        const auto mg = [](qint64 at, double value) {
            return CreatinineStaging::Result{T0 + at,
                                             *CreatinineStaging::read(value, U::MgPerDecilitre).nmol};
        };
        // A rise of 0.3 mg/dl within 24 h passes the 26.5 µmol/l rise threshold; the next pair
        // repeats it from 1.05.
        CreatinineStaging c = CreatinineStaging::compute({mg(0, 1.0), mg(24 * H, 1.3)}, std::nullopt, {});
        QCOMPARE(c.results.back().criterion, CreatinineStaging::Criterion::Rise48h);
        c = CreatinineStaging::compute({mg(0, 1.05), mg(24 * H, 1.35)}, std::nullopt, {});
        QCOMPARE(c.results.back().stage, 1);
        // 4.0 mg/dl reads as 353600, the level threshold exactly, reached here with a rise of 1.0
        // mg/dl.
        c = CreatinineStaging::compute({mg(0, 3.0), mg(24 * H, 4.0)}, std::nullopt, {});
        QCOMPARE(c.results.back().criterion, CreatinineStaging::Criterion::Level);
        // Over 96 h only ratios count: 1.35 / 0.9 = 1.5, 1.79 / 0.9 = 1.99 and 1.8 / 0.9 = 2.
        c = CreatinineStaging::compute({mg(0, 0.9), mg(96 * H, 1.35)}, std::nullopt, {});
        QCOMPARE(c.results.back().criterion, CreatinineStaging::Criterion::Ratio15);
        c = CreatinineStaging::compute({mg(0, 0.9), mg(96 * H, 1.79)}, std::nullopt, {});
        QCOMPARE(c.results.back().criterion, CreatinineStaging::Criterion::Ratio15);
        c = CreatinineStaging::compute({mg(0, 0.9), mg(96 * H, 1.8)}, std::nullopt, {});
        QCOMPARE(c.results.back().criterion, CreatinineStaging::Criterion::Ratio2);
    }

    // The accepted range is 10 to 3000 µmol/l inclusive, checked after conversion. The rows show
    // one mg/dl reading as 88.4 µmol/l, so 0.1 mg/dl (8.84) and 34 mg/dl (3005.6) are refused, and
    // those refusals give both units. Numbers in refusals are written with a decimal comma.
    void reading_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<CreatinineStaging::Unit>("unit");
        QTest::addColumn<int>("nmol"); // -1: refused
        QTest::addColumn<QString>("refusal");
        const auto umol = CreatinineStaging::Unit::MicromolPerLitre;
        const auto mg = CreatinineStaging::Unit::MgPerDecilitre;
        QTest::newRow("26.5") << 26.5 << umol << 26500 << QString();
        QTest::newRow("101.3") << 101.3 << umol << 101300 << QString();
        QTest::newRow("0.3 mg/dl") << 0.3 << mg << 26520 << QString();
        QTest::newRow("4.0 mg/dl") << 4.0 << mg << 353600 << QString();
        QTest::newRow("10") << 10.0 << umol << 10000 << QString();
        QTest::newRow("3000") << 3000.0 << umol << 3000000 << QString();
        QTest::newRow("9.9") << 9.9 << umol << -1
                             << QStringLiteral(
                                    "Креатинин 9,9 мкмоль/л вне допустимых пределов (10–3000 мкмоль/л)");
        QTest::newRow("3000.1")
            << 3000.1 << umol << -1
            << QStringLiteral("Креатинин 3000,1 мкмоль/л вне допустимых пределов (10–3000 мкмоль/л)");
        QTest::newRow("negative") << -5.0 << umol << -1
                                  << QStringLiteral(
                                         "Креатинин -5 мкмоль/л вне допустимых пределов (10–3000 мкмоль/л)");
        QTest::newRow("0.1 mg/dl") << 0.1 << mg << -1
                                   << QStringLiteral(
                                          "Креатинин 0,1 мг/дл (8,8 мкмоль/л) вне допустимых пределов "
                                          "(10–3000 мкмоль/л)");
        QTest::newRow("34 mg/dl") << 34.0 << mg << -1
                                  << QStringLiteral(
                                         "Креатинин 34 мг/дл (3005,6 мкмоль/л) вне допустимых пределов "
                                         "(10–3000 мкмоль/л)");
        // NaN and infinity get the not-a-number refusal instead of the range one.
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << umol << -1
                                      << QStringLiteral("Значение креатинина — не число");
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << mg << -1
                                  << QStringLiteral("Значение креатинина — не число");
    }
    void reading()
    {
        QFETCH(double, value);
        QFETCH(CreatinineStaging::Unit, unit);
        QFETCH(int, nmol);
        QFETCH(QString, refusal);
        const CreatinineStaging::Reading got = CreatinineStaging::read(value, unit);
        QCOMPARE(got.refusal, refusal);
        // A refused value leaves nmol empty, and an accepted one has an empty refusal text.
        QCOMPARE(got.nmol, nmol < 0 ? std::nullopt : std::optional(nmol));
    }

    void implausibleLeftOut()
    {
        // 9999 and 3000001 are raw integers just outside 10000..3000000, and the known baseline of
        // 5 µmol/l is under the floor too. All three are dropped and counted in ignored, leaving
        // only the 100.
        const CreatinineStaging c =
            CreatinineStaging::compute({{T0, 9999}, r(H, 100), {T0 + 2 * H, 3'000'001}}, nmol(5), {});
        QCOMPARE(c.ignored, 3);
        QCOMPARE(c.results.size(), std::size_t{1});
        QVERIFY(!c.knownBaseline);
    }

    void rrtRefusal()
    {
        // The end of a renal replacement period must come strictly after its start. One minute
        // before and the same moment are refused; one millisecond after, or an open end, is
        // accepted.
        QCOMPARE(CreatinineStaging::rrtRefusal(T0, T0 - 60000),
                 QStringLiteral(
                     "Окончание ЗПТ (29.02.2024 23:59) должно быть позже её начала (01.03.2024 00:00)"));
        QVERIFY(!CreatinineStaging::rrtRefusal(T0, T0).isEmpty());
        QVERIFY(CreatinineStaging::rrtRefusal(T0, T0 + 1).isEmpty());
        QVERIFY(CreatinineStaging::rrtRefusal(T0, std::nullopt).isEmpty());
        // compute drops a period that rrtRefusal would refuse and counts it in ignored rather than
        // failing.
        const CreatinineStaging c = CreatinineStaging::compute({}, std::nullopt, {{T0, T0 - 1}});
        QCOMPARE(c.ignored, 1);
        QVERIFY(c.rrt.empty());
    }

    // A result's stage holds until the next result; of two at one time, the higher.
    void heldUntilNextResult()
    {
        // Sorted, the results are 100 at 0 h (stage 0) and 200 at 24 h (2 × 100, stage 2), then
        // 100 and 300 both at 48 h. 300 / 100 = 3 is stage 3 and wins the tie. Before the first
        // result nothing holds, and after the last its stage holds with no end, as the 30-day
        // check shows.
        const CreatinineStaging c = CreatinineStaging::compute(
            {r(24 * H, 200), r(0, 100), r(48 * H, 100), r(48 * H, 300)}, std::nullopt, {});
        QCOMPARE(c.inForce(T0 - 1), nullptr);
        QCOMPARE(c.inForce(T0)->stage, 0);
        QCOMPARE(c.inForce(T0 + 24 * H - 1)->stage, 0);
        QCOMPARE(c.inForce(T0 + 24 * H)->stage, 2);
        QCOMPARE(c.inForce(T0 + 48 * H - 1)->stage, 2);
        QCOMPARE(c.inForce(T0 + 48 * H)->stage, 3);
        QCOMPARE(c.inForce(T0 + 30 * Day)->stage, 3);
    }

    void texts_data()
    {
        QTest::addColumn<Results>("results");
        QTest::addColumn<QString>("reason");
        // The ratio is shown to one decimal unless rounding would carry it to a threshold it did
        // not reach. 212 / 101 = 2.099 shows as 2,1, but 2.96 keeps two places rather than 3,0,
        // and 1.999 is cut to 1,99, not rounded. An exact 3 shows as 3,0.
        QTest::newRow("ratio rounded") << Results{r(0, 101), r(96 * H, 212)}
                                       << QStringLiteral("креатинин 212 мкмоль/л = 2,1 × базального 101");
        QTest::newRow("ratio 2.96 is not shown as 3,0")
            << Results{r(0, 100), r(96 * H, 296)}
            << QStringLiteral("креатинин 296 мкмоль/л = 2,96 × базального 100");
        QTest::newRow("ratio 1.999 is not shown as 2,0")
            << Results{r(0, 100), r(96 * H, 199.9)}
            << QStringLiteral("креатинин 199,9 мкмоль/л = 1,99 × базального 100");
        QTest::newRow("ratio at 3") << Results{r(0, 100.5), r(96 * H, 301.5)}
                                    << QStringLiteral("креатинин 301,5 мкмоль/л = 3,0 × базального 100,5");
        QTest::newRow("rise") << Results{r(0, 100), r(24 * H, 130)}
                              << QStringLiteral(
                                     "креатинин 130 мкмоль/л: рост на 30 мкмоль/л за 48 ч (от 100)");
        // A level stage names the threshold and then the rise or ratio that allowed it; stage 0
        // has no reason text.
        QTest::newRow("level with a rise")
            << Results{r(0, 250), r(24 * H, 353.6)}
            << QStringLiteral(
                   "креатинин 353,6 мкмоль/л ≥ 353,6 мкмоль/л, рост на 103,6 мкмоль/л за 48 ч (от 250)");
        QTest::newRow("level with a ratio")
            << Results{r(0, 240), r(96 * H, 360)}
            << QStringLiteral("креатинин 360 мкмоль/л ≥ 353,6 мкмоль/л, = 1,5 × базального 240");
        QTest::newRow("stage 0") << Results{r(0, 100)} << QString();
    }
    void texts()
    {
        QFETCH(Results, results);
        QFETCH(QString, reason);
        const CreatinineStaging c = CreatinineStaging::compute(results, std::nullopt, {});
        QCOMPARE(CreatinineStaging::reasonText(c.results.back()), reason);
    }

    // The creatinine's moments lie on the urine entries' axis.
    void sameAxisAsUrine()
    {
        // A urine entry at hour 30 lands at T0 + 30 h, the moment a creatinine result made with r
        // would get. dateTime renders axis moments in UTC, and a negative moment falls one second
        // before the axis zero.
        const KdigoStaging k = KdigoStaging::compute(hours(30, 1, 40), Kg);
        QCOMPARE(k.entries.front().at, T0 + 30 * H);
        QCOMPARE(CreatinineStaging::dateTime(T0 + 30 * H).toString(Qt::ISODate),
                 QStringLiteral("2024-03-02T06:00:00Z"));
        QCOMPARE(CreatinineStaging::dateTime(-1).toString(Qt::ISODate),
                 QStringLiteral("1899-12-29T23:59:59Z"));
    }

    // The combined stage at 13:00 on the first day. Urine: 12 hourly entries from 01:00
    // at 80 ml are stage 0, at 32 ml (0.4 ml/kg/h) stage 2 below 0.5 for 12 h.
    void combined_data()
    {
        QTest::addColumn<Inputs>("urine");
        QTest::addColumn<double>("weight"); // 0: none
        QTest::addColumn<Results>("creatinine");
        QTest::addColumn<Periods>("rrt");
        QTest::addColumn<int>("stage"); // -1: none
        QTest::addColumn<AkiStage::Source>("decidedBy");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<AkiStage::UrineStatus>("urineStatus");
        using S = AkiStage::Source;
        using U = AkiStage::UrineStatus;
        // Every row is judged at 13:00. stage2 is 101, then 212 at that moment: 2.099 × baseline,
        // stage 2 by ratio, though its rise of 111 also passes the rise threshold.
        const qint64 at = 13 * H;
        const Results stage2{r(0, 101), r(at, 212)};
        const QString stage2Reason = QStringLiteral("креатинин 212 мкмоль/л = 2,1 × базального 101");

        QTest::newRow("creatinine decides") << hours(1, 12, 80) << Kg << stage2 << Periods{} << 2
                                            << S::Creatinine << stage2Reason << U::Judged;
        // At 32 ml an hour on 80 kg the urine is stage 2. The creatinine 100 to 150 is only stage
        // 1 (ratio 1.5, rise 50), so urine decides. With stage2 creatinine both give 2, and
        // creatinine is credited.
        QTest::newRow("urine decides")
            << hours(1, 12, 32) << Kg << Results{r(0, 100), r(at, 150)} << Periods{} << 2 << S::Urine
            << QStringLiteral("диурез < 0,5 мл/кг/ч 12 ч") << U::Judged;
        QTest::newRow("equal: creatinine before urine") << hours(1, 12, 32) << Kg << stage2 << Periods{} << 2
                                                        << S::Creatinine << stage2Reason << U::Judged;
        // Renal replacement in force makes stage 3 from Rrt, ahead of creatinine's stage 3 by
        // ratio. A period ending at 13:00 + 1 ms is still running at 13:00. One ending exactly at
        // 13:00 is over, and one starting 1 ms later has not begun, so creatinine decides in both.
        QTest::newRow("renal replacement running")
            << hours(1, 12, 80) << Kg << Results{r(0, 100), r(at, 300)} << Periods{{T0 + 2 * H, std::nullopt}}
            << 3 << S::Rrt << QStringLiteral("начата ЗПТ") << U::Judged;
        QTest::newRow("renal replacement until its end")
            << hours(1, 12, 80) << Kg << stage2 << Periods{{T0 + 2 * H, T0 + at + 1}} << 3 << S::Rrt
            << QStringLiteral("начата ЗПТ") << U::Judged;
        QTest::newRow("renal replacement ended")
            << hours(1, 12, 80) << Kg << stage2 << Periods{{T0 + 2 * H, T0 + at}} << 2 << S::Creatinine
            << stage2Reason << U::Judged;
        QTest::newRow("renal replacement not yet begun")
            << hours(1, 12, 80) << Kg << stage2 << Periods{{T0 + at + 1, std::nullopt}} << 2 << S::Creatinine
            << stage2Reason << U::Judged;
        // Urine from 10:00 to 12:00, or urine without a weight, cannot be judged, and the status
        // says why while creatinine still stages. With no result at or before the moment either,
        // the stage is empty and no source is named.
        QTest::newRow("urine hours missing, creatinine stages")
            << hours(10, 3, 80) << Kg << stage2 << Periods{} << 2 << S::Creatinine << stage2Reason
            << U::HoursMissing;
        QTest::newRow("no weight, creatinine stages") << hours(1, 12, 32) << 0.0 << stage2 << Periods{} << 2
                                                      << S::Creatinine << stage2Reason << U::NoWeight;
        QTest::newRow("stage 0") << hours(1, 12, 80) << Kg << Results{r(0, 100)} << Periods{} << 0 << S::None
                                 << QString() << U::Judged;
        QTest::newRow("nothing judges") << hours(10, 3, 80) << Kg << Results{} << Periods{} << -1 << S::None
                                        << QString() << U::HoursMissing;
        // A result 1 ms after the moment is not yet in force, and an empty urine list counts as
        // hours missing.
        QTest::newRow("creatinine after the moment") << Inputs{} << Kg << Results{r(at + 1, 300)} << Periods{}
                                                     << -1 << S::None << QString() << U::HoursMissing;
    }
    void combined()
    {
        QFETCH(Inputs, urine);
        QFETCH(double, weight);
        QFETCH(Results, creatinine);
        QFETCH(Periods, rrt);
        QFETCH(int, stage);
        QFETCH(AkiStage::Source, decidedBy);
        QFETCH(QString, reason);
        QFETCH(AkiStage::UrineStatus, urineStatus);
        const KdigoStaging k =
            KdigoStaging::compute(urine, weight > 0 ? std::optional(weight) : std::nullopt);
        const CreatinineStaging c = CreatinineStaging::compute(creatinine, std::nullopt, rrt);
        // Urine and creatinine are computed apart and only combined at the one moment.
        const AkiStage aki = AkiStage::at(k, c, T0 + 13 * H);
        QCOMPARE(aki.stage, stage < 0 ? std::nullopt : std::optional(stage));
        QCOMPARE(aki.decidedBy, decidedBy);
        QCOMPARE(aki.reasonText(), reason);
        QCOMPARE(aki.urineStatus, urineStatus);
        // The undecided text must be present exactly when the urine was not judged.
        QCOMPARE(aki.urineUndecidedText().isEmpty(), urineStatus == AkiStage::UrineStatus::Judged);
    }

    // Which hours keep the urine output from being judged, and their words.
    void urineMissing_data()
    {
        QTest::addColumn<Inputs>("urine");
        QTest::addColumn<Spans>("missing");
        QTest::addColumn<QString>("text");
        // 03:00 and 04:00: the first counts for one hour, so 02:00..04:00 is covered and
        // the 6 hours before 04:00 lack 22:00..02:00.
        QTest::newRow("before the first entry")
            << hours(3, 2, 80) << Spans{{T0 - 2 * H, T0 + 2 * H}}
            << QStringLiteral("Диурез не оценён: нет записей за 29.02.2024 22:00–01.03.2024 02:00");
        // No entry at or before 13:00: the 6 hours before it.
        QTest::newRow("no entries") << Inputs{} << Spans{{T0 + 7 * H, T0 + 13 * H}}
                                    << QStringLiteral(
                                           "Диурез не оценён: нет записей за 01.03.2024 07:00–13:00");
        // 08:00..10:00 then after more than 24 h none: the entry at 11:00 of the next day
        // counts for one hour.
        QTest::newRow("after a long gap")
            << hours(8, 3, 80) + hours(35, 1, 80) << Spans{{T0 + 29 * H, T0 + 34 * H}}
            << QStringLiteral("Диурез не оценён: нет записей за 02.03.2024 05:00–10:00");
    }
    void urineMissing()
    {
        QFETCH(Inputs, urine);
        QFETCH(Spans, missing);
        QFETCH(QString, text);
        const KdigoStaging k = KdigoStaging::compute(urine, Kg);
        // With entries, the moment is half an hour after the last one. With none, it is 13:00, and
        // all six hours before it are missing.
        const qint64 moment = urine.empty() ? T0 + 13 * H : k.entries.back().at + H / 2;
        const AkiStage aki = AkiStage::at(k, CreatinineStaging::compute({}, std::nullopt, {}), moment);
        QCOMPARE(aki.urineStatus, AkiStage::UrineStatus::HoursMissing);
        QCOMPARE(aki.urineMissing, missing);
        QCOMPARE(aki.urineUndecidedText(), text);
    }

    void urineTexts()
    {
        using C = KdigoStaging::Criterion;
        // Each urine criterion has its own words. Without a weight, the undecided text names the
        // missing weight even though twelve hours are recorded.
        QCOMPARE(AkiStage::urineText(C::Below05For6), QStringLiteral("диурез < 0,5 мл/кг/ч 6 ч"));
        QCOMPARE(AkiStage::urineText(C::Below03For24), QStringLiteral("диурез < 0,3 мл/кг/ч 24 ч"));
        QCOMPARE(AkiStage::urineText(C::Anuria12), QStringLiteral("анурия 12 ч"));
        const AkiStage aki = AkiStage::at(KdigoStaging::compute(hours(1, 12, 80), std::nullopt),
                                          CreatinineStaging::compute({}, std::nullopt, {}), T0 + 13 * H);
        QCOMPARE(aki.urineUndecidedText(), QStringLiteral("Диурез не оценён: нет веса больного"));
    }
};

// No QApplication is made, since nothing here needs widgets or an event loop.
QTEST_APPLESS_MAIN(TestCreatinine)
#include "tst_creatinine.moc"
