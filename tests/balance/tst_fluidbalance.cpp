// The fluid balance per day and per shift, and its CSV lines, on cases worked out by hand.

#include "FluidBalance.h"
#include "KdigoStaging.h"

#include <QTest>

#include <limits>

using namespace renkalo;

using Entries = std::vector<FluidBalance::Entry>;
using Daily = std::vector<FluidBalance::DailyUrine>;
using Minutes = std::vector<int>;
// These declarations let the vectors travel through QTest data columns, so each data row can hand
// its entries, daily volumes and shift ends to QFETCH.
Q_DECLARE_METATYPE(Entries)
Q_DECLARE_METATYPE(Daily)
Q_DECLARE_METATYPE(Minutes)

// One range of plausible weights for the whole program.
static_assert(FluidBalance::MinWeightKg == KdigoStaging::MinWeightKg);
// A mismatch stops the build rather than a test run, so the two limits cannot drift apart
// unnoticed.
static_assert(FluidBalance::MaxWeightKg == KdigoStaging::MaxWeightKg);

namespace {

// Day 0 of every helper below. A helper's day number is added to this date, so day 2 becomes the
// third line of a CSV case.
const QDate D1(2024, 3, 1);

// Builds one journal entry in the field order date, time, kind, volume. The default time 10:00
// falls in the middle of the default shifts. Passing std::nullopt gives an entry with no time,
// which counts for its day but for no shift.
FluidBalance::Entry entry(FluidBalance::Kind kind, int day, qint64 ml,
                          std::optional<QTime> time = QTime(10, 0))
{
    return {D1.addDays(day), time, kind, ml};
}
FluidBalance::Entry intake(int day, qint64 ml, std::optional<QTime> time = QTime(10, 0))
{
    return entry(FluidBalance::Kind::Intake, day, ml, time);
}
FluidBalance::Entry urine(int day, qint64 ml, std::optional<QTime> time = QTime(10, 0))
{
    return entry(FluidBalance::Kind::Urine, day, ml, time);
}
FluidBalance::Entry other(int day, qint64 ml, std::optional<QTime> time = QTime(10, 0))
{
    return entry(FluidBalance::Kind::OtherOutput, day, ml, time);
}
// A daily urine record for a day. A std::nullopt volume leaves the day's urine to its hourly
// entries, as the rows marked hours show.
FluidBalance::DailyUrine daily(int day, std::optional<qint64> ml)
{
    return {D1.addDays(day), ml};
}

} // namespace

