#pragma once

#include <QDate>
#include <QLocale>
#include <QString>
#include <QTime>

#include <optional>

namespace renkalo {

// The user's regional date and time formats as the journal shows them, and the
// date and time of a day number (days since 30 December 1899, the fraction the
// time of day). Day numbers are split into their whole and fractional parts,
// never converted through a local QDateTime: 1899 lies before standard time zones.
class RegionalFormats {
public:
    // The locale's short date format, a two-digit year widened to four digits so
    // that a journal's dates read without ambiguity.
    static QString shortDate(const QLocale &locale = QLocale::system());
    static QString shortTime(const QLocale &locale = QLocale::system());
    static QString longTime(const QLocale &locale = QLocale::system());

    // The date and time of a day number; a time that rounds to 24:00 to the
    // millisecond belongs to the next day.
    static QDate dateOf(double dayNumber);
    static QTime timeOf(double dayNumber);
    static double dayNumber(QDate date, QTime time = QTime(0, 0));
    // Whether the time of day is exactly midnight (to the millisecond).
    static bool isMidnight(double dayNumber);

    // A date-time as the grids and the day label show it: the short date and, when
    // the time is not midnight, a blank and the long time.
    static QString dateText(double dayNumber, const QLocale &locale = QLocale::system());
    // A time of day: the value 0 as "hh:nn:ss", any other as the long time.
    static QString timeText(double dayNumber, const QLocale &locale = QLocale::system());
    // What the user typed into a date cell: the short date, optionally followed by
    // a time (long, short or hh:mm:ss); also the locale's own short and long formats.
    static std::optional<double> readDate(const QString &text, const QLocale &locale = QLocale::system());
};

} // namespace renkalo
