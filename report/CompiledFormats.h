#pragma once

#include <QByteArray>
#include <QLocale>

#include <vector>

namespace renkalo {

// The regional date and time formats of RegionalFormats compiled once, for
// writing many values: the same texts as RegionalFormats::dateText and timeText,
// in UTF-8, without reading the format again for every value. Formats made of
// numbers, names of months and days, the AM/PM marker and literal signs are
// written here; any other (quoted text, a time zone, other digits than 0-9) is
// left to QLocale.
class CompiledFormats {
public:
    explicit CompiledFormats(const QLocale &locale = QLocale::system());

    void appendDate(QByteArray &out, double dayNumber) const;
    void appendTime(QByteArray &out, double dayNumber) const;

    // Whether each format is written here rather than by QLocale.
    bool compiledDate() const { return m_dateCompiled; }
    bool compiledTime() const { return m_timeCompiled; }

private:
    enum class Kind { Literal, Day, Month, Year, Hour24, Hour12, Minute, Second, AmPm, MonthName, DayName };
    struct Token {
        Kind kind = Kind::Literal;
        int width = 1;     // 2: a leading zero below 10
        QByteArray text;   // the literal, or AM
        QByteArray pmText; // PM
        std::vector<QByteArray> names; // of the months from January, or the days from Monday
    };
    using Tokens = std::vector<Token>;

    // `date`: the format of a date, else of a time.
    static bool compile(const QString &format, const QLocale &locale, bool date, Tokens &tokens);
    static void appendNumber(QByteArray &out, int value, int width);

    QLocale m_locale;
    Tokens m_date;
    Tokens m_time;
    bool m_dateCompiled = false;
    bool m_timeCompiled = false;
};

} // namespace renkalo
