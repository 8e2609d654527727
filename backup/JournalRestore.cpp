#include "JournalRestore.h"

#include "BackupClock.h"
#include "BackupFolder.h"
#include "JournalBackup.h"
#include "JournalLock.h"
#include "SystemError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace renkalo {

namespace {

// A descriptor closed with its scope.
class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

bool exists(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// Whether the file holds the three tables of a journal; the reason when not.
QString notAJournal(const QString &path)
{
    const BackupFolder::Description description = BackupFolder::describe(path);
    for (const char *table : {"fio", "SUT", "VREMIA"}) {
        const bool found = std::any_of(description.rows.begin(), description.rows.end(),
                                       [&](const auto &rows) { return rows.first == QLatin1String(table); });
        if (!found)
            return QStringLiteral("в файле нет таблицы %1: это не журнал").arg(QLatin1String(table));
    }
    return {};
}

// Opens the journal as the program does, which rolls back a transaction a crashed
// writer left, so that its side file cannot be applied to the restored file; then
// makes sure no side file is left (another program at work on it).
QString settleSideFiles(const QString &journal)
{
    sqlite3 *db = nullptr;
    const QByteArray uri =
        "file:" + QUrl::toPercentEncoding(QFileInfo(journal).absoluteFilePath(), "/") + "?mode=rw";
    int rc = sqlite3_open_v2(uri.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_busy_timeout(db, 5000);
        rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr);
    }
    // A journal that is no database any more is replaced all the same: it is kept.
    if (rc != SQLITE_OK && rc != SQLITE_NOTADB && rc != SQLITE_CORRUPT) {
        const QString error = SystemError::fromSqlite(rc, QString::fromUtf8(sqlite3_errmsg(db)));
        sqlite3_close_v2(db);
        return error;
    }
    sqlite3_close_v2(db);
    QFile rollback(journal + QStringLiteral("-journal"));
    char first = 0;
    if ((rollback.open(QIODevice::ReadOnly) && rollback.read(&first, 1) == 1 && first != 0) ||
        exists(journal + QStringLiteral("-wal")))
        return QStringLiteral("журнал занят другой программой");
    return {};
}

} // namespace

QString JournalRestore::keptName(const QString &journal, const QDateTime &time)
{
    const QFileInfo info(journal);
    const QString stem = info.completeBaseName() + QStringLiteral(".before-restore-") +
                         time.toString(QStringLiteral("yyyy-MM-ddTHH-mm"));
    const QString suffix = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
    QString name = info.absoluteDir().filePath(stem + suffix);
    for (int n = 2; exists(name); ++n)
        name = info.absoluteDir().filePath(stem + QStringLiteral("-%1").arg(n) + suffix);
    return name;
}

JournalRestore::Result JournalRestore::restore(const QString &backup, const QString &journal)
{
    Result result;
    if (!QFileInfo(backup).isFile()) {
        result.error = QStringLiteral("резервная копия «%1» не найдена").arg(backup);
        return result;
    }
    const QString problem = JournalBackup::check(backup);
    if (!problem.isEmpty()) {
        result.error = QStringLiteral("резервная копия «%1» не прошла проверку: %2").arg(backup, problem);
        return result;
    }
    if (const QString why = notAJournal(backup); !why.isEmpty()) {
        result.error = QStringLiteral("«%1»: %2").arg(backup, why);
        return result;
    }

    const QString target = QFileInfo(journal).absoluteFilePath();
    const JournalLock lock = JournalLock::exclusive(target);
    if (!lock.held()) {
        result.inUse = lock.error() == EWOULDBLOCK;
        result.error = result.inUse
                           ? QStringLiteral("журнал «%1» открыт в программе Renkalo; закройте все программы, "
                                            "работающие с ним, и повторите восстановление")
                                 .arg(target)
                       : !lock.reason().isEmpty() ? lock.reason()
                                                  : SystemError::fromErrno(lock.error());
        return result;
    }
    const QString folder = QFileInfo(target).absolutePath();
    BackupFolder::removeStaleTemporaries(folder);
    const bool hadJournal = exists(target);
    if (hadJournal) {
        if (const QString why = settleSideFiles(target); !why.isEmpty()) {
            result.error = why;
            return result;
        }
    }

    // The copy is staged under a temporary's name beside the journal, on its file
    // system, so that one rename puts it in place; a killed restore leaves only
    // that temporary, which the next run removes.
    const QString staged = BackupFolder::temporaryName(folder, BackupFolder::baseName(target));
    const JournalBackup::Result copied = JournalBackup::copy(backup, staged);
    if (!copied.ok()) {
        result.error = copied.error;
        return result;
    }
    const QByteArray stagedNative = QFile::encodeName(staged);
    const QByteArray targetNative = QFile::encodeName(target);
    // Locked as the journal is before it takes the journal's name: a program that
    // starts meanwhile waits for the restore's end on the restored file too.
    const Descriptor restoredLock(::open(stagedNative.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (restoredLock.fd() < 0 || ::flock(restoredLock.fd(), LOCK_EX | LOCK_NB) != 0) {
        result.error = SystemError::fromErrno(errno);
        ::unlink(stagedNative.constData());
        return result;
    }
    if (hadJournal) {
        // A second name for the journal: its own name never goes missing.
        const QString kept = keptName(target, BackupClock::now());
        if (::link(targetNative.constData(), QFile::encodeName(kept).constData()) != 0) {
            result.error = SystemError::fromErrno(errno);
            ::unlink(stagedNative.constData());
            return result;
        }
        result.keptAs = kept;
    }
    if (::rename(stagedNative.constData(), targetNative.constData()) != 0) {
        result.error = SystemError::fromErrno(errno);
        if (!result.keptAs.isEmpty())
            ::unlink(QFile::encodeName(result.keptAs).constData());
        result.keptAs.clear();
        ::unlink(stagedNative.constData());
        return result;
    }
    // An empty side file of the former journal would do no harm, but goes with it.
    ::unlink(QFile::encodeName(target + QStringLiteral("-journal")).constData());
    JournalBackup::syncFolder(folder);
    return result;
}

} // namespace renkalo
