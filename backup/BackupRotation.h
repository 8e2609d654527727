#pragma once

#include <QDateTime>
#include <QList>

namespace renkalo {

// Which backups a folder keeps: every backup of today, the newest of each of the
// last 7 days that have one, of the last 4 weeks (ISO weeks) and of the last 12
// months. "Last" counts days, weeks and months that have a backup, so that a
// journal left alone for a month still keeps a week of copies. A backup dated
// after now (the clock was set back) is kept and counts for nothing.
class BackupRotation {
public:
    static constexpr int dailyKept = 7;
    static constexpr int weeklyKept = 4;
    static constexpr int monthlyKept = 12;

    // One flag per entry of `times` (local times, in any order; of two equal times
    // the later entry is the newer backup): true to keep it.
    static QList<bool> kept(const QList<QDateTime> &times, const QDateTime &now);

    // Whether the program backs up at start: at the first start of a day (no
    // backup of today yet), and whenever the journal changed after the newest
    // backup was taken, which retries a failed or interrupted one.
    static bool dueAtStart(const QList<QDateTime> &times, bool changedSinceNewest, const QDateTime &now);
};

} // namespace renkalo
