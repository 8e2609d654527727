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
// Beyond this, consecutive multiples of a step are no longer distinct doubles.
constexpr double exactLimit = 4503599627370496.0; // 2^52

// The day numbers of 1 January of year 1 and of 1 January 10000: dates and times
// exist only between them.
double firstDay()
{
    static const double day = RegionalFormats::dayNumber(QDate(1, 1, 1));
    return day;
}
double endDay()
{
    static const double day = RegionalFormats::dayNumber(QDate(9999, 12, 31)) + 1;
    return day;
}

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
    if (!std::isfinite(minimum) || !std::isfinite(maximum) || !(minimum < maximum) ||
        !std::isfinite(maximum - minimum))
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
    // A range too wide for a double's span has no ticks to show.
    if (!m_hasRange || intervals <= 0 || !(span() > 0) || !std::isfinite(span()))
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
    // Longer steps fall on the first of a month, or of a January, and only where
    // there are dates; the last step spans all of them.
    const double dated = std::min(m_max, endDay()) - std::max(m_min, firstDay());
    if (!(dated > 0))
        return {};
    static constexpr std::array months{1,   2,    3,    6,    12,    24,    60,    120,   240,
                                       600, 1200, 2400, 6000, 12000, 24000, 60000, 120000};
    int chosen = months.back();
    for (const int m : months) {
        if (dated / (m * daysPerMonth) <= intervals + 1e-9) {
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
    if (!(std::abs(first) <= exactLimit && std::abs(last) <= exactLimit))
        return result;
    for (double i = first; i <= last && result.size() < maxTicks; ++i) {
        const double value = i * step;
        result.push_back({value, label(value, locale)});
    }
    return result;
}

std::vector<AxisTick> ChartAxis::monthTicks(int months, const QLocale &locale) const
{
    std::vector<AxisTick> result;
    const double from = std::max(m_min, firstDay());
    const double to = std::min(m_max, endDay());
    const QDate start = RegionalFormats::dateOf(from);
    if (!(from < to) || !start.isValid())
        return result;
    // Months counted from January of year 0, rounded up to a multiple of the step;
    // years 1 to 9999 keep the count positive.
    qint64 index = qint64(start.year()) * 12 + start.month() - 1;
    index = (index + months - 1) / months * months;
    for (; result.size() < maxTicks; index += months) {
        const qint64 year = index / 12;
        if (year > 9999)
            break;
        const QDate date(static_cast<int>(year), static_cast<int>(index - year * 12) + 1, 1);
        if (!date.isValid())
            break;
        const double value = RegionalFormats::dayNumber(date);
        if (value < from)
            continue;
        if (value > to)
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
    // Thousandths only where a double still holds them.
    double rounded = std::abs(value) < 1e15 ? std::round(value * 1000) / 1000 : value;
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
    // No date or time beyond the years 1 to 9999.
    if (!(dayNumber >= firstDay() && dayNumber < endDay()))
        return {};
    if (dates)
        return locale.toString(RegionalFormats::dateOf(dayNumber), RegionalFormats::shortDate(locale));
    return locale.toString(RegionalFormats::timeOf(dayNumber), RegionalFormats::shortTime(locale));
}

} // namespace renkalo