class TestFluidBalance : public QObject {
    Q_OBJECT
private slots:
    // Each case as the CSV lines of its days: date, intake, urine and its source, other
    // outputs, balance, cumulative balance, overload %.
    void days_data()
    {
        QTest::addColumn<Entries>("entries");
        QTest::addColumn<Daily>("daily");
        QTest::addColumn<double>("weight"); // 0: none
        // The expected output is one CSV line per day, in date order, whatever the order of the
        // entries.
        QTest::addColumn<QStringList>("lines");

        // Two sorts of intake (infusion, by mouth) and of other outputs (drain, tube).
        Entries severalSorts{intake(0, 1500), intake(0, 500, QTime(14, 0)), other(0, 150), other(0, 50)};
        // Three hourly urine entries of 300 make 900, but the day's volume of 1000 takes
        // precedence. Intake is 1500 + 500 = 2000, other output 150 + 50 = 200, balance 2000 −
        // 1000 − 200 = 800, and 800 ml over 80 kg gives an overload of 1.0 %.
        severalSorts.insert(severalSorts.end(), 3, urine(0, 300));
        QTest::newRow("daily volume over hours, several sorts")
            << severalSorts << Daily{daily(0, 1000)} << 80.0
            << QStringList{"2024-03-01,2000,1000,daily,200,800,800,1.0"};
        // With no daily volume the hourly urine 300 + 400 = 700 is used. The balance of 1300 over
        // 70 kg is 1.857 %, printed 1.9.
        QTest::newRow("hours without a daily volume")
            << Entries{intake(0, 2000), urine(0, 300), urine(0, 400, QTime(11, 0))}
            << Daily{daily(0, std::nullopt)} << 70.0
            << QStringList{"2024-03-01,2000,700,hours,0,1300,1300,1.9"};
        // The middle day has urine but no intake, so it has no balance and its gap leaves the
        // cumulative at 500. The overload follows the cumulative: 500 over 60 kg gives 0.8, and
        // the third day's −200 brings it to 300 and 0.5.
        QTest::newRow("a day without intake is a gap")
            << Entries{intake(0, 2000), urine(1, 800), intake(2, 1000)}
            << Daily{daily(0, 1500), daily(1, std::nullopt), daily(2, 1200)} << 60.0
            << QStringList{"2024-03-01,2000,1500,daily,0,500,500,0.8", "2024-03-02,,800,hours,0,,500,0.8",
                           "2024-03-03,1000,1200,daily,0,-200,300,0.5"};
        // With no urine on the first day, its balance, cumulative and overload are all empty. The
        // cumulative starts at the second day's 600, which is 0.8 % of 75 kg.
        QTest::newRow("a day without urine is a gap")
            << Entries{intake(0, 1000), other(0, 100), intake(1, 1000)} << Daily{daily(1, 400)} << 75.0
            << QStringList{"2024-03-01,1000,,,100,,,", "2024-03-02,1000,400,daily,0,600,600,0.8"};
        QTest::newRow("no weight") << Entries{intake(0, 1000)} << Daily{daily(0, 500)} << 0.0
                                   << QStringList{"2024-03-01,1000,500,daily,0,500,500,"};
        // A weight of 700 kg lies outside the accepted range and is treated as no weight, leaving
        // the overload empty.
        QTest::newRow("no weight a patient can have")
            << Entries{intake(0, 1000)} << Daily{daily(0, 500)} << 700.0
            << QStringList{"2024-03-01,1000,500,daily,0,500,500,"};
        QTest::newRow("negative balance")
            << Entries{intake(0, 1000), other(0, 100)} << Daily{daily(0, 1900)} << 70.0
            << QStringList{"2024-03-01,1000,1900,daily,100,-1000,-1000,-1.4"};
        // −30 over 80 kg is −0.0375 %, which rounds to zero and must print without a sign.
        QTest::newRow("a small loss is 0.0, not -0.0")
            << Entries{intake(0, 1000)} << Daily{daily(0, 1030)} << 80.0
            << QStringList{"2024-03-01,1000,1030,daily,0,-30,-30,0.0"};
        // Day 2 has only a daily volume, so its intake and balance are empty and the cumulative
        // stays at 400.
        QTest::newRow("days out of order, a journal day without entries")
            << Entries{intake(1, 500), urine(1, 200), intake(0, 1000), urine(0, 900)} << Daily{daily(2, 700)}
            << 0.0
            << QStringList{"2024-03-01,1000,900,hours,0,100,100,", "2024-03-02,500,200,hours,0,300,400,",
                           "2024-03-03,,700,daily,0,,400,"};
    }
    void days()
    {
        QFETCH(Entries, entries);
        QFETCH(Daily, daily);
        QFETCH(double, weight);
        QFETCH(QStringList, lines);
        // A zero weight in the table stands for no weight at all.
        const FluidBalance b =
            FluidBalance::compute(entries, daily, weight > 0 ? std::optional(weight) : std::nullopt);
        QStringList got;
        for (const FluidBalance::Day &day : b.days) {
            got << FluidBalance::csvLine(day);
            // A day is a gap exactly when it has no balance.
            QCOMPARE(day.gap(), !day.balance);
        }
        QCOMPARE(got, lines);
        QCOMPARE(b.unplaced, 0);
    }

    void csvHeader()
    {
        QCOMPARE(
            FluidBalance::csvHeader(),
            QStringLiteral(
                "date,intake_ml,urine_ml,urine_source,other_out_ml,balance_ml,cumulative_ml,overload_pct"));
    }

    // An entry with a null date cannot go to any day. It is counted in unplaced, and its 50 ml is
    // not added anywhere.
    void unplaced()
    {
        const FluidBalance b =
            FluidBalance::compute({intake(0, 100), {QDate(), QTime(1, 0), {}, 50}}, {}, 80);
        QCOMPARE(b.unplaced, 1);
        QCOMPARE(b.days.size(), std::size_t{1});
        QCOMPARE(*b.days[0].intake, 100);
    }

