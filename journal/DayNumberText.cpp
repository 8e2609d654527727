/*
 * Converts between day numbers and ISO-8601 text. split rounds a day number into whole days and
 * milliseconds. format shifts the days to the Unix epoch for civilFromDays and prints them. parse
 * reads the text with digits and timeOfDay, and compose rebuilds the double. Before the origin,
 * the time is a positive fraction subtracted from the date, so split and compose mirror each
 * other. DayNumberReader keeps the last date it parsed, so texts sharing that date have only their
 * time read again.
 */
#include "DayNumberText.h"

#include <cmath>
#include <cstring>
#include <cstdio>

namespace renkalo {

namespace {

constexpr qint64 msPerDay = 86400000;
// Day number of 1970-01-01.
constexpr qint64 unixEpochDay = 25569;

// Days since 1970-01-01 of a civil date (proleptic Gregorian calendar).
qint64 daysFromCivil(qint64 y, unsigned m, unsigned d)
{
    // Months are counted from March, so January and February belong to the year before. Worked:
    // 1970-01-01 gives y 1969, era 4, yoe 369, doy 306, doe 135080, and 4*146097+135080-719468 =
    // 0.
    y -= m <= 2;
    // Rounds down for negative years instead of toward zero, so yoe stays within 0..399.
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<qint64>(doe) - 719468;
}

void civilFromDays(qint64 z, qint64 &y, unsigned &m, unsigned &d)
{
    // The inverse of daysFromCivil: z = 0 gives 1970-01-01.
    z += 719468;
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<qint64>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

// Reads exactly count digits and advances p only on success. On failure p stays put, though value
// may already hold some digits.
bool digits(const char *&p, const char *end, int count, int &value)
{
    if (end - p < count)
        return false;
    value = 0;
    for (int i = 0; i < count; ++i) {
        if (p[i] < '0' || p[i] > '9')
            return false;
        value = value * 10 + (p[i] - '0');
    }
    p += count;
    return true;
}

// "HH:MM[:SS[.fff]]" into milliseconds.
bool timeOfDay(const char *&p, const char *end, qint64 &ms)
{
    int h = 0, mi = 0, s = 0;
    // Hours and minutes are required, exactly two digits each.
    if (!digits(p, end, 2, h) || p == end || *p++ != ':' || !digits(p, end, 2, mi))
        return false;
    double fraction = 0;
    if (p != end && *p == ':') {
        ++p;
        if (!digits(p, end, 2, s))
            return false;
        if (p != end && *p == '.') {
            ++p;
            // Any number of fraction digits is taken, summed as a double and rounded to the
            // millisecond below: .12345 gives 123 ms.
            double scale = 0.1;
            const char *start = p;
            while (p != end && *p >= '0' && *p <= '9') {
                fraction += (*p - '0') * scale;
                scale /= 10;
                ++p;
            }
            // A dot must be followed by at least one digit.
            if (p == start)
                return false;
        }
    }
    // Refuses 24:00 and a 60th second.
    if (h > 23 || mi > 59 || s > 59)
        return false;
    ms = (h * 3600 + mi * 60 + s) * qint64(1000) + std::llround(fraction * 1000);
    return true;
}

} // namespace

void DayNumberText::split(double dayNumber, qint64 &days, qint64 &ms)
{
    // The date is the whole part, the time of day the fraction's magnitude, as for
    // dates before the origin too; the value is rounded to the millisecond as a
    // whole, so a time that rounds to 24:00 is the next day's midnight.
    days = static_cast<qint64>(std::trunc(dayNumber));
    // Example: 2.5 gives days 2 and ms 43200000; -1.25 gives days -1 and ms 21600000, so 06:00 on
    // 29.12.1899.
    ms = std::llround(std::fabs(dayNumber - static_cast<double>(days)) * msPerDay);
    if (ms >= msPerDay) {
        ms -= msPerDay;
        // The next day, also before the origin: 29.12.1899 23:59:59.9999
        // (-1.99999...) becomes 30.12.1899.
        ++days;
    }
}

double DayNumberText::rounded(double dayNumber)
{
    qint64 days = 0, ms = 0;
    split(dayNumber, days, ms);
    // Goes through the integer parts rather than text, so no formatting is needed.
    return compose(days, ms);
}

QByteArray DayNumberText::format(double dayNumber)
{
    qint64 days = 0, ms = 0;
    split(dayNumber, days, ms);
    qint64 y = 0;
    unsigned m = 0, d = 0;
    // split's days count from 30.12.1899. Subtracting 25569 gives the Unix-epoch days that
    // civilFromDays takes, so 25569.5 prints 1970-01-01 12:00:00.
    civilFromDays(days - unixEpochDay, y, m, d);
    char buffer[64];
    const int h = static_cast<int>(ms / 3600000), mi = static_cast<int>(ms / 60000 % 60),
              s = static_cast<int>(ms / 1000 % 60), milli = static_cast<int>(ms % 1000);
    // %04lld pads the year to four digits. A year past 9999 or before year 0 prints longer and no
    // longer parses back.
    int n = std::snprintf(buffer, sizeof buffer, "%04lld-%02u-%02u %02d:%02d:%02d", static_cast<long long>(y), m, d,
                          h, mi, s);
    // Milliseconds appear only when nonzero, so whole seconds give 19 characters, the length of
    // DayNumberReader's fast path.
    if (milli != 0)
        n += std::snprintf(buffer + n, sizeof buffer - static_cast<size_t>(n), ".%03d", milli);
    return QByteArray(buffer, n);
}

std::optional<double> DayNumberText::parse(const char *text, int length)
{
    const char *p = text;
    const char *end = text + length;
    qint64 ms = 0;
    // A colon in the third place marks a bare time, whose value stays below 1: "06:00" gives 0.25.
    if (length >= 3 && text[2] == ':') {
        if (!timeOfDay(p, end, ms) || p != end)
            return std::nullopt;
        return static_cast<double>(ms) / msPerDay;
    }
    int y = 0, m = 0, d = 0;
    if (!digits(p, end, 4, y) || p == end || *p++ != '-' || !digits(p, end, 2, m) || p == end || *p++ != '-' ||
        !digits(p, end, 2, d))
        return std::nullopt;
    // A date the calendar has: no 31 February read as 3 March.
    static constexpr int monthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m < 1 || m > 12 || d < 1 || d > monthDays[m - 1])
        return std::nullopt;
    // Gregorian leap rule: 2000-02-29 passes, 1900-02-29 does not.
    if (m == 2 && d == 29 && !(y % 4 == 0 && (y % 100 != 0 || y % 400 == 0)))
        return std::nullopt;
    // After the date, only a blank or 'T' followed by a full time may come.
    if (p != end) {
        if (*p != ' ' && *p != 'T')
            return std::nullopt;
        ++p;
        if (!timeOfDay(p, end, ms) || p != end)
            return std::nullopt;
    }
    // compose rather than a plain sum: before 30.12.1899 the time is subtracted, as split expects
    // when reading it back.
    return compose(daysFromCivil(y, static_cast<unsigned>(m), static_cast<unsigned>(d)) + unixEpochDay, ms);
}

double DayNumberText::compose(qint64 days, qint64 milliseconds)
{
    const double time = static_cast<double>(milliseconds) / msPerDay;
    // Example: days -1 with 21600000 ms gives -1.25, which split turns back into the same two
    // parts.
    return days >= 0 ? static_cast<double>(days) + time : static_cast<double>(days) - time;
}

std::optional<double> DayNumberReader::parse(const char *text, int length)
{
    // "YYYY-MM-DD HH:MM:SS" of the date read last: only the time is new.
    if (m_hasDate && length == 19 && (text[10] == ' ' || text[10] == 'T') && std::memcmp(text, m_date, 10) == 0) {
        const char *p = text + 11;
        qint64 ms = 0;
        if (timeOfDay(p, text + length, ms) && p == text + length)
            return DayNumberText::compose(m_days, ms);
        return std::nullopt;
    }
    const std::optional<double> day = DayNumberText::parse(text, length);
    // The cache changes only after a text with a date parsed as a whole. A bare time, whose third
    // character is ':', fails text[4] == '-' and leaves the cache alone.
    if (day && length >= 10 && text[4] == '-') {
        if (const std::optional<double> date = DayNumberText::parse(text, 10)) {
            std::memcpy(m_date, text, 10);
            // A bare date has no fraction, so truncating gives its days exactly, before the origin
            // too.
            m_days = static_cast<qint64>(*date);
            m_hasDate = true;
        }
    }
    return day;
}

double DayNumberText::normalized(double dayNumber)
{
    // Falls back to the input when the text does not parse back, as with a year printed with more
    // than four digits.
    const QByteArray text = format(dayNumber);
    return parse(text).value_or(dayNumber);
}

} // namespace renkalo
