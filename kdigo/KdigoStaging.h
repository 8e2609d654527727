#pragma once

#include "JournalSource.h"

#include <QDate>
#include <QString>
#include <QTime>
#include <QtGlobal>

#include <optional>
#include <vector>

namespace renkalo {

// Urine output per kilogram of body weight and the KDIGO urine-output stage of
// acute kidney injury, from a patient's hourly entries. The urine-output criterion
// only (serum creatinine is not in the journal): a help to the physician, not a
// diagnosis.
//
// An entry's time is its day's date plus its own time of day; its volume is the
// urine collected since the patient's previous entry. The first entry, and one
// after a gap of more than 24 hours, count for one hour. A rate over W hours ending
// at an entry counts only when the entries cover the whole window; an interval that
// straddles the window's start counts in proportion to its overlap.
class KdigoStaging {
public:
    // One hourly entry as the journal holds it: the day's date and the entry's time
    // (day numbers, the time's date part ignored) and its volume in ml.
    struct Input {
        std::optional<double> date;
        std::optional<double> time;
        std::optional<qint32> volume;
    };

    enum class Criterion : unsigned char {
        None,         // no window counts, or stage 0
        Below05For6,  // stage 1
        Below05For12, // stage 2
        Below03For24, // stage 3
        Anuria12,     // stage 3
    };

    struct Entry {
        QDate date;
        QTime time;
        qint32 volume = 0;
        // Milliseconds since the day numbers' origin, and of the interval the
        // volume was collected over.
        qint64 at = 0;
        qint64 intervalMs = 0;
        // The interval is one hour because there is no earlier entry within 24 hours.
        bool gap = false;
        std::optional<double> perKgHour;
        std::optional<double> rate6;
        std::optional<double> rate12;
        std::optional<double> rate24;
        std::optional<int> stage;
        Criterion criterion = Criterion::None;
        double intervalHours() const { return static_cast<double>(intervalMs) / HourMs; }
    };

    struct Day {
        QDate date;
        // The highest stage that day; none when no window counted.
        std::optional<int> stage;
    };

    static constexpr qint64 HourMs = 3600000;

    // The body weights taken, in kilograms: from the lightest newborns that survive
    // (about 0.25 kg) to the heaviest people on record (about 635 kg). Anything
    // outside is a slip (grams for kilograms, a missing or extra digit) or a
    // value another program wrote, and would give absurd rates and stages.
    static constexpr double MinWeightKg = 0.2;
    static constexpr double MaxWeightKg = 650;
    static bool plausibleWeight(double kg) { return kg >= MinWeightKg && kg <= MaxWeightKg; }
    // The range for the user: "0,2–650 кг" in Russian, "0.2 to 650 kg" otherwise.
    static QString weightRangeText(bool russian);

    // The entries in any order; `weight` in kilograms (none, or no plausible
    // weight, gives no rates and no stages).
    static KdigoStaging compute(const std::vector<Input> &inputs, std::optional<double> weight);

    // A patient's hourly entries from the journal (a file or a server's); none when
    // there is no such patient. Raises renkalo::Error when it is not a journal.
    struct Patient {
        QString name;
        std::vector<Input> entries;
    };
    static std::optional<Patient> read(JournalSource db, qint32 patient);

    // Whether the patients' table has the weight column `VES` (on a server `ves`,
    // double precision), and a patient's
    // stored weight: none when the column, the patient or a value is missing; a
    // stored value that is no plausible weight is refused, and its text kept to
    // name it.
    static bool hasWeightColumn(JournalSource db);
    struct StoredWeight {
        std::optional<double> kg;
        QString refused;
    };
    static StoredWeight readWeight(JournalSource db, qint32 patient);
    static std::optional<double> storedWeight(JournalSource db, qint32 patient) { return readWeight(db, patient).kg; }
    // Why the stored weight `refused` is not used, for the user (Russian).
    static QString refusedWeightText(const QString &refused);
    // Keeps a patient's weight, to one decimal, in `VES`; raises renkalo::Error
    // when it is no plausible weight or the file cannot take it (no such column,
    // read-only, patient gone).
    static void saveWeight(JournalSource db, qint32 patient, double kg);

    // A figure with two decimals and '.' whatever the locale.
    static QString figure(double value) { return QString::number(value, 'f', 2); }
    // The criterion in words, for the user (Russian).
    static QString criterionText(Criterion criterion);

    std::optional<double> weight;
    // In time order (the journal's order among entries of the same time).
    std::vector<Entry> entries;
    std::vector<Day> days;
    // Entries without a time, a volume or a day's date: left out.
    int unplaced = 0;

    // The stage of the latest entry that has one.
    const Entry *current() const;
};

} // namespace renkalo