    // Which shift an entry falls in: shifts end at their boundaries, which start the next.
    void shiftOf_data()
    {
        // Shift ends are given in minutes after midnight, and the last one must be 1440.
        QTest::addColumn<Minutes>("ends");
        QTest::addColumn<QTime>("time");
        QTest::addColumn<int>("shift");
        const Minutes standard = FluidBalance::defaultShiftEnds();
        // The default ends are 480, 960 and 1440, so a time equal to an end starts the next shift:
        // 08:00 is shift 1 and 16:00 is shift 2.
        QTest::newRow("00:00") << standard << QTime(0, 0) << 0;
        QTest::newRow("07:59:59") << standard << QTime(7, 59, 59) << 0;
        QTest::newRow("08:00") << standard << QTime(8, 0) << 1;
        QTest::newRow("15:59:59.999") << standard << QTime(15, 59, 59, 999) << 1;
        QTest::newRow("16:00") << standard << QTime(16, 0) << 2;
        QTest::newRow("23:59:59.999") << standard << QTime(23, 59, 59, 999) << 2;
        const Minutes twelveHours{7 * 60, 19 * 60, 24 * 60};
        QTest::newRow("07:00-19:00: 06:59:59") << twelveHours << QTime(6, 59, 59) << 0;
        QTest::newRow("07:00-19:00: 07:00") << twelveHours << QTime(7, 0) << 1;
        QTest::newRow("07:00-19:00: 19:00") << twelveHours << QTime(19, 0) << 2;
        QTest::newRow("one shift") << Minutes{24 * 60} << QTime(12, 0) << 0;
    }
    void shiftOf()
    {
        QFETCH(Minutes, ends);
        QFETCH(QTime, time);
        QFETCH(int, shift);
        // One intake of 100 is placed at the given time. Exactly one shift must hold it, and every
        // shift of the day is listed, even the empty ones.
        const FluidBalance b = FluidBalance::compute({intake(0, 100, time)}, {}, std::nullopt, ends);
        const auto &shifts = b.days.at(0).shifts;
        QCOMPARE(shifts.size(), ends.size());
        for (std::size_t i = 0; i < shifts.size(); ++i)
            QCOMPARE(shifts[i].intake, i == std::size_t(shift) ? 100 : 0);
    }

    void shiftTotals()
    {
        // The times are out of order and one intake has no time. Shift 0 gets urine 100 (balance
        // −100), shift 1 gets intake 500 minus urine 150 (350), and shift 2 gets other output 50
        // (−50).
        const FluidBalance b = FluidBalance::compute(
            {urine(0, 100, QTime(7, 0)), intake(0, 500, QTime(10, 0)), urine(0, 150, QTime(9, 0)),
             other(0, 50, QTime(20, 0)), intake(0, 300, std::nullopt)},
            {daily(0, 1000)}, 80);
        const FluidBalance::Day &day = b.days.at(0);
        QCOMPARE(day.shifts.size(), std::size_t{3});
        QCOMPARE(day.shifts[0].startMinute, 0);
        QCOMPARE(day.shifts[0].endMinute, 480);
        QCOMPARE(day.shifts[0].urine, 100);
        QCOMPARE(day.shifts[0].balance(), -100);
        QCOMPARE(day.shifts[1].startMinute, 480);
        QCOMPARE(day.shifts[1].intake, 500);
        QCOMPARE(day.shifts[1].balance(), 350);
        QCOMPARE(day.shifts[2].otherOutput, 50);
        QCOMPARE(day.shifts[2].balance(), -50);
        // The entry without a time counts for the day, in no shift; the daily volume
        // has no time and is the day's urine alone.
        QCOMPARE(*day.intake, 800);
        QCOMPARE(*day.urine, 1000);
        // The day balance is intake 500 + 300 = 800, minus the daily 1000 rather than the hourly
        // 250, minus other output 50, which gives −250.
        QCOMPARE(*day.balance, -250);
    }

