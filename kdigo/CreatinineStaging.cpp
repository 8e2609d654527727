/*
 * Turns creatinine values into whole thousandths of a µmol/L and stages each result. read converts
 * and bounds one value. compute drops implausible values and invalid therapy periods, sorts the
 * results by time, and stages each one against the lowest values of the 48 hours and 7 days up to
 * it. inForce and rrtAt answer for one moment. The text helpers round values and ratios for
 * display. moment and dateTime map wall-clock times onto a millisecond axis counted from a fixed
 * date.
 */
#include "CreatinineStaging.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace renkalo {

namespace {

// A function, not a global: moments may be made while other files' globals are set up.
QDate origin()
{
    return QDate(1899, 12, 30);
}

constexpr qint64 DayMs = 24 * CreatinineStaging::HourMs;

QLocale russian()
{
    QLocale locale(QLocale::Russian);
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale;
}

QString momentText(qint64 moment)
{
    return CreatinineStaging::dateTime(moment).toString(QStringLiteral("dd.MM.yyyy hh:mm"));
}

bool plausible(qint64 nmol)
{
    return nmol >= CreatinineStaging::MinNmol && nmol <= CreatinineStaging::MaxNmol;
}

// Whole-number comparisons of value and baseline, exact at the thresholds.
bool atLeast15(qint64 value, qint64 baseline)
{
    // Compares 2v with 3b instead of v with 1.5b, so nothing is lost to fractions: 150000 against
    // 100000 gives 300000 ≥ 300000, which counts.
    return 2 * value >= 3 * baseline;
}

} // namespace

