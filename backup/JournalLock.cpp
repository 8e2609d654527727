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

// Whether `fd` is the file the name leads to now: a restore may have put another
// file in its place between the open and the lock.
bool stillNamed(int fd, const QByteArray &name)
{
    struct stat held {};
    struct stat named {};
    return ::fstat(fd, &held) == 0 && ::stat(name.constData(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

// The earlier versions' lock file, made when missing; never through a symbolic
// link (ELOOP).
int openLegacy(const QString &journalPath)
{
    const QByteArray path = QFile::encodeName(JournalLock::fileName(journalPath));
    int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
    if (fd < 0 && errno != ELOOP)
        fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    return fd;
}

void closeFd(int &fd)
{
    if (fd >= 0)
        ::close(std::exchange(fd, -1));
}

} // namespace

JournalLock::~JournalLock()
{
    release();
}

JournalLock::JournalLock(JournalLock &&other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_legacyFd(std::exchange(other.m_legacyFd, -1)),
      m_missing(other.m_missing), m_error(other.m_error), m_reason(std::move(other.m_reason))
{
}

JournalLock &JournalLock::operator=(JournalLock &&other) noexcept
{
    if (this != &other) {
        release();
        m_fd = std::exchange(other.m_fd, -1);
        m_legacyFd = std::exchange(other.m_legacyFd, -1);
        m_missing = other.m_missing;
        m_error = other.m_error;
        m_reason = std::move(other.m_reason);
    }
    return *this;
}

QString JournalLock::fileName(const QString &journalPath)
{
    const QFileInfo journal(journalPath);
    return journal.absoluteDir().filePath(u'.' + journal.fileName() + QStringLiteral(".lock"));
}

JournalLock JournalLock::shared(const QString &journalPath, const std::function<void()> &betweenAttempts)
{
    JournalLock lock;
    // The file SQLite opens: the journal's name followed, links and all.
    const QByteArray path = QFile::encodeName(QFileInfo(journalPath).absoluteFilePath());
    int fd = -1;
    // A restore takes a moment; one that hangs must not keep the program from
    // starting.
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (fd < 0) {
            fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0) {
                lock.m_error = errno;
                return lock;
            }
        }
        int error = 0;
        if (::flock(fd, LOCK_SH | LOCK_NB) == 0) {
            if (!stillNamed(fd, path)) {
                // Restored while this waited: the restored file is the one to hold.
                closeFd(fd);
                continue;
            }
            // Best effort: a lock file that cannot be made or is a link leaves
            // the journal's own lock to do the work; one an earlier restore holds
            // is waited for.
            int legacy = openLegacy(journalPath);
            if (legacy < 0 || ::flock(legacy, LOCK_SH | LOCK_NB) == 0) {
                lock.m_fd = fd;
                lock.m_legacyFd = legacy;
                lock.m_error = 0;
                return lock;
            }
            error = errno;
            closeFd(legacy);
            ::flock(fd, LOCK_UN);
        } else {
            error = errno;
        }
        lock.m_error = error;
        if (error != EWOULDBLOCK)
            break;
        if (betweenAttempts)
            betweenAttempts();
        else
            ::usleep(50000);
    }
    closeFd(fd);
    return lock;
}

JournalLock JournalLock::exclusive(const QString &journalPath)
{
    JournalLock lock;
    const QString absolute = QFileInfo(journalPath).absoluteFilePath();
    const QByteArray path = QFile::encodeName(absolute);
    const auto fail = [&lock](int error, const QString &reason = QString()) {
        lock.release();
        lock.m_error = error;
        lock.m_reason = reason;
        return std::move(lock);
    };
    // A restore replaces the name, not the file a link leads to: the programs
    // that opened the journal through the link would go on with the old file.
    lock.m_fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (lock.m_fd < 0 && errno == ELOOP)
        return fail(ELOOP,
                    QStringLiteral("«%1» — символическая ссылка на «%2»: восстанавливается сам файл журнала, "
                                   "укажите его")
                        .arg(absolute, QFileInfo(absolute).symLinkTarget()));
    if (lock.m_fd < 0 && errno != ENOENT)
        return fail(errno);
    lock.m_missing = lock.m_fd < 0;
    if (!lock.m_missing && ::flock(lock.m_fd, LOCK_EX | LOCK_NB) != 0)
        return fail(errno);
    // Another restore may have put its file in place between the open and the lock.
    if (!lock.m_missing && !stillNamed(lock.m_fd, path))
        return fail(EWOULDBLOCK);
    lock.m_legacyFd = openLegacy(absolute);
    if (lock.m_legacyFd < 0 && errno == ELOOP)
        return fail(ELOOP,
                    QStringLiteral("файл блокировки «%1» — символическая ссылка; удалите её и повторите "
                                   "восстановление")
                        .arg(fileName(absolute)));
    if (lock.m_legacyFd < 0) {
        // Where no lock file can be made, no program of an earlier version runs
        // holding one; a journal that does not exist has only that lock.
        if (lock.m_missing)
            return fail(errno);
        return lock;
    }
    if (::flock(lock.m_legacyFd, LOCK_EX | LOCK_NB) != 0)
        return fail(errno);
    return lock;
}

void JournalLock::release()
{
    closeFd(m_fd);
    closeFd(m_legacyFd);
}

} // namespace renkalo
