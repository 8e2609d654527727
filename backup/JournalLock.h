#pragma once

#include <QString>

#include <functional>

namespace renkalo {

// The advisory lock (flock) on the journal file itself: every program working on
// the journal holds it shared from its start to its exit, so that any number of
// them may work side by side, while a restore takes it exclusively and so never
// replaces a journal a program has open. Being the journal's own, it cannot be
// deleted away from under a running program, and SQLite's own locks (fcntl
// ranges) do not see it.
//
// The lock file `.Renkalo.mdb.lock` beside the journal, which earlier versions
// lock instead, is held too: a program of an earlier version still running keeps
// a restore away, and an earlier restore keeps away from this one's journal.
//
// The descriptor stays open for the lock's life; it is closed only when the
// journal's connections in this process hold no lock of SQLite's (closing any
// descriptor of a file drops the process's fcntl locks on it).
class JournalLock {
public:
    JournalLock() = default;
    ~JournalLock();
    JournalLock(JournalLock &&other) noexcept;
    JournalLock &operator=(JournalLock &&other) noexcept;
    JournalLock(const JournalLock &) = delete;
    JournalLock &operator=(const JournalLock &) = delete;

    // The earlier versions' lock file.
    static QString fileName(const QString &journalPath);
    // Waits a few seconds at most for a restore to finish, then holds the file
    // found under the journal's name (a restore puts another file there). Not
    // held when the journal cannot be opened for reading (then nothing can be
    // restored there either). `betweenAttempts` replaces the wait between two
    // attempts.
    static JournalLock shared(const QString &journalPath, const std::function<void()> &betweenAttempts = {});
    // Without waiting: not held while any program holds it shared, nor when the
    // journal's name or the lock file beside it is a symbolic link. A journal that
    // does not exist yet holds only the lock file.
    static JournalLock exclusive(const QString &journalPath);

    bool held() const { return m_fd >= 0 || (m_missing && m_legacyFd >= 0); }
    // The system's error number when not held (EWOULDBLOCK: held by another; ELOOP:
    // a symbolic link).
    int error() const { return m_error; }
    // Why not held, for the user (Russian); empty when held.
    QString reason() const { return m_reason; }
    void release();

private:
    int m_fd = -1;
    int m_legacyFd = -1;
    bool m_missing = false;
    int m_error = 0;
    QString m_reason;
};

} // namespace renkalo
