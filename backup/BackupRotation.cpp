/*
 * Decides which backups of a folder to keep and whether a backup is due at start. `kept` first
 * marks every backup dated today or after `now`. It then lists the rest newest first and makes
 * three passes over that list, for days, ISO weeks and months, all marking the same flag list.
 */
#include "BackupRotation.h"

#include <algorithm>
#include <set>

namespace renkalo {

namespace {

// Walking from the newest backup back, keeps the first of each period until
// `count` periods have one.
template <typename Period>
void keepNewestOfPeriods(const std::vector<qsizetype> &newestFirst, const QList<QDateTime> &times, int count,
                         Period period, QList<bool> &keep)
{
    std::set<qint64> seen;
    for (const qsizetype i : newestFirst) {
        if (static_cast<int>(seen.size()) == count)
            return;
        if (seen.insert(period(times[i].date())).second)
            keep[i] = true;
    }
}

} // namespace

QList<bool> BackupRotation::kept(const QList<QDateTime> &times, const QDateTime &now)
{
    QList<bool> keep(times.size(), false);
    std::vector<qsizetype> newestFirst;
    for (qsizetype i = 0; i < times.size(); ++i) {
        if (times[i] > now || times[i].date() == now.date())
            keep[i] = true;
        // Backups after `now` stay out of the list, so they fill no period.
        if (times[i] <= now)
            newestFirst.push_back(i);
    }
    std::stable_sort(newestFirst.begin(), newestFirst.end(), [&](qsizetype a, qsizetype b) {
        // On equal times the higher index sorts first, so the later entry counts as newer.
        return times[a] > times[b] || (times[a] == times[b] && a > b);
    });

    keepNewestOfPeriods(
        newestFirst, times, dailyKept, [](QDate d) { return d.toJulianDay(); }, keep);
    keepNewestOfPeriods(
        newestFirst, times, weeklyKept,
        [](QDate d) {
            int year = 0;
            const int week = d.weekNumber(&year);
            // Week is at most 53, so keys stay unique: ISO year 2025 week 1 gives 202501, even for
            // 30 December 2024.
            return qint64(year) * 100 + week;
        },
        keep);
    keepNewestOfPeriods(
        newestFirst, times, monthlyKept, [](QDate d) { return qint64(d.year()) * 100 + d.month(); }, keep);
    return keep;
}

bool BackupRotation::dueAtStart(const QList<QDateTime> &times, bool changedSinceNewest, const QDateTime &now)
{
    const bool today =
        std::any_of(times.begin(), times.end(), [&](const QDateTime &t) { return t.date() == now.date(); });
    return !today || changedSinceNewest;
}

} // namespace renkalo
