/*
 * Compiles the locale's short date and long time formats once, in the constructor, into token
 * lists, then writes day numbers through those tokens as UTF-8 bytes. compile reads a format in
 * runs of one repeated character: non-letters gather into literal tokens, and letters become
 * number, name, year or AM/PM tokens. Any letter it cannot handle refuses the whole format.
 * appendDate and appendTime write from the tokens when their format compiled and the value fits,
 * and otherwise hand the value to RegionalFormats so that the text stays the same either way.
 */
#include "CompiledFormats.h"

#include "DayNumberText.h"
#include "RegionalFormats.h"

#include <QDate>
#include <QTime>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

namespace renkalo {

namespace {

// 30 December 1899, the day number 0.
constexpr qint64 originJulianDay = 2415019;
// Day numbers written here lie within this (years 1000 to 9999 do); QLocale writes
// the others, whose whole days and milliseconds do not fit the integers used here.
constexpr double compiledRange = 1e7;

bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

} // namespace

CompiledFormats::CompiledFormats(const QLocale &locale) : m_locale(locale)
{
    // Digits other than 0-9 and signs spelt otherwise are the locale's to write.
    const bool plainDigits = locale.zeroDigit() == u"0";
    // The && stops before compile when the digits are not 0-9, so the token lists stay empty and
    // the false flags send every value to RegionalFormats.
    m_dateCompiled = plainDigits && compile(RegionalFormats::shortDate(locale), locale, true, m_date);
    m_timeCompiled = plainDigits && compile(RegionalFormats::longTime(locale), locale, false, m_time);
}

bool CompiledFormats::compile(const QString &format, const QLocale &locale, bool date, Tokens &tokens)
{
    // Decided for the whole format before the loop, so an 'h' that comes before its "ap" still
    // becomes a 12-hour token, as in "h:mm AP".
    const bool twelveHours = format.contains(QLatin1Char('a'), Qt::CaseInsensitive);
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format[i];
        // run counts the repeats of the current character: "dd" gives 2, "MMMM" gives 4.
        qsizetype run = 1;
        while (i + run < format.size() && format[i + run] == c)
            ++run;
        if (!isAsciiLetter(c)) {
            if (c == u'\'')
                return false; // quoted text: Qt's rules
            // Neighbouring runs of different signs, such as "." then " ", join one literal token,
            // so each literal is appended once per value.
            if (tokens.empty() || tokens.back().kind != Kind::Literal)
                tokens.push_back({});
            tokens.back().text += QString(format.mid(i, run)).toUtf8();
            i += run;
            continue;
        }
        Token token;
        token.width = static_cast<int>(run);
        // The numbers, by their letter.
        static constexpr std::pair<char16_t, Kind> numbers[] = {{u'd', Kind::Day},
                                                                {u'M', Kind::Month},
                                                                {u'H', Kind::Hour24},
                                                                {u'm', Kind::Minute},
                                                                {u's', Kind::Second}};
        const auto number = std::find_if(std::begin(numbers), std::end(numbers),
                                          [&](const auto &n) { return n.first == c.unicode(); });
        if ((c == u'M' || c == u'd') && (run == 3 || run == 4)) {
            // Names of months or days, as QLocale writes each alone: 1 January
            // 2001 was a Monday.
            token.kind = c == u'M' ? Kind::MonthName : Kind::DayName;
            // January 1 to 7 of 2001 run from Monday to Sunday, so name index 0 is Monday, which
            // matches dayOfWeek() - 1 in appendDate; months use the first of each month.
            const QString name(run, c);
            for (int n = 0; n < (c == u'M' ? 12 : 7); ++n)
                token.names.push_back(
                    locale.toString(c == u'M' ? QDate(2001, n + 1, 1) : QDate(2001, 1, n + 1), name).toUtf8());
        } else if (number != std::end(numbers)) {
            token.kind = number->second;
        } else if (c == u'y' && run == 4) {
            token.kind = Kind::Year;
        } else if (c == u'h') {
            token.kind = twelveHours ? Kind::Hour12 : Kind::Hour24;
        } else if ((c == u'a' || c == u'A') && run == 1) {
            // "AP", "ap", "A" or "a": its two texts as QLocale writes them.
            const qsizetype length =
                i + 1 < format.size() && (format[i + 1] == u'p' || format[i + 1] == u'P') ? 2 : 1;
            const QString marker = format.mid(i, length);
            token.kind = Kind::AmPm;
            // 01:00 and 13:00 give the morning and afternoon texts as the locale writes this
            // marker.
            token.text = locale.toString(QTime(1, 0), marker).toUtf8();
            token.pmText = locale.toString(QTime(13, 0), marker).toUtf8();
            run = length;
        } else {
            return false; // a time zone, milliseconds, a two-digit year, ...
        }
        // Number letters may repeat once or twice, as in "HHH" or "ddddd"; names, the year and the
        // marker are exempt.
        if (run > 2 && token.names.empty() && token.kind != Kind::AmPm && token.kind != Kind::Year)
            return false; // five letters and more: Qt's rules
        const bool dateToken = token.kind == Kind::Day || token.kind == Kind::Month || token.kind == Kind::Year ||
                               !token.names.empty();
        // For example, a date format holding "HH" is refused, so appendDate and appendTime each
        // meet only their own kinds.
        if (dateToken != date)
            return false; // a time in a date's format, or a date in a time's
        tokens.push_back(std::move(token));
        i += run;
    }
    return true;
}

