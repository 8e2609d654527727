#pragma once

#include <QLocale>
#include <QString>

#include <vector>

namespace renkalo {

struct AxisTick {
    double value = 0;
    QString label;

    bool operator==(const AxisTick &) const = default;
};

// One axis of a chart: its range, its round tick values and their labels, and
// the mapping to pixels. A value axis labels its ticks "#,##0.###"; a date-time
// axis shows dates in the short date format when it spans more than one day,
// else times of day in the short time format.
class ChartAxis {
public:
    enum class Kind { Value, DateTime };

    explicit ChartAxis(Kind kind) : m_kind(kind) {}

    Kind kind() const { return m_kind; }

    // Scaled to the points, from the smallest to the largest value. A flat range
    // is widened by half a unit each way, so that one date alone spans one day.
    void setAutomatic(double minimum, double maximum);
    // Zoomed or scrolled; ignored unless minimum < maximum, both and the span
    // between them finite.
    void setManual(double minimum, double maximum);
    // No range: an empty chart.
    void reset();

    bool hasRange() const { return m_hasRange; }
    bool automatic() const { return m_automatic; }
    double minimum() const { return m_min; }
    double maximum() const { return m_max; }
    double span() const { return m_max - m_min; }
    // A date-time axis labelled with dates rather than times.
    bool showsDates() const { return m_kind == Kind::DateTime && span() > 1.0; }

    // Round values within the range, at most `intervals` steps apart from first to
    // last (so at most intervals + 1 ticks), with their labels.
    std::vector<AxisTick> ticks(int intervals, const QLocale &locale = QLocale::system()) const;
    // A value's label on this axis as the range stands; a date-time axis has none
    // at a negative position.
    QString label(double value, const QLocale &locale = QLocale::system()) const;

    // `start` is the pixel of the minimum, `end` that of the maximum.
    double toPixel(double value, double start, double end) const;
    double fromPixel(double pixel, double start, double end) const;

    // "#,##0.###": grouped with the locale's separator, up to three decimals, no
    // trailing zeros, never "-0".
    static QString valueText(double value, const QLocale &locale = QLocale::system());
    // The short date or the short time of a day number; empty outside the years 1
    // to 9999.
    static QString dateTimeText(double dayNumber, bool dates, const QLocale &locale = QLocale::system());

private:
    std::vector<AxisTick> valueTicks(int intervals, const QLocale &locale) const;
    std::vector<AxisTick> dateTimeTicks(int intervals, const QLocale &locale) const;
    std::vector<AxisTick> multiples(double step, const QLocale &locale) const;
    std::vector<AxisTick> monthTicks(int months, const QLocale &locale) const;

    Kind m_kind;
    bool m_hasRange = false;
    bool m_automatic = true;
    double m_min = 0;
    double m_max = 0;
};

} // namespace renkalo
