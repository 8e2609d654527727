/*
 * Runs renkalo-db's backup, backups and restore commands on journal files and turns each outcome
 * into printed lines and an exit code from JournalFileTool. run checks the command word and the
 * argument count, then calls backup, list or restore. run reads arguments[1] without checking the
 * size, so it expects arguments that handles accepted. backup passes server names to
 * JournalCopyTool. For files, backup refuses a destination that exists or has side files, then
 * writes under a shared journal lock. list and restore report what BackupFolder and JournalRestore
 * return.
 */
#include "JournalBackupTool.h"

#include "BackupFolder.h"
#include "ExportFile.h"
#include "JournalBackup.h"
#include "JournalCopyTool.h"
#include "JournalFileTool.h"
#include "JournalLock.h"
#include "JournalRestore.h"
#include "PgDatabase.h"

#include <QFileInfo>
#include <QLocale>

#include <algorithm>

namespace renkalo {

namespace {

// Uses the C locale, so the text does not depend on the user's locale, and IEC units with one
// decimal: 1536 bytes print as "1.5 KiB".
QString sizeText(qint64 bytes)
{
    return QLocale::c().formattedDataSize(bytes, 1, QLocale::DataSizeIecFormat);
}

} // namespace

bool JournalBackupTool::handles(const QStringList &arguments)
{
    // Index 1 holds the command word; with fewer than two arguments there is none, and nothing is
    // handled.
    return arguments.size() >= 2 &&
           (arguments[1] == u"backup" || arguments[1] == u"backups" || arguments[1] == u"restore");
}

int JournalBackupTool::run(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    const QString &command = arguments[1];
    // The backups beside a file and their restore have no counterpart on a server,
    // which its administrator backs up with the server's own tools.
    if ((command == u"backups" || command == u"restore") &&
        std::any_of(arguments.cbegin() + 2, arguments.cend(), &PgDatabase::isServerName)) {
        err << "renkalo-db: " << command << " works on a journal file; a journal on a server is backed up into a "
            << "file with renkalo-db backup URI DEST.mdb, and the server itself with pg_dump\n";
        return JournalFileTool::Usage;
    }
    // arguments.value(3) is an empty string when DEST is absent, which backup reads as "the
    // default backups folder".
    if (command == u"backup" && (arguments.size() == 3 || arguments.size() == 4))
        return backup(arguments[2], arguments.value(3), out, err);
    if (command == u"backups" && arguments.size() == 3)
        return list(arguments[2], out, err);
    if (command == u"restore" && arguments.size() == 4)
        return restore(arguments[2], arguments[3], out, err);
    // Any other command or argument count ends here with the usage text and the Usage code.
    err << "usage: renkalo-db backup PATH [DEST]    a backup now (DEST a folder or a new file; by default\n"
           "                                       the backups folder beside the journal)\n"
           "       renkalo-db backup URI DEST.mdb   a server journal into a new, checked journal file\n"
           "       renkalo-db backups PATH          the journal's backups: time, rows, size, check\n"
           "       renkalo-db restore BACKUP PATH   put a checked backup in the journal's place\n";
    return JournalFileTool::Usage;
}

int JournalBackupTool::backup(const QString &path, const QString &destination, QTextStream &out,
                              QTextStream &err)
{
    // A server journal's rows go into a new file journal at DEST.
    if (PgDatabase::isServerName(path))
        return JournalCopyTool::backupServer(path, destination, out, err);
    // Reached only for file paths. A missing journal is a failure rather than a usage error.
    if (!QFileInfo(path).isFile()) {
        err << "renkalo-db: файл журнала «" << path << "» не найден\n";
        return JournalFileTool::Failed;
    }
    const QFileInfo target(destination);
    // An existing folder skips these checks. A new file name must pass newFileRefusal and must
    // have no file or side file of its name.
    if (!destination.isEmpty() && !target.isDir()) {
        if (const QString why = ExportFile::newFileRefusal(destination, path, true); !why.isEmpty()) {
            err << "renkalo-db: " << why << "; ничего не записано\n";
            return JournalFileTool::Failed;
        }
        // A side file left beside the new name would be applied to the backup.
        for (const char *suffix : {"", "-journal", "-wal", "-shm"}) {
            const QString name = destination + QLatin1String(suffix);
            // isSymLink also catches a dangling link, which exists() reports as absent.
            if (QFileInfo::exists(name) || QFileInfo(name).isSymLink()) {
                err << "renkalo-db: «" << name << "» уже существует; ничего не записано\n";
                return JournalFileTool::Failed;
            }
        }
    }
    // Held as a program holds it: no restore replaces the journal midway.
    const JournalLock lock = JournalLock::shared(path);
    // The lock above lives until the function returns, so it covers the write and the error
    // report.
    JournalBackup::Result result;
    if (destination.isEmpty()) {
        result = JournalBackup::intoFolder(path, BackupFolder::forJournal(path));
    } else if (target.isDir()) {
        result = JournalBackup::intoFolder(path, destination, nullptr, false);
    } else {
        // Clears temporaries left in the new file's folder before this write adds its own.
        BackupFolder::removeStaleTemporaries(target.absolutePath());
        result = JournalBackup::copy(path, destination);
    }
    if (!result.ok()) {
        // Names the folder by the same three cases as the write: the default folder, the given
        // folder, or the new file's parent.
        const QString folder = destination.isEmpty() ? BackupFolder::forJournal(path)
                               : target.isDir()      ? target.absoluteFilePath()
                                                     : target.absolutePath();
        err << "renkalo-db: не удалось сделать резервную копию журнала в папке «" << folder
            << "»: " << result.error << "\n";
        return JournalFileTool::Failed;
    }
    // The size is read from disk after the write, from the path the backup reports.
    out << "Backup written and checked: " << result.path << " (" << sizeText(QFileInfo(result.path).size())
        << ")\n";
    return JournalFileTool::Ok;
}

int JournalBackupTool::list(const QString &path, QTextStream &out, QTextStream &err)
{
    // The folder is derived from the path alone; the journal file itself need not exist for its
    // backups to be listed.
    const QString folder = BackupFolder::forJournal(path);
    if (!QFileInfo(folder).isDir()) {
        err << "renkalo-db: no backups of " << path << ": there is no folder " << folder << "\n";
        return JournalFileTool::Failed;
    }
    const QList<BackupEntry> backups = BackupFolder::list(folder, BackupFolder::baseName(path));
    out << "Backups of " << QFileInfo(path).absoluteFilePath() << " in " << folder << ": " << backups.size()
        << "\n";
    bool allPass = true;
    for (const BackupEntry &backup : backups) {
        const BackupFolder::Description description = BackupFolder::describe(backup.path);
        QStringList rows;
        for (const auto &[table, count] : description.rows)
            rows << table + u' ' + (count < 0 ? QStringLiteral("?") : QString::number(count));
        out << backup.time.toString(QStringLiteral("yyyy-MM-dd HH:mm")) << "  "
            << QFileInfo(backup.path).fileName() << "  " << rows.join(QStringLiteral(", ")) << "  "
            << sizeText(backup.size) << "  check: " << description.check << "\n";
        // Any check other than exactly "ok" makes the exit code Failed. An empty folder lists no
        // backups and returns Ok.
        allPass = allPass && description.check == u"ok";
    }
    return allPass ? JournalFileTool::Ok : JournalFileTool::Failed;
}

int JournalBackupTool::restore(const QString &backup, const QString &path, QTextStream &out, QTextStream &err)
{
    // Every check and the replacement itself happen inside JournalRestore. This function only
    // reports the result.
    const JournalRestore::Result result = JournalRestore::restore(backup, path);
    if (!result.ok()) {
        err << "renkalo-db: восстановление не выполнено: " << result.error << "\n";
        return JournalFileTool::Failed;
    }
    out << "Restored " << path << " from " << backup << " (checked)\n";
    // keptAs is empty when JournalRestore kept no former journal.
    if (!result.keptAs.isEmpty())
        out << "The former journal is kept as " << result.keptAs << "\n";
    return JournalFileTool::Ok;
}

} // namespace renkalo
