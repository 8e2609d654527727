/*
 * now() calls the function given to set(), or returns the system's local time while that function
 * is empty.
 */
#include "BackupClock.h"

namespace renkalo {

namespace {
std::function<QDateTime()> &clock()
{
    static std::function<QDateTime()> current;
    return current;
}
} // namespace

QDateTime BackupClock::now()
{
    return clock() ? clock()() : QDateTime::currentDateTime();
}

void BackupClock::set(std::function<QDateTime()> next)
{
    clock() = std::move(next);
}

} // namespace renkalo
