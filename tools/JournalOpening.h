#pragma once

#include "Errors.h"
#include "JournalConnection.h"
#include "PgSchema.h"
#include "JournalSource.h"
#include "PgDatabase.h"
#include "SqliteDatabase.h"
#include "TerminalPassword.h"

#include <QFileInfo>
#include <QString>
#include <QTextStream>

#include <sqlite3.h>

#include <algorithm>
#include <iterator>

namespace renkalo {

// How renkalo-db's export, report and kdigo open the journal (a file, or a database
// on a server named by a URI or a libpq key=value string) and tell a failure.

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

// A server's journal for renkalo-db: a lock another program holds is waited for
// as long as in a file, then the statement fails (lock_not_available); a statement
// that runs away is stopped as the program stops it. For reading only, no
// transaction of the connection may write. The password comes from libpq's own
// sources (the name, PGPASSWORD, ~/.pgpass), else it is asked for on the terminal.
inline PgDatabase openServerJournal(const QString &name, bool forReading)
{
    PgDatabase db = TerminalPassword::connect(name);
    db.exec(PgSchema::waitStatements(JournalConnection::busyTimeoutMs) +
            (forReading ? "; SET default_transaction_read_only = on" : ""));
    return db;
}

// The journal as renkalo-db names it: a file by the path given, a server's journal
// as postgresql://host:port/database, never with a password.
inline QString shownJournal(const QString &name)
{
    return PgDatabase::isServerName(name) ? PgDatabase::displayName(name) : name;
}

// A journal renkalo-db only reads, a file or a server's.
class JournalForReading {
public:
    explicit JournalForReading(const QString &name) : m_shown(shownJournal(name))
    {
        if (PgDatabase::isServerName(name))
            m_server = openServerJournal(name, true);
        else
            m_file = openJournalForReading(name);
    }
    JournalSource source()
    {
        return m_server.isOpen() ? JournalSource(m_server, m_shown) : JournalSource(m_file.handle());
    }

private:
    QString m_shown;
    SqliteDatabase m_file;
    PgDatabase m_server;
};

// Whether the failure is another program's lock that outlasted the wait.
inline bool isLockedError(const Error &e)
{
    if (const auto *server = dynamic_cast<const PgError *>(&e))
        return server->sqlState() == "55P03";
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
