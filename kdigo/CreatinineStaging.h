#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>

#include <optional>
#include <vector>

namespace renkalo {

// The serum creatinine criterion of acute kidney injury (KDIGO 2012) and renal
// replacement therapy, from a patient's results: a help to the physician, not a
// diagnosis.
//
// Values are held in nmol/l as whole numbers, so that KDIGO's thresholds (26.5 µmol/l
// = 0.3 mg/dl, 353.6 µmol/l = 4.0 mg/dl) and the ratios 1.5, 2 and 3 compare exactly:
// a value at a threshold meets it. mg/dl × 88.4 is a whole number of nmol/l for values
// with two decimals, so ratios of values typed in mg/dl are exact as well (tenths of
// µmol/l would round 0.9 and 1.35 mg/dl to 79.6 and 119.3 µmol/l, below 1.5 ×); a rise
// of 0.3 mg/dl is 26.52 µmol/l, at or above the threshold.
//
// Times are moments as the journal keeps them: milliseconds of wall-clock time since
// the day numbers' origin (30.12.1899 00:00), the axis of KdigoStaging::Entry::at.
class CreatinineStaging {
public:
    using Nmol = qint32;

    // The values taken: 10 to 3000 µmol/l. Anything outside is a slip (a unit for
    // another, a digit missing or extra) and would give absurd ratios.
    static constexpr Nmol MinNmol = 10'000;
    static constexpr Nmol MaxNmol = 3'000'000;
    // An absolute rise within 48 hours (stage 1), and the level that is stage 3 with
    // an acute rise.
    static constexpr Nmol RiseNmol = 26'500;
    static constexpr Nmol LevelNmol = 353'600;
    static constexpr qint64 HourMs = 3600000;
    static constexpr qint64 RiseWindowMs = 48 * HourMs;
    static constexpr qint64 BaselineWindowMs = 7 * 24 * HourMs;

    enum class Unit : unsigned char { MicromolPerLitre, MgPerDecilitre };

    // A typed value in nmol/l (µmol/l × 1000, mg/dl × 88 400), or why it is refused (Russian).
    struct Reading {
        std::optional<Nmol> nmol;
        QString refusal;
    };
    static Reading read(double value, Unit unit);
    // Why a period of renal replacement therapy is refused (Russian); empty when it
    // is taken. An end must come after the start.
    static QString rrtRefusal(qint64 start, std::optional<qint64> end);

    struct Result {
        qint64 at = 0;
        Nmol value = 0;
    };
    // Renal replacement therapy from `start`; running while there is no end. The end
    // itself is no longer under therapy.
    struct Rrt {
        qint64 start = 0;
        std::optional<qint64> end;
        bool runsAt(qint64 t) const { return t >= start && (!end || t < *end); }
    };

    enum class BaselineSource : unsigned char { Known, Lowest7Days };
    // What decided a result's stage, the first that applies in this order.
    enum class Criterion : unsigned char {
        None,
        Ratio3,  // ≥ 3 × baseline: stage 3
        Level,   // ≥ 353.6 µmol/l with a rise of 26.5 in 48 h or ≥ 1.5 × baseline: stage 3
        Ratio2,  // ≥ 2 × baseline: stage 2
        Ratio15, // ≥ 1.5 × baseline: stage 1
        Rise48h, // ≥ 26.5 µmol/l above the lowest of 48 h: stage 1
    };

    struct Staged {
        qint64 at = 0;
        Nmol value = 0;
        // The lowest results in [at - 48 h, at] and [at - 7 days, at], this one included.
        Nmol lowest48h = 0;
        Nmol lowest7Days = 0;
        // The recorded baseline when it is the lower, else the lowest of 7 days.
        Nmol baseline = 0;
        BaselineSource baselineSource = BaselineSource::Lowest7Days;
        int stage = 0;
        Criterion criterion = Criterion::None;
        Nmol rise() const { return value - lowest48h; }
    };

    // The results in any order; `knownBaseline` the patient's recorded baseline.
    // Values outside 10 to 3000 µmol/l, a baseline among them, are left out (counted
    // in `ignored`), as are periods of therapy that end before they start.
    static CreatinineStaging compute(std::vector<Result> results, std::optional<Nmol> knownBaseline,
                                     std::vector<Rrt> rrt);

    std::optional<Nmol> knownBaseline;
    // In time order.
    std::vector<Staged> results;
    std::vector<Rrt> rrt;
    int ignored = 0;

    // The result whose stage is in force at `t`: the latest at or before it (of
    // several at that time, the highest stage); none before the first result.
    const Staged *inForce(qint64 t) const;
    // The period of therapy running at `t`, the one begun last.
    const Rrt *rrtAt(qint64 t) const;

    // A value in µmol/l to a tenth, with a decimal comma and no zero tenths: "212", "353,6".
    static QString valueText(Nmol value);
    // value / baseline to one decimal with a comma, "2,1"; with two decimals, cut
    // off, where rounding would reach 1.5, 2 or 3 that the ratio does not: "2,96".
    static QString ratioText(Nmol value, Nmol baseline);
    // Why a result has its stage, for the user: "креатинин 212 мкмоль/л = 2,1 ×
    // базального 101"; empty for stage 0.
    static QString reasonText(const Staged &staged);

    // Moments from and to wall-clock date and time (the zone ignored; the date and
    // time made are in UTC, so that no change of clocks moves them).
    static qint64 moment(const QDateTime &wallClock);
    static QDateTime dateTime(qint64 moment);
};

} // namespace renkalo
