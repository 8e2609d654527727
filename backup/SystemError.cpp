/*
 * Turns failure codes into short Russian reasons for the user. fromErrno maps common system error
 * numbers to fixed phrases and falls back to the C library's own text. fromSqlite reduces an
 * SQLite result code to its primary code, reuses fromErrno's phrases where a system cause matches,
 * and appends the engine's text.
 */
#include "SystemError.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstring>

namespace renkalo {

QString SystemError::fromErrno(int error)
{
    // Only these numbers get fixed phrases, and EACCES and EPERM share one; any other number reads
    // as strerror gives it.
    switch (error) {
    case ENOSPC:
        return QStringLiteral("на диске нет места");
    case EDQUOT:
        return QStringLiteral("исчерпана дисковая квота");
    case EACCES:
    case EPERM:
        return QStringLiteral("нет прав на запись");
    case EROFS:
        return QStringLiteral("диск доступен только для чтения");
    case ENOENT:
        return QStringLiteral("файл или папка не найдены");
    case EIO:
        return QStringLiteral("ошибка ввода-вывода");
    default:
        return QString::fromLocal8Bit(std::strerror(error));
    }
}

QString SystemError::fromSqlite(int code, const QString &engineText)
{
    QString reason;
    // Extended result codes keep the primary code in their low byte, so SQLITE_IOERR_WRITE still
    // lands on SQLITE_IOERR here.
    switch (code & 0xff) {
    case SQLITE_FULL:
        reason = fromErrno(ENOSPC);
        break;
    case SQLITE_IOERR:
        reason = fromErrno(EIO);
        break;
    case SQLITE_PERM:
    case SQLITE_READONLY:
        reason = fromErrno(EACCES);
        break;
    case SQLITE_CANTOPEN:
        reason = QStringLiteral("файл не открывается");
        break;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        reason = QStringLiteral("журнал занят другой программой");
        break;
    case SQLITE_NOTADB:
        reason = QStringLiteral("файл не является журналом");
        break;
    case SQLITE_CORRUPT:
        reason = QStringLiteral("файл повреждён");
        break;
    default:
        reason = QStringLiteral("ошибка SQLite");
        break;
    }
    // An empty engine text leaves the bare reason, with no empty brackets.
    return engineText.isEmpty() ? reason : reason + QStringLiteral(" (") + engineText + u')';
}

} // namespace renkalo
