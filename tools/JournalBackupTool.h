#pragma once

#include <QStringList>
#include <QTextStream>

namespace renkalo {

// renkalo-db's backup commands: a backup now, the list of a journal's backups, and
// the restore of one. Each returns the process's exit code (JournalFileTool's).
class JournalBackupTool {
public:
    static bool handles(const QStringList &arguments);
    static int run(const QStringList &arguments, QTextStream &out, QTextStream &err);

    // renkalo-db backup PATH [DEST]: DEST an existing folder or a new file, by
    // default the journal's backups folder (which the rotation then tidies).
    static int backup(const QString &path, const QString &destination, QTextStream &out, QTextStream &err);
    // renkalo-db backups PATH: time, rows per table, size and check of each.
    static int list(const QString &path, QTextStream &out, QTextStream &err);
    // renkalo-db restore BACKUP PATH.
    static int restore(const QString &backup, const QString &path, QTextStream &out, QTextStream &err);
};

} // namespace renkalo
