#include "JournalLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace renkalo {

namespace {

int openLockFile(const QString &journalPath, int &error)
{
    const QByteArray path = QFile::encodeName(JournalLock::fileName(journalPath));
    int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
    if (fd < 0)
        fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        error = errno;
    return fd;
}

} // namespace

JournalLock::~JournalLock()
{
    release();
}

JournalLock::JournalLock(JournalLock &&other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_error(other.m_error)
{
}

JournalLock &JournalLock::operator=(JournalLock &&other) noexcept
{
    if (this != &other) {
        release();
        m_fd = std::exchange(other.m_fd, -1);
        m_error = other.m_error;
    }
    return *this;
}

QString JournalLock::fileName(const QString &journalPath)
{
    const QFileInfo journal(journalPath);
    return journal.absoluteDir().filePath(u'.' + journal.fileName() + QStringLiteral(".lock"));
}

JournalLock JournalLock::shared(const QString &journalPath)
{
    JournalLock lock;
    const int fd = openLockFile(journalPath, lock.m_error);
    if (fd < 0)
        return lock;
    // A restore takes a moment; one that hangs must not keep the program from
    // starting.
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (::flock(fd, LOCK_SH | LOCK_NB) == 0) {
            lock.m_fd = fd;
            return lock;
        }
        if (errno != EWOULDBLOCK)
            break;
        ::usleep(50000);
    }
    lock.m_error = errno;
    ::close(fd);
    return lock;
}

JournalLock JournalLock::exclusive(const QString &journalPath)
{
    JournalLock lock;
    const int fd = openLockFile(journalPath, lock.m_error);
    if (fd < 0)
        return lock;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        lock.m_fd = fd;
        return lock;
    }
    lock.m_error = errno;
    ::close(fd);
    return lock;
}

void JournalLock::release()
{
    if (m_fd >= 0)
        ::close(std::exchange(m_fd, -1));
}

} // namespace renkalo
