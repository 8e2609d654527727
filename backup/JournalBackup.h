#pragma once

#include <QString>

#include <atomic>

namespace renkalo {

// Shared between a backup and whoever waits for it on another thread.
struct BackupProgress {
    std::atomic<int> permille{0};
    // Set to stop the copy at its next step; the temporary is removed.
    std::atomic<bool> cancel{false};
    // Pages copied per step of SQLite's online backup: large, so that the copy
    // costs no more than one pass, yet small enough to notice a cancel soon.
    int pagesPerStep = 4096;
};

// A consistent copy of a journal through SQLite's online backup API, never a copy
// of the live file: the copy reads one moment of the journal (a read transaction
// held through every step, so that other programs' writes wait and never half
// show), is written readable by its owner only under a temporary name beside its
// destination, passes SQLite's quick check, is synced, and only then takes its
// name. The journal itself is only read.
class JournalBackup {
public:
    struct Result {
        QString path;  // the backup, once made
        QString error; // why not, for the user
        bool ok() const { return error.isEmpty(); }
    };

    // Into the file `destination`, which must not exist.
    static Result copy(const QString &journal, const QString &destination,
                       BackupProgress *progress = nullptr);
    // Into `folder` (made, owner-only, when missing) under the name of the present
    // local time (BackupClock); then, unless `rotate` is false, the rotation
    // removes the backups it lets go. The journal's own backups folder is used only
    // as BackupFolder::prepare allows.
    static Result intoFolder(const QString &journal, const QString &folder,
                             BackupProgress *progress = nullptr, bool rotate = true);

    // SQLite's quick check of a database file: empty when it passes, else the
    // first problem found or why the file cannot be read.
    static QString check(const QString &path);
    // Syncs a folder, so that a name made or changed in it survives a crash.
    static bool syncFolder(const QString &folder);
};

} // namespace renkalo