    void shiftEnds_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Minutes>("minutes");
        QTest::addColumn<QString>("refusal");
        // The text is a comma-separated list of H:MM ends, with spaces optional. Each end must be
        // later than the one before, and the last must be 24:00.
        QTest::newRow("default") << "08:00, 16:00, 24:00" << Minutes{480, 960, 1440} << QString();
        QTest::newRow("short hours, no spaces")
            << "7:00,19:00,24:00" << Minutes{420, 1140, 1440} << QString();
        QTest::newRow("one shift") << "24:00" << Minutes{1440} << QString();
        QTest::newRow("none") << " " << Minutes{} << QStringLiteral("Не задано ни одной границы смены");
        QTest::newRow("not to 24:00")
            << "08:00, 16:00" << Minutes{}
            << QStringLiteral("Последняя смена должна кончаться в 24:00, а не в 16:00");
        QTest::newRow("not increasing")
            << "16:00, 08:00, 24:00" << Minutes{}
            << QStringLiteral("Границы смен должны идти по возрастанию, а 08:00 не позже 16:00");
        QTest::newRow("twice") << "08:00, 08:00, 24:00" << Minutes{}
                               << QStringLiteral(
                                      "Границы смен должны идти по возрастанию, а 08:00 не позже 08:00");
        // An end of 00:00 is refused as not later than the day's start, so a shift cannot be
        // empty.
        QTest::newRow("an empty first shift")
            << "00:00, 24:00" << Minutes{}
            << QStringLiteral("Границы смен должны идти по возрастанию, а 00:00 не позже 00:00");
        // Each malformed item is quoted in the refusal: no minutes, an hour past 24, minute 60, a
        // time beyond 24:00, and a point as separator.
        for (const char *wrong : {"8", "25:00", "08:60", "24:01", "08.00"})
            QTest::newRow(wrong)
                << QString::fromLatin1(wrong) << Minutes{}
                << QStringLiteral("Граница смены «%1» — не время от 00:00 до 24:00").arg(wrong);
    }
    void shiftEnds()
    {
        QFETCH(QString, text);
        QFETCH(Minutes, minutes);
        QFETCH(QString, refusal);
        const FluidBalance::ShiftEnds got = FluidBalance::readShiftEnds(text);
        QCOMPARE(got.refusal, refusal);
        QCOMPARE(got.minutes, minutes);
        // Accepted ends must survive a round trip through shiftEndsText and back.
        if (refusal.isEmpty())
            QCOMPARE(FluidBalance::readShiftEnds(FluidBalance::shiftEndsText(minutes)).minutes, minutes);
    }

    void refusedShiftEndsGiveWayToDefault()
    {
        // Ends that decrease are refused inside compute, which then keeps the default ends instead
        // of failing.
        const FluidBalance b = FluidBalance::compute({intake(0, 100)}, {}, std::nullopt, {480, 400});
        QCOMPARE(b.shiftEnds, FluidBalance::defaultShiftEnds());
        QCOMPARE(FluidBalance::shiftEndsText(b.shiftEnds), QStringLiteral("08:00, 16:00, 24:00"));
    }

    void volume_data()
    {
        QTest::addColumn<double>("ml");
        QTest::addColumn<QString>("refusal");
        // Whole millilitres from 0 to 20000 inclusive are accepted. The refusal prints a fraction
        // with a comma, and NaN gets its own message.
        QTest::newRow("0") << 0.0 << QString();
        QTest::newRow("20000") << 20000.0 << QString();
        QTest::newRow("-1") << -1.0 << QStringLiteral("Объём -1 мл вне допустимых пределов (0–20000 мл)");
        QTest::newRow("20001") << 20001.0
                               << QStringLiteral("Объём 20001 мл вне допустимых пределов (0–20000 мл)");
        QTest::newRow("12.5") << 12.5 << QStringLiteral("Объём 12,5 мл — не целое число миллилитров");
        QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN()
                             << QStringLiteral("Объём — не число");
    }
    void volume()
    {
        QFETCH(double, ml);
        QFETCH(QString, refusal);
        QCOMPARE(FluidBalance::volumeRefusal(ml), refusal);
    }
};

QTEST_APPLESS_MAIN(TestFluidBalance)
#include "tst_fluidbalance.moc"
