#include "JournalBackup.h"

#include "BackupClock.h"
#include "BackupFolder.h"
#include "NoReplaceRename.h"
#include "SystemError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <time.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace renkalo {

namespace {

QByteArray uriOf(const QString &path, const char *mode)
{
    return "file:" + QUrl::toPercentEncoding(QFileInfo(path).absoluteFilePath(), "/") + "?mode=" + mode;
}

QString engineError(sqlite3 *db, int code)
{
    return SystemError::fromSqlite(code, QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(code)));
}

// The temporary file a backup is written to: created owner-only, locked while this
// process writes it (so that a later start can tell a killed writer's leftover
// from a live one's), removed unless it was given its final name.
class Temporary {
public:
    explicit Temporary(const QString &folder, const QString &base)
        : m_path(BackupFolder::temporaryName(folder, base)), m_native(QFile::encodeName(m_path))
    {
        m_fd = ::open(m_native.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
        if (m_fd < 0) {
            m_error = errno;
            return;
        }
        ::flock(m_fd, LOCK_EX);
        ::fchmod(m_fd, S_IRUSR | S_IWUSR);
    }
    ~Temporary()
    {
        if (m_fd < 0)
            return;
        if (!m_named)
            ::unlink(m_native.constData());
        ::close(m_fd);
    }
    Temporary(const Temporary &) = delete;
    Temporary &operator=(const Temporary &) = delete;

    bool created() const { return m_fd >= 0; }
    int error() const { return m_error; }
    int fd() const { return m_fd; }
    const QString &path() const { return m_path; }
    const QByteArray &native() const { return m_native; }
    void named() { m_named = true; }

private:
    QString m_path;
    QByteArray m_native;
    int m_fd = -1;
    int m_error = 0;
    bool m_named = false;
};

class Connection {
public:
    ~Connection() { sqlite3_close_v2(db); }
    sqlite3 *db = nullptr;
};

// SQLite's busy handler of the journal's connection: waits in short steps up to the
// program's busy timeout, and gives up at once when the backup is cancelled.
int waitForLock(void *context, int attempt)
{
    constexpr int stepMs = 10;
    constexpr int timeoutMs = 5000;
    const auto *progress = static_cast<const BackupProgress *>(context);
    if (attempt * stepMs >= timeoutMs || (progress && progress->cancel))
        return 0;
    sqlite3_sleep(stepMs);
    return 1;
}

// Copies the journal into the temporary; returns the error for the user, empty on
// success. `takenAt` is the moment whose rows the copy holds.
QString copyInto(const QString &journal, const Temporary &temporary, BackupProgress *progress,
                 timespec &takenAt)
{
    // Read-write without creating: a transaction a crashed writer left unfinished
    // is rolled back first, as the program's next start would; a file the user
    // may not write is read as it stands.
    Connection source;
    int rc = sqlite3_open_v2(uriOf(journal, "rw").constData(), &source.db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc == SQLITE_CANTOPEN && QFileInfo::exists(journal))
        rc = sqlite3_open_v2(uriOf(journal, "ro").constData(), &source.db,
                             SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        if (!QFileInfo::exists(journal))
            return QStringLiteral("файл журнала «%1» не найден").arg(journal);
        return engineError(source.db, rc);
    }
    sqlite3_extended_result_codes(source.db, 1);
    // Another program's save in progress: wait for it as the program waits, but
    // no longer than someone waiting for the backup lets it.
    sqlite3_busy_handler(source.db, &waitForLock, progress);
    // One read transaction through every step: the copy shows one moment, and a
    // writer waits for it instead of making it start over.
    rc = sqlite3_exec(source.db, "BEGIN; SELECT count(*) FROM sqlite_schema;", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        return engineError(source.db, rc);
    // The file system's own clock, which stamps the journal's writes: a write
    // after this moment leaves the journal newer than the copy.
    clock_gettime(CLOCK_REALTIME_COARSE, &takenAt);

    Connection target;
    rc = sqlite3_open_v2(temporary.native().constData(), &target.db,
                         SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK)
        return engineError(target.db, rc);
    sqlite3_extended_result_codes(target.db, 1);
    // No side file beside the temporary: a half-written copy is thrown away, never
    // rolled back.
    rc = sqlite3_exec(target.db, "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF;", nullptr, nullptr,
                      nullptr);
    if (rc != SQLITE_OK)
        return engineError(target.db, rc);

    sqlite3_backup *backup = sqlite3_backup_init(target.db, "main", source.db, "main");
    if (!backup)
        return engineError(target.db, sqlite3_errcode(target.db));
    const int pagesPerStep = progress ? progress->pagesPerStep : 4096;
    do {
        rc = sqlite3_backup_step(backup, pagesPerStep);
        if (progress) {
            const int total = sqlite3_backup_pagecount(backup);
            if (total > 0)
                progress->permille =
                    static_cast<int>(1000LL * (total - sqlite3_backup_remaining(backup)) / total);
            if (rc == SQLITE_OK && progress->cancel)
                break;
        }
    } while (rc == SQLITE_OK);
    sqlite3_backup_finish(backup);
    if (rc == SQLITE_OK)
        return QStringLiteral("копирование прервано");
    if (rc != SQLITE_DONE)
        return engineError(target.db, rc);
    // The error of the last write, which finish reports on the target.
    rc = sqlite3_errcode(target.db);
    if (rc != SQLITE_OK && rc != SQLITE_DONE)
        return engineError(target.db, rc);
    sqlite3_exec(source.db, "COMMIT", nullptr, nullptr, nullptr);
    return {};
}

// Writes, checks and syncs the copy, then names it with the first free name that
// `nameFor` gives (1, 2, ...).
JournalBackup::Result write(const QString &journal, const QString &folder,
                            const std::function<QString(int)> &nameFor, BackupProgress *progress)
{
    JournalBackup::Result result;
    Temporary temporary(folder, BackupFolder::baseName(nameFor(1)));
    if (!temporary.created()) {
        result.error = SystemError::fromErrno(temporary.error());
        return result;
    }
    timespec takenAt{};
    result.error = copyInto(journal, temporary, progress, takenAt);
    if (!result.error.isEmpty())
        return result;
    const timespec times[2] = {takenAt, takenAt};
    ::futimens(temporary.fd(), times);
    if (::fsync(temporary.fd()) != 0) {
        result.error = SystemError::fromErrno(errno);
        return result;
    }
    const QString problem = JournalBackup::check(temporary.path());
    if (!problem.isEmpty()) {
        result.error = QStringLiteral("копия не прошла проверку: %1").arg(problem);
        return result;
    }
    for (int n = 1;; ++n) {
        const QString name = nameFor(n);
        if (renameNoReplace(temporary.native(), QFile::encodeName(name))) {
            temporary.named();
            result.path = name;
            break;
        }
        if (errno != EEXIST || n > 1000) {
            result.error = SystemError::fromErrno(errno);
            return result;
        }
        if (!nameFor(n + 1).compare(name)) {
            result.error = QStringLiteral("файл «%1» уже есть").arg(name);
            return result;
        }
    }
    if (!JournalBackup::syncFolder(folder))
        result.error = SystemError::fromErrno(errno);
    return result;
}

} // namespace

JournalBackup::Result JournalBackup::copy(const QString &journal, const QString &destination,
                                          BackupProgress *progress)
{
    const QString target = QFileInfo(destination).absoluteFilePath();
    return write(
        journal, QFileInfo(target).absolutePath(), [&](int) { return target; }, progress);
}

JournalBackup::Result JournalBackup::intoFolder(const QString &journal, const QString &folder,
                                                BackupProgress *progress, bool rotate)
{
    const QString where = QFileInfo(folder).absoluteFilePath();
    const QByteArray native = QFile::encodeName(where);
    if (where == QFileInfo(BackupFolder::forJournal(journal)).absoluteFilePath()) {
        if (const QString problem = BackupFolder::prepare(where); !problem.isEmpty())
            return {QString(), problem};
    } else if (::mkdir(native.constData(), S_IRWXU) == 0) {
        // A folder the user names is used as it stands; one made here is the user's.
        ::chmod(native.constData(), S_IRWXU);
    } else if (errno != EEXIST) {
        return {QString(), SystemError::fromErrno(errno)};
    }
    BackupFolder::removeStaleTemporaries(where);
    const QDateTime now = BackupClock::now();
    const QString base = BackupFolder::baseName(journal);
    Result result = write(
        journal, where, [&](int n) { return QDir(where).filePath(BackupFolder::fileName(base, now, n)); },
        progress);
    // Older backups go only once a newer one is checked and in place.
    if (result.ok() && rotate)
        BackupFolder::rotate(where, base, now);
    return result;
}

QString JournalBackup::check(const QString &path)
{
    Connection file;
    int rc = sqlite3_open_v2(uriOf(path, "ro").constData(), &file.db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI,
                             nullptr);
    if (rc != SQLITE_OK)
        return engineError(file.db, rc);
    sqlite3_stmt *stmt = nullptr;
    rc = sqlite3_prepare_v2(file.db, "PRAGMA quick_check(1)", -1, &stmt, nullptr);
    QString problem;
    if (rc == SQLITE_OK)
        rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) {
        const QString verdict =
            QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
        if (verdict != u"ok")
            problem = verdict;
    } else {
        problem = engineError(file.db, rc);
    }
    sqlite3_finalize(stmt);
    return problem;
}

bool JournalBackup::syncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

} // namespace renkalo
