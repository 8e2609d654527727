#pragma once

#include <QDateTime>

#include <functional>

namespace renkalo {

// The local time that names backups and decides which are due and kept. Tests set
// their own clock to walk through days.
class BackupClock {
public:
    static QDateTime now();
    // An empty function goes back to the system clock.
    static void set(std::function<QDateTime()> clock);
};

} // namespace renkalo
