#pragma once

#include <QString>

namespace renkalo {

// The advisory lock on `.Renkalo.mdb.lock` beside a journal (flock): every
// program working on the journal holds it shared from its start to its exit, so
// that any number of them may work side by side, while a restore takes it
// exclusively and so never replaces a journal a program has open.
class JournalLock {
public:
    JournalLock() = default;
    ~JournalLock();
    JournalLock(JournalLock &&other) noexcept;
    JournalLock &operator=(JournalLock &&other) noexcept;
    JournalLock(const JournalLock &) = delete;
    JournalLock &operator=(const JournalLock &) = delete;

    static QString fileName(const QString &journalPath);
    // Waits a few seconds at most for a restore to finish; not held when the lock
    // file cannot be made (a folder the user may not write: nothing can be
    // restored there either).
    static JournalLock shared(const QString &journalPath);
    // Without waiting: not held while any program holds it shared.
    static JournalLock exclusive(const QString &journalPath);

    bool held() const { return m_fd >= 0; }
    // The system's error number when not held (EWOULDBLOCK: held by another).
    int error() const { return m_error; }
    void release();

private:
    int m_fd = -1;
    int m_error = 0;
};

} // namespace renkalo