CreatinineStaging::Reading CreatinineStaging::read(double value, Unit unit)
{
    Reading reading;
    if (!std::isfinite(value)) {
        reading.refusal = QStringLiteral("Значение креатинина — не число");
        return reading;
    }
    // Judged on the value as it will be kept.
    const double kept = std::round(unit == Unit::MgPerDecilitre ? value * 88'400.0 : value * 1000.0);
    if (kept >= MinNmol && kept <= MaxNmol) {
        reading.nmol = static_cast<Nmol>(kept);
        return reading;
    }
    const QLocale locale = russian();
    const QString range = QStringLiteral("10–3000 мкмоль/л");
    if (unit == Unit::MgPerDecilitre)
        reading.refusal =
            QStringLiteral("Креатинин %1 мг/дл (%2 мкмоль/л) вне допустимых пределов (%3)")
                .arg(locale.toString(value), locale.toString(std::round(kept / 100.0) / 10.0), range);
    else
        reading.refusal = QStringLiteral("Креатинин %1 мкмоль/л вне допустимых пределов (%2)")
                              .arg(locale.toString(value), range);
    return reading;
}

QString CreatinineStaging::rrtRefusal(qint64 start, std::optional<qint64> end)
{
    // An end equal to the start is refused as well; a period without an end is always accepted.
    if (end && *end <= start)
        return QStringLiteral("Окончание ЗПТ (%1) должно быть позже её начала (%2)")
            .arg(momentText(*end), momentText(start));
    return {};
}

CreatinineStaging CreatinineStaging::compute(std::vector<Result> results, std::optional<Nmol> knownBaseline,
                                             std::vector<Rrt> rrt)
{
    CreatinineStaging staging;
    // A known baseline outside the plausible bounds is dropped and counted as ignored, like a bad
    // result.
    if (knownBaseline) {
        if (plausible(*knownBaseline))
            staging.knownBaseline = knownBaseline;
        else
            ++staging.ignored;
    }
    const auto dropped =
        std::remove_if(results.begin(), results.end(), [](const Result &r) { return !plausible(r.value); });
    staging.ignored += static_cast<int>(results.end() - dropped);
    results.erase(dropped, results.end());
    std::stable_sort(results.begin(), results.end(),
                     [](const Result &a, const Result &b) { return a.at < b.at; });

    for (std::size_t i = 0; i < results.size(); ++i) {
        Staged s;
        s.at = results[i].at;
        s.value = results[i].value;
        s.lowest48h = s.value;
        s.lowest7Days = s.value;
        // Every result up to this time, those of the same time after it included.
        for (const Result &r : results) {
            if (r.at > s.at)
                break;
            const qint64 before = s.at - r.at;
            if (before <= RiseWindowMs)
                s.lowest48h = std::min(s.lowest48h, r.value);
            if (before <= BaselineWindowMs)
                s.lowest7Days = std::min(s.lowest7Days, r.value);
        }
        // The known baseline is used only when it is no higher than the 7-day lowest: with a known
        // 90 and a lowest of 80, the baseline is 80.
        if (staging.knownBaseline && *staging.knownBaseline <= s.lowest7Days) {
            s.baseline = *staging.knownBaseline;
            s.baselineSource = BaselineSource::Known;
        } else {
            s.baseline = s.lowest7Days;
            s.baselineSource = BaselineSource::Lowest7Days;
        }

        const qint64 v = s.value;
        const qint64 b = s.baseline;
        const bool rise = s.rise() >= RiseNmol;
        // Checked from the highest stage down. With a baseline of 100000, a value of 310000 is
        // stage 3 by ratio, 250000 is stage 2, and 160000 is stage 1.
        if (v >= 3 * b) {
            s.stage = 3;
            s.criterion = Criterion::Ratio3;
        } else if (v >= LevelNmol && (rise || atLeast15(v, b))) {
            s.stage = 3;
            s.criterion = Criterion::Level;
        } else if (v >= 2 * b) {
            s.stage = 2;
            s.criterion = Criterion::Ratio2;
        } else if (atLeast15(v, b)) {
            s.stage = 1;
            s.criterion = Criterion::Ratio15;
        } else if (rise) {
            s.stage = 1;
            s.criterion = Criterion::Rise48h;
        }
        staging.results.push_back(s);
    }

    // Refused periods are counted as ignored; the kept ones are sorted by start for rrtAt.
    for (const Rrt &period : rrt) {
        if (rrtRefusal(period.start, period.end).isEmpty())
            staging.rrt.push_back(period);
        else
            ++staging.ignored;
    }
    std::stable_sort(staging.rrt.begin(), staging.rrt.end(),
                     [](const Rrt &a, const Rrt &b) { return a.start < b.start; });
    return staging;
}

const CreatinineStaging::Staged *CreatinineStaging::inForce(qint64 t) const
{
    const Staged *found = nullptr;
    // Later results are skipped. The first result at or before t fixes the time, and among the
    // results of that time the highest stage wins.
    for (auto it = results.rbegin(); it != results.rend(); ++it) {
        if (it->at > t)
            continue;
        if (found && it->at != found->at)
            break;
        if (!found || it->stage > found->stage)
            found = &*it;
    }
    return found;
}

const CreatinineStaging::Rrt *CreatinineStaging::rrtAt(qint64 t) const
{
    // Of the periods running at t, the one starting latest is returned.
    for (auto it = rrt.rbegin(); it != rrt.rend(); ++it)
        if (it->runsAt(t))
            return &*it;
    return nullptr;
}

QString CreatinineStaging::valueText(Nmol value)
{
    // Rounds to tenths with halves away from zero: 106080 gives "106,1" and 106000 gives "106".
    // The sign is added by hand where the whole part is 0, so -500 gives "-0,5".
    const qint64 tenths = (qint64{value} + (value < 0 ? -50 : 50)) / 100;
    const QString whole = QString::number(tenths / 10);
    if (tenths % 10 == 0)
        return whole;
    return (tenths < 0 && tenths > -10 ? QStringLiteral("-") : QString()) + whole + u',' +
           QString::number(std::abs(tenths % 10));
}

QString CreatinineStaging::ratioText(Nmol value, Nmol baseline)
{
    if (baseline <= 0)
        return {};
    const qint64 v = value;
    const qint64 b = baseline;
    // This is 10v/b rounded half up. Where the rounding reaches 1,5, 2 or 3 but the ratio does
    // not, hundredths cut short are shown instead: 149 over 100 gives "1,49", not "1,5".
    const qint64 tenths = (20 * v + b) / (2 * b);
    for (const qint64 threshold : {15, 20, 30}) {
        if (tenths >= threshold && 10 * v < threshold * b) {
            const qint64 hundredths = 100 * v / b;
            return QStringLiteral("%1,%2").arg(hundredths / 100).arg(hundredths % 100, 2, 10, QChar(u'0'));
        }
    }
    return QStringLiteral("%1,%2").arg(tenths / 10).arg(tenths % 10);
}

QString CreatinineStaging::reasonText(const Staged &s)
{
    const QString value = QStringLiteral("креатинин %1 мкмоль/л").arg(valueText(s.value));
    const QString ratio =
        QStringLiteral("%1 × базального %2").arg(ratioText(s.value, s.baseline), valueText(s.baseline));
    const QString rise = QStringLiteral("рост на %1 мкмоль/л за 48 ч (от %2)")
                             .arg(valueText(s.rise()), valueText(s.lowest48h));
    switch (s.criterion) {
    case Criterion::None:
        return {};
    case Criterion::Ratio3:
    case Criterion::Ratio2:
    case Criterion::Ratio15:
        return value + QStringLiteral(" = ") + ratio;
    case Criterion::Level:
        return value + QStringLiteral(" ≥ 353,6 мкмоль/л, ") +
               (s.rise() >= RiseNmol ? rise : QStringLiteral("= ") + ratio);
    case Criterion::Rise48h:
        return value + QStringLiteral(": ") + rise;
    }
    return {};
}

qint64 CreatinineStaging::moment(const QDateTime &wallClock)
{
    return origin().daysTo(wallClock.date()) * DayMs + wallClock.time().msecsSinceStartOfDay();
}

QDateTime CreatinineStaging::dateTime(qint64 moment)
{
    // Floor division: moments before the origin are on earlier days.
    qint64 days = moment / DayMs;
    qint64 ms = moment % DayMs;
    if (ms < 0) {
        --days;
        ms += DayMs;
    }
    // In UTC, so that no zone's change of clocks moves a wall-clock time.
    return QDateTime(origin().addDays(days), QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)), Qt::UTC);
}

} // namespace renkalo
