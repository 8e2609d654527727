/*
 * Checks volumes and shift boundaries for the fluid balance, and computes it. compute gathers
 * daily urine volumes and entries into per-date sums, whose shift slots are laid out from the
 * accepted shift ends. It then walks the dates in order to fill each Day and carries the
 * cumulative balance and overload forward. readShiftEnds parses a setting and relies on
 * shiftEndsRefusal for the order rules; csvLine prints a computed day with empty fields for
 * missing values.
 */
#include "FluidBalance.h"

#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <map>

namespace renkalo {

namespace {

QLocale russian()
{
    QLocale locale(QLocale::Russian);
    // Without the group separator, a volume such as 12345 appears in a refusal as plain digits.
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale;
}

QString minuteText(int minute)
{
    // Two digits each side: 485 gives 08:05, and 1440 gives 24:00.
    return QStringLiteral("%1:%2").arg(minute / 60, 2, 10, QChar(u'0')).arg(minute % 60, 2, 10, QChar(u'0'));
}

QString optionalNumber(const std::optional<qint64> &value)
{
    return value ? QString::number(*value) : QString();
}

} // namespace

QString FluidBalance::volumeRefusal(double ml)
{
    const QLocale locale = russian();
    // This test comes first: a NaN would otherwise fail the whole-number test below and get the
    // wrong reason.
    if (!std::isfinite(ml))
        return QStringLiteral("Объём — не число");
    // 12.5 is refused here; 12.0 passes because trunc leaves it equal.
    if (std::trunc(ml) != ml)
        return QStringLiteral("Объём %1 мл — не целое число миллилитров").arg(locale.toString(ml));
    // Both bounds are inclusive: 0 and 20000 are taken, and 20001 is refused.
    if (ml < 0 || ml > MaxEntryMl)
        return QStringLiteral("Объём %1 мл вне допустимых пределов (0–%2 мл)")
            .arg(locale.toString(ml, 'f', 0))
            .arg(MaxEntryMl);
    return {};
}

QString FluidBalance::shiftEndsRefusal(const std::vector<int> &ends)
{
    if (ends.empty())
        return QStringLiteral("Не задано ни одной границы смены");
    // Starting from 0 makes an end at 00:00 fail the order check, so the first shift cannot be
    // empty.
    int previous = 0;
    for (const int end : ends) {
        // Equal ends are refused as well: 16:00 followed by 08:00, or 08:00 twice, both stop here.
        if (end <= previous)
            return QStringLiteral("Границы смен должны идти по возрастанию, а %1 не позже %2")
                .arg(minuteText(end), minuteText(previous));
        previous = end;
    }
    // The last end must be exactly 1440, so every time of day falls in some shift.
    if (ends.back() != DayMinutes)
        return QStringLiteral("Последняя смена должна кончаться в 24:00, а не в %1")
            .arg(minuteText(ends.back()));
    return {};
}

FluidBalance::ShiftEnds FluidBalance::readShiftEnds(const QString &text)
{
    static const QRegularExpression time(QStringLiteral("^([0-9]{1,2}):([0-9]{2})$"));
    ShiftEnds result;
    for (const QString &part : text.split(u',', Qt::SkipEmptyParts)) {
        const QString item = part.trimmed();
        // Parts made only of spaces are skipped, so "08:00, ,24:00" reads as two ends.
        if (item.isEmpty())
            continue;
        const QRegularExpressionMatch match = time.match(item);
        // An item that does not match gets -1, which the test below refuses.
        const int hours = match.hasMatch() ? match.captured(1).toInt() : -1;
        const int minutes = match.hasMatch() ? match.captured(2).toInt() : -1;
        // 24:30 matches the pattern but is 1470 minutes, past the day, so it is refused; 24:00 is
        // 1440 and is taken.
        if (hours < 0 || minutes < 0 || minutes > 59 || hours * 60 + minutes > DayMinutes) {
            result.refusal = QStringLiteral("Граница смены «%1» — не время от 00:00 до 24:00").arg(item);
            // Both refusal paths clear the list, so a refusal never comes with partial minutes.
            result.minutes.clear();
            return result;
        }
        result.minutes.push_back(hours * 60 + minutes);
    }
    result.refusal = shiftEndsRefusal(result.minutes);
    if (!result.refusal.isEmpty())
        result.minutes.clear();
    return result;
}

QString FluidBalance::shiftEndsText(const std::vector<int> &ends)
{
    QStringList items;
    for (const int end : ends)
        items << minuteText(end);
    return items.join(QStringLiteral(", "));
}

FluidBalance FluidBalance::compute(const std::vector<Entry> &entries, const std::vector<DailyUrine> &daily,
                                   std::optional<double> weightKg, const std::vector<int> &shiftEnds)
{
    FluidBalance result;
    // A weight outside 0.2–650 kg is dropped, which leaves overload empty on every day.
    if (weightKg && *weightKg >= MinWeightKg && *weightKg <= MaxWeightKg)
        result.weight = weightKg;
    // Refused ends give way to the defaults, so the shift slots cover the whole day.
    result.shiftEnds = shiftEndsRefusal(shiftEnds).isEmpty() ? shiftEnds : defaultShiftEnds();

    struct Sums {
        std::optional<qint64> intake;
        std::optional<qint64> hours;
        std::optional<qint64> daily;
        qint64 other = 0;
        std::vector<Shift> shifts;
    };
    std::map<QDate, Sums> byDate;
    // On a date's first use it lays out zeroed shifts: the ends 480, 960 and 1440 give [0,480),
    // [480,960) and [960,1440).
    const auto sumsOf = [&](QDate date) -> Sums & {
        Sums &sums = byDate[date];
        if (sums.shifts.empty()) {
            int start = 0;
            for (const int end : result.shiftEnds) {
                sums.shifts.push_back({start, end, 0, 0, 0});
                start = end;
            }
        }
        return sums;
    };

    // A daily row without a volume still makes its date listed.
    for (const DailyUrine &d : daily) {
        if (!d.date.isValid())
            continue;
        // Two journal days of one date are one day here.
        Sums &sums = sumsOf(d.date);
        if (d.ml)
            sums.daily = sums.daily.value_or(0) + *d.ml;
    }
    for (const Entry &e : entries) {
        // An entry with an invalid date joins no day and is only counted.
        if (!e.date.isValid()) {
            ++result.unplaced;
            continue;
        }
        Sums &sums = sumsOf(e.date);
        Shift *shift = nullptr;
        // An entry with no valid time still adds to the day's totals, but to no shift.
        if (e.time && e.time->isValid()) {
            const qint64 ms = e.time->msecsSinceStartOfDay();
            for (Shift &s : sums.shifts) {
                // The first shift ending after the time holds the entry. 08:00:00 is 28,800,000
                // ms, which is not below 480×60000, so it goes to the second default shift.
                if (ms < qint64{s.endMinute} * 60000) {
                    shift = &s;
                    break;
                }
            }
        }
        switch (e.kind) {
        case Kind::Intake:
            sums.intake = sums.intake.value_or(0) + e.ml;
            if (shift)
                shift->intake += e.ml;
            break;
        case Kind::Urine:
            sums.hours = sums.hours.value_or(0) + e.ml;
            if (shift)
                shift->urine += e.ml;
            break;
        case Kind::OtherOutput:
            sums.other += e.ml;
            if (shift)
                shift->otherOutput += e.ml;
            break;
        }
    }

    std::optional<qint64> cumulative;
    // std::map walks the dates in ascending order, which the running sum needs.
    for (auto &[date, sums] : byDate) {
        Day day;
        day.date = date;
        day.intake = sums.intake;
        // A recorded daily volume wins over the hourly sum even when both exist.
        if (sums.daily) {
            day.urine = sums.daily;
            day.urineSource = UrineSource::Daily;
        } else if (sums.hours) {
            day.urine = sums.hours;
            day.urineSource = UrineSource::Hours;
        }
        day.otherOutput = sums.other;
        // Only days with both intake and urine get a balance; gap days carry the running value
        // unchanged.
        if (day.intake && day.urine) {
            day.balance = *day.intake - *day.urine - day.otherOutput;
            cumulative = cumulative.value_or(0) + *day.balance;
        }
        day.cumulative = cumulative;
        if (cumulative && result.weight)
            day.overloadPercent = static_cast<double>(*cumulative) / 1000.0 / *result.weight * 100.0;
        day.shifts = std::move(sums.shifts);
        result.days.push_back(std::move(day));
    }
    return result;
}

QString FluidBalance::csvHeader()
{
    return QStringLiteral(
        "date,intake_ml,urine_ml,urine_source,other_out_ml,balance_ml,cumulative_ml,overload_pct");
}

QString FluidBalance::csvLine(const Day &day)
{
    QString source;
    if (day.urineSource == UrineSource::Daily)
        source = QStringLiteral("daily");
    else if (day.urineSource == UrineSource::Hours)
        source = QStringLiteral("hours");
    QString overload;
    if (day.overloadPercent) {
        // QString::number ignores the locale, so the decimal mark is always '.'.
        overload = QString::number(*day.overloadPercent, 'f', 1);
        // A small loss rounds to zero, not to "-0.0".
        if (overload == QStringLiteral("-0.0"))
            overload = QStringLiteral("0.0");
    }
    QStringList fields;
    fields << day.date.toString(Qt::ISODate) << optionalNumber(day.intake) << optionalNumber(day.urine)
           << source << QString::number(day.otherOutput) << optionalNumber(day.balance)
           << optionalNumber(day.cumulative) << overload;
    return fields.join(u',');
}

} // namespace renkalo
