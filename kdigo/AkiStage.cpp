/*
 * Works out a patient's acute kidney injury stage at one moment from a urine-output staging and a
 * creatinine staging that are already computed, and words the result for the user. at takes the
 * urine entry in force and, where it cannot judge, records why. It copies the creatinine result
 * and therapy period in force, then keeps the highest stage under the tie rule. The text methods
 * read only what at filled in.
 */
#include "AkiStage.h"

#include <algorithm>

namespace renkalo {

namespace {

// Without the date, a span ending on its start's day shows only the time of its end.
QString momentText(qint64 moment, bool withDate)
{
    return CreatinineStaging::dateTime(moment).toString(withDate ? QStringLiteral("dd.MM.yyyy hh:mm")
                                                                 : QStringLiteral("hh:mm"));
}

// The parts of (end - window, end] that no entry up to `end` covers; an entry covers
// the interval it was collected over, (at - intervalMs, at].
std::vector<AkiStage::Span> uncovered(const std::vector<KdigoStaging::Entry> &entries, qint64 end,
                                      qint64 window)
{
    // Covered intervals are walked in start order, with `from` as the first moment not yet
    // covered; each gap before an interval is missing. With end 12:00, a 6-hour window and entries
    // covering 07:00–09:00 and 10:00–12:00, the result is 06:00–07:00 and 09:00–10:00.
    std::vector<AkiStage::Span> covered;
    for (const KdigoStaging::Entry &e : entries)
        if (e.at <= end)
            covered.push_back({e.at - e.intervalMs, e.at});
    std::sort(covered.begin(), covered.end(), [](const auto &a, const auto &b) { return a.from < b.from; });
    std::vector<AkiStage::Span> missing;
    qint64 from = end - window;
    for (const AkiStage::Span &c : covered) {
        if (c.to <= from)
            continue;
        if (c.from > from)
            missing.push_back({from, c.from});
        // max keeps `from` from moving back when an interval lies inside one already passed.
        from = std::max(from, c.to);
    }
    if (from < end)
        missing.push_back({from, end});
    return missing;
}

} // namespace

AkiStage AkiStage::at(const KdigoStaging &urine, const CreatinineStaging &creatinine, qint64 moment)
{
    AkiStage result;
    result.moment = moment;

    // Entries are in time order; of several at one time the last carries the stage
    // of all of them (its windows take them all in).
    const KdigoStaging::Entry *entry = nullptr;
    // Walking from the back finds the latest entry at or before the moment, and of several at that
    // time, the last.
    for (auto it = urine.entries.rbegin(); it != urine.entries.rend(); ++it) {
        if (it->at <= moment) {
            entry = &*it;
            break;
        }
    }
    if (entry)
        result.urineAt = entry->at;
    // A missing weight is reported ahead of missing hours, whatever the entries hold.
    if (!urine.weight) {
        result.urineStatus = UrineStatus::NoWeight;
    } else if (entry && entry->stage) {
        result.urineStatus = UrineStatus::Judged;
        result.urineStage = entry->stage;
        result.urineCriterion = entry->criterion;
    } else {
        result.urineStatus = UrineStatus::HoursMissing;
        // Without an entry in force, the window ends at the moment itself.
        result.urineMissing = uncovered(urine.entries, entry ? entry->at : moment, UrineWindowMs);
    }

    if (const CreatinineStaging::Staged *staged = creatinine.inForce(moment))
        result.creatinine = *staged;
    if (const CreatinineStaging::Rrt *period = creatinine.rrtAt(moment))
        result.rrt = *period;

    // In the order of the tie rule: a later source takes over only with a higher stage.
    const auto consider = [&result](std::optional<int> stage, Source source) {
        if (!stage)
            return;
        // Only a strictly higher stage takes over, so the order of the calls below is the tie
        // order: with therapy 3 and creatinine 3, the therapy decides. A stage of 0 is kept but
        // names no source.
        if (!result.stage || *stage > *result.stage) {
            result.stage = stage;
            result.decidedBy = *stage > 0 ? source : Source::None;
        }
    };
    consider(result.rrt ? std::optional<int>(3) : std::nullopt, Source::Rrt);
    consider(result.creatinine ? std::optional<int>(result.creatinine->stage) : std::nullopt,
             Source::Creatinine);
    consider(result.urineStage, Source::Urine);
    return result;
}

QString AkiStage::reasonText() const
{
    switch (decidedBy) {
    case Source::None:
        return {};
    case Source::Rrt:
        return QStringLiteral("начата ЗПТ");
    case Source::Creatinine:
        return CreatinineStaging::reasonText(*creatinine);
    case Source::Urine:
        return urineText(urineCriterion);
    }
    return {};
}

QString AkiStage::urineUndecidedText() const
{
    switch (urineStatus) {
    case UrineStatus::Judged:
        return {};
    case UrineStatus::NoWeight:
        return QStringLiteral("Диурез не оценён: нет веса больного");
    case UrineStatus::HoursMissing:
        break;
    }
    QStringList spans;
    for (const Span &s : urineMissing) {
        // A span's end carries its date only when it falls on another day than its start.
        const bool sameDay =
            CreatinineStaging::dateTime(s.from).date() == CreatinineStaging::dateTime(s.to).date();
        spans << momentText(s.from, true) + QStringLiteral("–") + momentText(s.to, !sameDay);
    }
    return QStringLiteral("Диурез не оценён: нет записей за %1").arg(spans.join(QStringLiteral(", ")));
}

QString AkiStage::urineText(KdigoStaging::Criterion criterion)
{
    using C = KdigoStaging::Criterion;
    switch (criterion) {
    case C::None:
        return {};
    case C::Below05For6:
        return QStringLiteral("диурез < 0,5 мл/кг/ч 6 ч");
    case C::Below05For12:
        return QStringLiteral("диурез < 0,5 мл/кг/ч 12 ч");
    case C::Below03For24:
        return QStringLiteral("диурез < 0,3 мл/кг/ч 24 ч");
    case C::Anuria12:
        return QStringLiteral("анурия 12 ч");
    }
    return {};
}

} // namespace renkalo
