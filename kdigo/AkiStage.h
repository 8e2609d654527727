#pragma once

#include "CreatinineStaging.h"
#include "KdigoStaging.h"

#include <QString>
#include <QtGlobal>

#include <optional>
#include <vector>

namespace renkalo {

// A patient's stage of acute kidney injury at a moment (KDIGO 2012): the highest of
// the urine-output stage in force, the serum creatinine stage in force, and 3 while
// renal replacement therapy runs.
//
// The stage in force of either criterion is that of its latest entry or result at or
// before the moment. Where stages are equal, the reason given is the therapy, then
// creatinine, then urine output: the more direct evidence first.
//
// The urine output is not judged without a weight, nor where the entry in force (or
// the moment, without one) has hours missing in the 6 hours before it; the creatinine
// and the therapy stage all the same, and which hours are missing is kept.
class AkiStage {
public:
    enum class Source : unsigned char { None, Rrt, Creatinine, Urine };
    enum class UrineStatus : unsigned char { Judged, NoWeight, HoursMissing };
    // Moments (ms, the axis of KdigoStaging::Entry::at) from `from` up to `to`.
    struct Span {
        qint64 from = 0;
        qint64 to = 0;
        bool operator==(const Span &) const = default;
    };

    // The window in which missing hours leave the urine output unjudged.
    static constexpr qint64 UrineWindowMs = 6 * KdigoStaging::HourMs;

    static AkiStage at(const KdigoStaging &urine, const CreatinineStaging &creatinine, qint64 moment);

    qint64 moment = 0;
    // None when no criterion can judge (no urine judged, no creatinine, no therapy).
    std::optional<int> stage;
    // What decided a stage above 0; None for stage 0 or none.
    Source decidedBy = Source::None;

    UrineStatus urineStatus = UrineStatus::HoursMissing;
    std::optional<int> urineStage;
    KdigoStaging::Criterion urineCriterion = KdigoStaging::Criterion::None;
    // The entry whose stage is in force, none without one.
    std::optional<qint64> urineAt;
    // Where the urine output is not judged for hours missing: those hours.
    std::vector<Span> urineMissing;

    std::optional<CreatinineStaging::Staged> creatinine;
    std::optional<CreatinineStaging::Rrt> rrt;

    // Why the stage is what it is, for the user: "начата ЗПТ", "креатинин 212 мкмоль/л =
    // 2,1 × базального 101", "диурез < 0,5 мл/кг/ч 12 ч"; empty for stage 0 or none.
    QString reasonText() const;
    // Why the urine output is not judged, for the user; empty when it is.
    QString urineUndecidedText() const;
    // A urine-output criterion in the reason's words.
    static QString urineText(KdigoStaging::Criterion criterion);
};

} // namespace renkalo