// Writes the digits lowest first, pads with zeros up to width, and then copies them out reversed:
// 7 with width 2 gives "70" and is written as "07", while 2024 with width 4 stays "2024".
void CompiledFormats::appendNumber(QByteArray &out, int value, int width)
{
    char digits[12];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    while (n < width)
        digits[n++] = '0';
    while (n > 0)
        out.append(digits[--n]);
}

void CompiledFormats::appendDate(QByteArray &out, double dayNumber) const
{
    qint64 days = 0;
    qint64 ms = 0;
    // The comma expression runs split only after the first two tests pass; a value that has a time
    // of day (ms not 0) is left to RegionalFormats.
    if (!m_dateCompiled || !(std::fabs(dayNumber) < compiledRange) ||
        (DayNumberText::split(dayNumber, days, ms), ms != 0)) {
        out += RegionalFormats::dateText(dayNumber, m_locale).toUtf8();
        return;
    }
    const QDate date = QDate::fromJulianDay(originJulianDay + days);
    // The Year token always writes four digits, so years outside 1000 to 9999 are left to QLocale.
    if (date.year() < 1000 || date.year() > 9999) {
        out += RegionalFormats::dateText(dayNumber, m_locale).toUtf8();
        return;
    }
    for (const Token &token : m_date) {
        switch (token.kind) {
        case Kind::Literal:
            out += token.text;
            break;
        case Kind::Day:
            appendNumber(out, date.day(), token.width);
            break;
        case Kind::Month:
            appendNumber(out, date.month(), token.width);
            break;
        case Kind::Year:
            appendNumber(out, date.year(), 4);
            break;
        case Kind::MonthName:
            out += token.names[static_cast<std::size_t>(date.month() - 1)];
            break;
        case Kind::DayName:
            out += token.names[static_cast<std::size_t>(date.dayOfWeek() - 1)];
            break;
        default:
            break; // a date format names no time
        }
    }
}

void CompiledFormats::appendTime(QByteArray &out, double dayNumber) const
{
    if (!m_timeCompiled || dayNumber == 0 || !(std::fabs(dayNumber) < compiledRange)) {
        out += RegionalFormats::timeText(dayNumber, m_locale).toUtf8();
        return;
    }
    qint64 days = 0;
    qint64 ms = 0;
    DayNumberText::split(dayNumber, days, ms);
    // Milliseconds are cut to whole seconds. For example, 64,800,000 ms gives 64800 seconds, so
    // hour is 18, minutes are 0 and seconds are 0.
    const int seconds = static_cast<int>(ms / 1000);
    const int hour = seconds / 3600;
    for (const Token &token : m_time) {
        switch (token.kind) {
        case Kind::Literal:
            out += token.text;
            break;
        case Kind::Hour24:
            appendNumber(out, hour, token.width);
            break;
        case Kind::Hour12:
            // Hour 0 becomes 12, 13 to 23 lose 12, and 12 stays 12: 18:00 writes 6 with the PM
            // text, and 00:30 writes 12 with the AM text.
            appendNumber(out, hour == 0 ? 12 : hour > 12 ? hour - 12 : hour, token.width);
            break;
        case Kind::Minute:
            appendNumber(out, seconds / 60 % 60, token.width);
            break;
        case Kind::Second:
            appendNumber(out, seconds % 60, token.width);
            break;
        case Kind::AmPm:
            out += hour < 12 ? token.text : token.pmText;
            break;
        default:
            break; // a time format names no date
        }
    }
}

} // namespace renkalo
