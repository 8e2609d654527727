#pragma once

#include "JournalWalker.h"
#include "KdigoStaging.h"

#include <QString>
#include <QtGlobal>

#include <optional>
#include <vector>

namespace renkalo {

// What the diuresis report of one patient holds: the patient's days in the grids'
// order, each with its daily volume and its hourly entries with their running
// total, the count and sum of the entries and the difference between the daily
// volume and that sum where both exist.
class DiuresisReport {
public:
    struct Hour {
        std::optional<double> time;
        std::optional<qint32> volume;
        qint64 runningTotal = 0;
    };
    struct Day {
        std::optional<double> date;
        std::optional<qint32> volume;
        std::vector<Hour> hours;
        // The sum of the entries with a volume; none when no entry has one.
        std::optional<qint64> hourlySum;
        std::optional<qint64> difference() const
        {
            if (!volume || !hourlySum)
                return std::nullopt;
            return *volume - *hourlySum;
        }
    };

    // The patient with the key `patient` from the journal (a file or a server's);
    // none when there is no such patient. Raises renkalo::Error when it is not a
    // journal.
    // `typedWeight` stands in where the journal keeps no weight for the patient.
    static std::optional<DiuresisReport> read(JournalSource db, qint32 patient,
                                              std::optional<double> typedWeight = std::nullopt);

    QString patientName;
    std::vector<Day> days;
    // The urine output per kilogram and the KDIGO stages, when the journal keeps
    // the patient's weight.
    std::optional<KdigoStaging> kdigo;
    // The stored weight when it is no plausible weight and so not used (its text).
    QString refusedWeight;
    // The patient's stored values that could not be read (shown empty).
    JournalWalker::Unreadable unreadable;

    // The window's and the document's title.
    QString title() const;
};

} // namespace renkalo
