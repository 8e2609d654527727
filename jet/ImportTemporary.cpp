/*
 * Creates a hidden, owner-only temporary file beside a target file, named with this process's id,
 * and deletes it and its "-journal" sibling on remove(), on destruction, or from a handler for
 * SIGINT, SIGTERM and SIGHUP. The handler is armed once the file exists; release() disarms it and
 * forgets the file without deleting it. Before creating, the constructor clears leftovers in the
 * folder whose process no longer runs. The signal state lives in file-scope buffers shared by
 * every instance.
 */
#include "ImportTemporary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <iterator>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace renkalo {

namespace {

// What the signal handler removes: fixed buffers, as a handler may not allocate.
char temporaryName[PATH_MAX + 1];
// Sized for the path plus the "-journal" suffix and its terminating NUL.
char temporaryJournalName[PATH_MAX + 16];
volatile sig_atomic_t armed = 0;

constexpr int Signals[] = {SIGINT, SIGTERM, SIGHUP};
// One saved action per entry of Signals, put back by disarm().
struct sigaction previous[std::size(Signals)];

extern "C" void removeTemporaryOnSignal(int signal)
{
    if (armed) {
        ::unlink(temporaryName);
        ::unlink(temporaryJournalName);
    }
    // SA_RESETHAND has put back the default action: the signal ends the process
    // as it would have without the handler.
    ::raise(signal);
}

void arm(const QByteArray &path)
{
    // A path this long is never armed, so only remove() or the destructor deletes it.
    if (path.size() >= PATH_MAX)
        return;
    std::memcpy(temporaryName, path.constData(), static_cast<std::size_t>(path.size()) + 1);
    const QByteArray journal = path + "-journal";
    std::memcpy(temporaryJournalName, journal.constData(), static_cast<std::size_t>(journal.size()) + 1);
    // Set only after both names are copied, so the handler never reads a half-written name.
    armed = 1;
    for (std::size_t i = 0; i < std::size(Signals); ++i) {
        struct sigaction action {};
        action.sa_handler = removeTemporaryOnSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND;
        ::sigaction(Signals[i], nullptr, &previous[i]);
        // A signal the caller ignores (nohup, a background job) stays ignored.
        if (previous[i].sa_handler != SIG_IGN)
            ::sigaction(Signals[i], &action, nullptr);
    }
}

void disarm()
{
    if (!armed)
        return;
    for (std::size_t i = 0; i < std::size(Signals); ++i)
        ::sigaction(Signals[i], &previous[i], nullptr);
    armed = 0;
}

bool processRuns(qint64 pid)
{
    if (pid <= 0 || pid > INT_MAX)
        return false;
    // Signal 0 only tests existence: EPERM still means running; only ESRCH means the process is
    // gone.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

} // namespace

ImportTemporary::ImportTemporary(const QString &journalPath)
{
    const QFileInfo target(journalPath);
    removeStale(target.absolutePath());
    // For /data/log.db in process 1234 this gives /data/.log.db.import-1234-XXXXXX, the form
    // removeStale() matches.
    QByteArray name = QFile::encodeName(target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                                        QStringLiteral(".import-%1-XXXXXX").arg(::getpid()));
    // mkostemp makes the file owner-only.
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        m_error = QString::fromLocal8Bit(strerror(errno));
        return;
    }
    ::close(fd);
    m_encoded = name;
    m_path = QFile::decodeName(name);
    arm(m_encoded);
}

ImportTemporary::~ImportTemporary()
{
    remove();
}

void ImportTemporary::release()
{
    disarm();
    m_encoded.clear();
    m_path.clear();
}

void ImportTemporary::remove()
{
    disarm();
    // Empty after release() or a failed creation.
    if (m_encoded.isEmpty())
        return;
    ::unlink(m_encoded.constData());
    ::unlink((m_encoded + "-journal").constData());
    m_encoded.clear();
    m_path.clear();
}

int ImportTemporary::removeStale(const QString &folder)
{
    static const QRegularExpression own(QStringLiteral("^\\..+\\.import-([0-9]{1,10})-[A-Za-z0-9]{6}$"));
    int removed = 0;
    const QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QRegularExpressionMatch match = own.match(name);
        if (!match.hasMatch() || processRuns(match.captured(1).toLongLong()))
            continue;
        const QByteArray path = QFile::encodeName(dir.filePath(name));
        struct stat st {};
        // lstat keeps a symlink from being followed; only regular files owned by this user are
        // deleted.
        if (::lstat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        if (::unlink(path.constData()) == 0)
            ++removed;
        ::unlink((path + "-journal").constData());
    }
    return removed;
}

} // namespace renkalo
