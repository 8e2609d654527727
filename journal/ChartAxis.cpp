#include "ChartAxis.h"

#include "RegionalFormats.h"

#include <array>
#include <cmath>

namespace renkalo {

namespace {

// However the range was zoomed, an axis never lists more ticks than this.
constexpr int maxTicks = 10000;
constexpr double minutesPerDay = 1440;
constexpr double daysPerMonth = 365.25 / 12;

} // namespace

void ChartAxis::setAutomatic(double minimum, double maximum)
{
    if (minimum == maximum) {
        minimum -= 0.5;
        maximum += 0.5;
    }
    m_min = minimum;
    m_max = maximum;
    m_hasRange = true;
    m_automatic = true;
}

void ChartAxis::setManual(double minimum, double maximum)
{
    if (!std::isfinite(minimum) || !std::isfinite(maximum) || !(minimum < maximum))
        return;
    m_min = minimum;
    m_max = maximum;
    m_hasRange = true;
    m_automatic = false;
}

void ChartAxis::reset()
{
    m_min = m_max = 0;
    m_hasRange = false;
    m_automatic = true;
}

double ChartAxis::toPixel(double value, double start, double end) const
{
    const double range = span();
    return range > 0 ? start + (value - m_min) / range * (end - start) : start;
}

double ChartAxis::fromPixel(double pixel, double start, double end) const
{
    return end != start ? m_min + (pixel - start) / (end - start) * span() : m_min;
}

std::vector<AxisTick> ChartAxis::ticks(int intervals, const QLocale &locale) const
{
    if (!m_hasRange || intervals <= 0 || !(span() > 0))
        return {};
    return m_kind == Kind::Value ? valueTicks(intervals, locale) : dateTimeTicks(intervals, locale);
}

std::vector<AxisTick> ChartAxis::valueTicks(int intervals, const QLocale &locale) const
{
    // 1, 2 or 5 times a power of ten; never finer than the labels' three decimals.
    const double raw = span() / intervals;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    double step = 10 * magnitude;
    for (const double factor : {1.0, 2.0, 5.0}) {
        if (factor * magnitude >= raw * (1 - 1e-9)) {
            step = factor * magnitude;
            break;
        }
    }
    return multiples(std::max(step, 0.001), locale);
}

std::vector<AxisTick> ChartAxis::dateTimeTicks(int intervals, const QLocale &locale) const
{
    const double range = span();
    if (!showsDates()) {
        static constexpr std::array minutes{1, 2, 5, 10, 15, 20, 30, 60, 120, 180, 240, 360, 720, 1440};
        int chosen = minutes.back();
        for (const int m : minutes) {
            if (range * minutesPerDay / m <= intervals + 1e-9) {
                chosen = m;
                break;
            }
        }
        return multiples(chosen / minutesPerDay, locale);
    }
    static constexpr std::array days{1, 2, 3, 7, 14};
    for (const int d : days) {
        if (range / d <= intervals + 1e-9)
            return multiples(d, locale);
    }
    // Longer steps fall on the first of a month, or of a January.
    static constexpr std::array months{1,   2,   3,    6,    12,   24,    60,    120,
                                       240, 600, 1200, 2400, 6000, 12000, 24000, 60000};
    int chosen = months.back();
    for (const int m : months) {
        if (range / (m * daysPerMonth) <= intervals + 1e-9) {
            chosen = m;
            break;
        }
    }
    return monthTicks(chosen, locale);
}

std::vector<AxisTick> ChartAxis::multiples(double step, const QLocale &locale) const
{
    std::vector<AxisTick> result;
    const double first = std::ceil(m_min / step - 1e-9);
    const double last = std::floor(m_max / step + 1e-9);
    for (double i = first; i <= last && result.size() < maxTicks; ++i) {
        const double value = i * step;
        result.push_back({value, label(value, locale)});
    }
    return result;
}

std::vector<AxisTick> ChartAxis::monthTicks(int months, const QLocale &locale) const
{
    std::vector<AxisTick> result;
    const QDate start = RegionalFormats::dateOf(m_min);
    if (!start.isValid())
        return result;
    // Months counted from January of year 0, rounded up to a multiple of the step.
    qint64 index = qint64(start.year()) * 12 + start.month() - 1;
    index = (index >= 0 ? (index + months - 1) / months : index / months) * months;
    for (; result.size() < maxTicks; index += months) {
        const qint64 year = index >= 0 ? index / 12 : (index - 11) / 12;
        const QDate date(static_cast<int>(year == 0 ? 1 : year), static_cast<int>(index - year * 12) + 1, 1);
        if (!date.isValid())
            break;
        const double value = RegionalFormats::dayNumber(date);
        if (value < m_min)
            continue;
        if (value > m_max)
            break;
        result.push_back({value, label(value, locale)});
    }
    return result;
}

QString ChartAxis::label(double value, const QLocale &locale) const
{
    if (m_kind == Kind::Value)
        return valueText(value, locale);
    if (value < 0)
        return {};
    return dateTimeText(value, showsDates(), locale);
}

QString ChartAxis::valueText(double value, const QLocale &locale)
{
    if (!std::isfinite(value))
        return {};
    double rounded = std::round(value * 1000) / 1000;
    if (rounded == 0)
        rounded = 0; // no "-0"
    QLocale grouped(locale);
    grouped.setNumberOptions(grouped.numberOptions() & ~QLocale::OmitGroupSeparator);
    QString text = grouped.toString(rounded, 'f', 3);
    const QString point = grouped.decimalPoint();
    const QString zero = grouped.zeroDigit();
    if (text.contains(point)) {
        while (text.endsWith(zero))
            text.chop(zero.size());
        if (text.endsWith(point))
            text.chop(point.size());
    }
    return text;
}

QString ChartAxis::dateTimeText(double dayNumber, bool dates, const QLocale &locale)
{
    if (dates)
        return locale.toString(RegionalFormats::dateOf(dayNumber), RegionalFormats::shortDate(locale));
    return locale.toString(RegionalFormats::timeOf(dayNumber), RegionalFormats::shortTime(locale));
}

} // namespace renkalo
