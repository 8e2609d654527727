#pragma once

#include "Errors.h"
#include "JournalConnection.h"
#include "SqliteDatabase.h"

#include <QFileInfo>
#include <QString>
#include <QTextStream>

#include <sqlite3.h>

#include <algorithm>
#include <iterator>

namespace renkalo {

// How renkalo-db's export, report and kdigo open the journal and tell a failure.

// Waits for another program's lock as the program does, up to its busy timeout in
// all, in SQLite's own steps (short ones first, for a lock that is about to go).
inline int waitForJournalLock(void *, int attempt)
{
    static constexpr int stepsMs[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
    constexpr int steps = static_cast<int>(std::size(stepsMs));
    int waited = 0;
    for (int i = 0; i < std::min(attempt, steps); ++i)
        waited += stepsMs[i];
    if (attempt > steps)
        waited += (attempt - steps) * stepsMs[steps - 1];
    const int left = JournalConnection::busyTimeoutMs - waited;
    if (left <= 0)
        return 0;
    sqlite3_sleep(std::min(stepsMs[std::min(attempt, steps - 1)], left));
    return 1;
}

// The journal for reading only: nothing is ever written to it. The wait for a lock
// holds from the first read on, the file's header included.
inline SqliteDatabase openJournalForReading(const QString &path)
{
    if (QFileInfo(path).isDir())
        throw Error(QStringLiteral("is a folder, not a journal file"));
    return SqliteDatabase::openExisting(path, &waitForJournalLock, nullptr, true);
}

// Whether the failure is another program's lock that outlasted the wait.
inline bool isLockedError(const Error &e)
{
    return e.message() == QString::fromUtf8(sqlite3_errstr(SQLITE_BUSY));
}

// The failure's line on `err`; the exit code for it (`failed`, or `locked` when
// another program holds the file locked).
inline int reportJournalFailure(const QString &path, const Error &e, QTextStream &err, int failed, int locked)
{
    if (isLockedError(e)) {
        err << "renkalo-db: " << path << ": another program holds the journal locked (waited "
            << JournalConnection::busyTimeoutMs / 1000 << " s); try again when it has finished\n";
        return locked;
    }
    err << "renkalo-db: " << path << ": " << e.message() << "\n";
    return failed;
}

} // namespace renkalo
