#include "RegionalFormats.h"

#include <cmath>

namespace renkalo {

namespace {

constexpr qint64 msPerDay = 86400000;
// 30 December 1899, by its Julian day: usable during any file's static set-up.
constexpr QDate origin = QDate::fromJulianDay(2415019);

// "yy" standing alone (not part of "yyyy") becomes "yyyy".
QString widenYear(QString format)
{
    const qsizetype at = format.indexOf(QLatin1String("yy"));
    if (at >= 0 && format.mid(at, 4) != QLatin1String("yyyy"))
        format.replace(at, 2, QStringLiteral("yyyy"));
    return format;
}

// Whole days and milliseconds of the time of day, the time rounded to the
// millisecond; a negative day number keeps its time as the fraction's magnitude.
void split(double dayNumber, qint64 &days, qint64 &ms)
{
    if (!std::isfinite(dayNumber)) {
        days = 0;
        ms = 0;
        return;
    }
    days = static_cast<qint64>(std::trunc(dayNumber));
    ms = std::llround(std::fabs(dayNumber - static_cast<double>(days)) * msPerDay);
    if (ms >= msPerDay) {
        ms -= msPerDay;
        // The next day, also before the origin, where the time is the fraction's
        // magnitude: 29.12.1899 23:59:59.9999 (-1.99999...) becomes 30.12.1899.
        ++days;
    }
}

} // namespace

QString RegionalFormats::shortDate(const QLocale &locale)
{
    return widenYear(locale.dateFormat(QLocale::ShortFormat));
}

QString RegionalFormats::shortTime(const QLocale &locale)
{
    return locale.timeFormat(QLocale::ShortFormat);
}

QString RegionalFormats::longTime(const QLocale &locale)
{
    // The long format may name a time zone ("t"), which a time of day has not.
    QString format = locale.timeFormat(QLocale::LongFormat);
    format.remove(QLatin1Char('t'));
    return format.trimmed();
}

QDate RegionalFormats::dateOf(double dayNumber)
{
    qint64 days = 0, ms = 0;
    split(dayNumber, days, ms);
    return origin.addDays(days);
}

QTime RegionalFormats::timeOf(double dayNumber)
{
    qint64 days = 0, ms = 0;
    split(dayNumber, days, ms);
    return QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms));
}

double RegionalFormats::dayNumber(QDate date, QTime time)
{
    const qint64 days = origin.daysTo(date);
    const double fraction = static_cast<double>(time.isValid() ? time.msecsSinceStartOfDay() : 0) / msPerDay;
    return days >= 0 ? static_cast<double>(days) + fraction : static_cast<double>(days) - fraction;
}

bool RegionalFormats::isMidnight(double dayNumber)
{
    qint64 days = 0, ms = 0;
    split(dayNumber, days, ms);
    return ms == 0;
}

QString RegionalFormats::dateText(double dayNumber, const QLocale &locale)
{
    QString text = locale.toString(dateOf(dayNumber), shortDate(locale));
    if (!isMidnight(dayNumber))
        text += QLatin1Char(' ') + locale.toString(timeOf(dayNumber), longTime(locale));
    return text;
}

QString RegionalFormats::timeText(double dayNumber, const QLocale &locale)
{
    if (dayNumber == 0)
        return QStringLiteral("00:00:00");
    return locale.toString(timeOf(dayNumber), longTime(locale));
}

std::optional<double> RegionalFormats::readDate(const QString &input, const QLocale &locale)
{
    const QString text = input.simplified();
    if (text.isEmpty())
        return std::nullopt;
    const QStringList dateFormats{shortDate(locale), locale.dateFormat(QLocale::ShortFormat),
                                  locale.dateFormat(QLocale::LongFormat)};
    const QStringList timeFormats{longTime(locale), shortTime(locale), QStringLiteral("HH:mm:ss"),
                                  QStringLiteral("H:mm:ss"), QStringLiteral("H:mm")};
    for (const QString &dateFormat : dateFormats) {
        QDate date = locale.toDate(text, dateFormat);
        if (date.isValid()) {
            // A two-digit year is read within 1930 to 2029.
            if (!dateFormat.contains(QLatin1String("yyyy")) && date.year() < 1930)
                date = date.addYears(100);
            return dayNumber(date);
        }
        // A date followed by a time: try each split at a blank.
        for (qsizetype blank = text.indexOf(QLatin1Char(' ')); blank > 0;
             blank = text.indexOf(QLatin1Char(' '), blank + 1)) {
            QDate d = locale.toDate(text.left(blank), dateFormat);
            if (!d.isValid())
                continue;
            if (!dateFormat.contains(QLatin1String("yyyy")) && d.year() < 1930)
                d = d.addYears(100);
            for (const QString &timeFormat : timeFormats) {
                const QTime t = locale.toTime(text.mid(blank + 1), timeFormat);
                if (t.isValid())
                    return dayNumber(d, t);
            }
        }
    }
    return std::nullopt;
}

} // namespace renkalo
