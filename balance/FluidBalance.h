#pragma once

#include <QDate>
#include <QString>
#include <QTime>
#include <QtGlobal>

#include <optional>
#include <vector>

namespace renkalo {

// A patient's fluid balance per day: intake, urine, other outputs, the day's balance,
// the running (cumulative) balance and the fluid overload in per cent of body weight,
// and the totals of each nursing shift.
//
// Where the data cannot decide, nothing is guessed: a day without an intake entry, or
// without urine (no daily volume, no hourly entry), has no balance and is a gap; the
// cumulative balance sums the days that have one. Other outputs are often none at all
// (no drain, no vomiting), so a day without them counts 0.
class FluidBalance {
public:
    enum class Kind : unsigned char { Intake, Urine, OtherOutput };
    // One volume entered: its day, its time of day (none: in no shift), what it is,
    // in ml. Intake and other outputs may be of several sorts (infusion, by mouth,
    // drain, stomach tube): each is summed with its kind.
    struct Entry {
        QDate date;
        std::optional<QTime> time;
        Kind kind = Kind::Intake;
        qint64 ml = 0;
    };
    // A journal day and its daily urine volume, when recorded.
    struct DailyUrine {
        QDate date;
        std::optional<qint64> ml;
    };
    enum class UrineSource : unsigned char { None, Daily, Hours };

    // The entries with times in [start, end) of the day, in minutes after midnight.
    // Urine here is that of the hourly entries only: the daily volume has no time.
    struct Shift {
        int startMinute = 0;
        int endMinute = 0;
        qint64 intake = 0;
        qint64 urine = 0;
        qint64 otherOutput = 0;
        qint64 balance() const { return intake - urine - otherOutput; }
    };

    struct Day {
        QDate date;
        std::optional<qint64> intake;
        // The daily volume when recorded, else the sum of the hourly entries.
        std::optional<qint64> urine;
        UrineSource urineSource = UrineSource::None;
        qint64 otherOutput = 0;
        std::optional<qint64> balance;
        // The sum of the balances of this day and the days before that have one; none
        // until the first of them.
        std::optional<qint64> cumulative;
        // Cumulative balance in litres / weight in kg × 100; none without a weight.
        std::optional<double> overloadPercent;
        std::vector<Shift> shifts;
        bool gap() const { return !balance; }
    };

    // A volume entered is a whole number of ml from 0 to 20 000 (no single entry of a
    // day is larger; more is a slip of a digit).
    static constexpr qint64 MaxEntryMl = 20000;
    // Why a volume is refused, for the user (Russian); empty when it is taken.
    static QString volumeRefusal(double ml);

    // Body weights as KdigoStaging takes them (0.2 to 650 kg); none outside.
    static constexpr double MinWeightKg = 0.2;
    static constexpr double MaxWeightKg = 650;

    // Shifts by the minutes after midnight at which they end, the last at 24:00
    // (1440): 08:00, 16:00, 24:00 are the shifts [00:00, 08:00), [08:00, 16:00) and
    // [16:00, 24:00), so that every time of a day is in exactly one shift.
    static constexpr int DayMinutes = 24 * 60;
    static std::vector<int> defaultShiftEnds() { return {8 * 60, 16 * 60, DayMinutes}; }
    // Why shift ends are refused (Russian); empty when taken: at least one, each after
    // the one before (the first after 00:00), the last 24:00.
    static QString shiftEndsRefusal(const std::vector<int> &ends);
    // Shift ends from a setting's text, "08:00, 16:00, 24:00", or why it is refused.
    struct ShiftEnds {
        std::vector<int> minutes;
        QString refusal;
    };
    static ShiftEnds readShiftEnds(const QString &text);
    static QString shiftEndsText(const std::vector<int> &ends);

    // The entries and the journal's days in any order; a day is listed when it has an
    // entry or a journal day. Entries without a valid date are left out (counted in
    // `unplaced`); shift ends that are refused give way to the default ones.
    static FluidBalance compute(const std::vector<Entry> &entries, const std::vector<DailyUrine> &daily,
                                std::optional<double> weightKg,
                                const std::vector<int> &shiftEnds = defaultShiftEnds());

    std::optional<double> weight;
    std::vector<int> shiftEnds;
    // In date order.
    std::vector<Day> days;
    int unplaced = 0;

    // The lines of `renkalo-db balance`: a header, then one line per day with
    // empty fields where there is no value (overload to one decimal with '.').
    static QString csvHeader();
    static QString csvLine(const Day &day);
};

} // namespace renkalo
