/*
 * Manages a journal's `backups` folder with POSIX calls and reads backups with SQLite. Backups are
 * known only by the name fileName builds, so list's pattern and timeFormat must stay in step with
 * it. A backup's moment is its file's modification time in nanoseconds, compared with the
 * journal's own to tell whether it changed. Rotation deletes what BackupRotation does not keep.
 * Locked hidden temporaries mark copies still being written, and only unlocked ones are cleaned
 * up.
 */
#include "BackupFolder.h"

#include "BackupRotation.h"
#include "JournalBackup.h"
#include "SystemError.h"

#include <QAtomicInt>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <sqlite3.h>

#include <cerrno>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace renkalo {

namespace {

// Hyphens instead of colons keep the time usable in a file name; list parses names back with this
// same format.
const QString timeFormat = QStringLiteral("yyyy-MM-ddTHH-mm");

// Returns -1 when stat fails. Nanoseconds let a write within the same second as a copy still count
// as later: 10 s and 5 ns give 10000000005.
qint64 modifiedNs(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

} // namespace

QString BackupFolder::forJournal(const QString &journalPath)
{
    return QFileInfo(journalPath).absoluteDir().filePath(QStringLiteral("backups"));
}

QString BackupFolder::prepare(const QString &folder)
{
    const QByteArray native = QFile::encodeName(folder);
    // EEXIST is not an error here: whatever already has the name is checked below.
    if (::mkdir(native.constData(), S_IRWXU) != 0 && errno != EEXIST)
        return SystemError::fromErrno(errno);
    // Opened without following a link: the folder checked is the folder used.
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // With O_NOFOLLOW a link fails with ELOOP or ENOTDIR; lstat tells a link apart, so the reason
    // can name its target.
    if (fd < 0) {
        struct stat link {};
        if ((errno == ELOOP || errno == ENOTDIR) && ::lstat(native.constData(), &link) == 0 &&
            S_ISLNK(link.st_mode))
            return QStringLiteral("это символическая ссылка на «%1», а не папка; резервные копии журнала "
                                  "пишутся только в настоящую папку рядом с ним")
                .arg(QFileInfo(folder).symLinkTarget());
        if (errno == ENOTDIR)
            return QStringLiteral("это файл, а не папка");
        return SystemError::fromErrno(errno);
    }
    struct stat st {};
    QString problem;
    // Owner and mode are checked on the open descriptor, so the entry checked is the entry
    // changed.
    if (::fstat(fd, &st) != 0) {
        problem = SystemError::fromErrno(errno);
    } else if (st.st_uid != ::geteuid()) {
        const struct passwd *owner = ::getpwuid(st.st_uid);
        problem =
            QStringLiteral("папка принадлежит другому пользователю (%1); её файлы могут читать и менять "
                           "не только вы")
                .arg(owner ? QString::fromLocal8Bit(owner->pw_name) : QString::number(st.st_uid));
    } else if ((st.st_mode & 07777) != S_IRWXU && ::fchmod(fd, S_IRWXU) != 0) {
        // The backups hold patients' names: nobody else lists or replaces them.
        problem = SystemError::fromErrno(errno);
    }
    ::close(fd);
    // Empty when the folder is the user's own and owner-only. The descriptor is closed on every
    // path after a successful open.
    return problem;
}

QString BackupFolder::baseName(const QString &journalPath)
{
    return QFileInfo(journalPath).completeBaseName();
}

QString BackupFolder::fileName(const QString &base, const QDateTime &time, int sequence)
{
    // Sequence 1 gets no suffix; base `Renkalo` with sequence 3 gives `Renkalo-<time>-3.mdb`.
    const QString suffix = sequence > 1 ? QStringLiteral("-%1").arg(sequence) : QString();
    return base + u'-' + time.toString(timeFormat) + suffix + QStringLiteral(".mdb");
}

QList<BackupEntry> BackupFolder::list(const QString &folder, const QString &base)
{
    // The escaped base matches literally even with dots in it; group 1 is the minute and group 2
    // the optional sequence.
    const QRegularExpression pattern(u'^' + QRegularExpression::escape(base) +
                                     QStringLiteral(R"(-(\d{4}-\d\d-\d\dT\d\d-\d\d)(?:-(\d+))?\.mdb$)"));
    QList<BackupEntry> result;
    const QDir dir(folder);
    for (const QFileInfo &file : dir.entryInfoList(QDir::Files)) {
        const QRegularExpressionMatch match = pattern.match(file.fileName());
        if (!match.hasMatch())
            continue;
        BackupEntry entry;
        entry.path = file.absoluteFilePath();
        entry.time = QDateTime::fromString(match.captured(1), timeFormat);
        // A name of the right shape but an impossible time, such as month 13, is skipped.
        if (!entry.time.isValid())
            continue;
        // No suffix means sequence 1, as in fileName.
        entry.sequence = match.captured(2).isEmpty() ? 1 : match.captured(2).toInt();
        entry.size = file.size();
        entry.takenNs = modifiedNs(entry.path);
        result << entry;
    }
    // Ordered by time, then by sequence, so a minute's `-2` copy follows its first.
    std::sort(result.begin(), result.end(), [](const BackupEntry &a, const BackupEntry &b) {
        return a.time < b.time || (a.time == b.time && a.sequence < b.sequence);
    });
    return result;
}

bool BackupFolder::changedSince(const QString &journalPath, const QList<BackupEntry> &backups)
{
    // Stays -1 without backups, so a journal whose time can be read counts as changed.
    qint64 newest = -1;
    for (const BackupEntry &backup : backups)
        newest = std::max(newest, backup.takenNs);
    return modifiedNs(journalPath) > newest;
}

QStringList BackupFolder::rotate(const QString &folder, const QString &base, const QDateTime &now)
{
    const QList<BackupEntry> backups = list(folder, base);
    QList<QDateTime> times;
    for (const BackupEntry &backup : backups)
        times << backup.time;
    // keep[i] is read for every backup, so kept must return one flag per time in the same order.
    const QList<bool> keep = BackupRotation::kept(times, now);
    QStringList removed;
    for (qsizetype i = 0; i < backups.size(); ++i) {
        // A backup whose unlink fails stays and is left out of the returned list.
        if (!keep[i] && ::unlink(QFile::encodeName(backups[i].path).constData()) == 0)
            removed << backups[i].path;
    }
    return removed;
}

QString BackupFolder::temporaryName(const QString &folder, const QString &base)
{
    // The process id and a counter shared by all threads keep names apart within the process and
    // from other processes.
    static QAtomicInt counter;
    return QDir(folder).filePath(
        QStringLiteral(".%1-backup-%2-%3.tmp").arg(base).arg(::getpid()).arg(counter.fetchAndAddRelaxed(1)));
}

int BackupFolder::removeStaleTemporaries(const QString &folder)
{
    // Matches temporaryName's shape for any base.
    static const QRegularExpression pattern(QStringLiteral(R"(^\..+-backup-\d+-\d+\.tmp$)"));
    int removed = 0;
    const QDir dir(folder);
    // Hidden is needed because temporaries begin with a dot.
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!pattern.match(name).hasMatch())
            continue;
        const QByteArray path = QFile::encodeName(dir.filePath(name));
        // A symbolic link with a temporary's name fails to open and is skipped.
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            continue;
        // Its writer holds the lock until the file has its final name: a free lock
        // means the writer is gone.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::unlink(path.constData()) == 0)
            ++removed;
        ::close(fd);
    }
    return removed;
}

