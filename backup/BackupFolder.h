#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

namespace renkalo {

// One backup of a journal, as its file name tells.
struct BackupEntry {
    QString path;
    QDateTime time;   // local time, to the minute
    int sequence = 1; // 2, 3 ... when the minute's name was taken
    qint64 size = 0;
    qint64 takenNs = 0; // the moment of the copy: the file's modification time
};

// The folder of a journal's backups, `backups/` beside it, and the names in it:
// `Renkalo-2026-12-12T08-30.mdb` (then `-2`, `-3` ... within one minute) for the
// journal `Renkalo.mdb`, and hidden temporaries that carry the writing process's
// id and are locked while it writes.
class BackupFolder {
public:
    static QString forJournal(const QString &journalPath);
    // Makes the journal's backups folder, owner-only, when missing. One that exists
    // is used when it is a folder of the user's own, made owner-only then; a
    // symbolic link, or a folder of another user, is refused: the reason (Russian),
    // empty when the folder is ready.
    static QString prepare(const QString &folder);
    // The journal's name without its last suffix: "Renkalo" for Renkalo.mdb.
    static QString baseName(const QString &journalPath);
    static QString fileName(const QString &base, const QDateTime &time, int sequence = 1);

    // The journal's backups in `folder`, oldest first; other files are not ours.
    static QList<BackupEntry> list(const QString &folder, const QString &base);
    // Whether the journal was written after the newest of `backups` was taken
    // (true without backups).
    static bool changedSince(const QString &journalPath, const QList<BackupEntry> &backups);

    // Removes the backups the rotation lets go; returns their paths.
    static QStringList rotate(const QString &folder, const QString &base, const QDateTime &now);

    // The name a writer of this process gives its temporary in `folder`.
    static QString temporaryName(const QString &folder, const QString &base);
    // Removes the temporaries in `folder` whose writer is gone (killed, or its
    // machine stopped): their lock is free. Returns how many.
    static int removeStaleTemporaries(const QString &folder);

    // What a backup holds: the rows of each table, and SQLite's quick check ("ok",
    // or the first problem, or why the file cannot be read).
    struct Description {
        QList<std::pair<QString, qint64>> rows;
        QString check;
    };
    static Description describe(const QString &path);
};

} // namespace renkalo