BackupFolder::Description BackupFolder::describe(const QString &path)
{
    Description result;
    sqlite3 *db = nullptr;
    // The path is percent-encoded except for slashes, so characters such as `?` or `#` do not end
    // the path in the URI.
    const QByteArray uri = "file:" + QUrl::toPercentEncoding(path, "/") + "?mode=ro";
    if (sqlite3_open_v2(uri.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) != SQLITE_OK) {
        // A handle may come back even when the open fails; its message is the reason, and it is
        // closed either way.
        result.check = QString::fromUtf8(db ? sqlite3_errmsg(db) : "out of memory");
        sqlite3_close_v2(db);
        return result;
    }
    QStringList tables;
    sqlite3_stmt *stmt = nullptr;
    // Only user tables are listed, in schema order; ESCAPE makes the underscore literal, so only
    // names starting with `sqlite_` are excluded.
    if (sqlite3_prepare_v2(
            db,
            "SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' "
            "ESCAPE '\\' ORDER BY rowid",
            -1, &stmt, nullptr) == SQLITE_OK) {
        while (sqlite3_step(stmt) == SQLITE_ROW)
            tables << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
    }
    sqlite3_finalize(stmt);
    for (const QString &table : std::as_const(tables)) {
        // Double quotes in a table's name are doubled, so the name stays one quoted identifier.
        const QByteArray sql = "SELECT count(*) FROM \"" + table.toUtf8().replace('"', "\"\"") + '"';
        // Stays -1 when the count cannot be prepared or stepped.
        qint64 rows = -1;
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW)
            rows = sqlite3_column_int64(stmt, 0);
        sqlite3_finalize(stmt);
        result.rows.append({table, rows});
    }
    sqlite3_close_v2(db);
    result.check = JournalBackup::check(path);
    // An empty check result means no problem was found, reported as "ok".
    if (result.check.isEmpty())
        result.check = QStringLiteral("ok");
    return result;
}

} // namespace renkalo
