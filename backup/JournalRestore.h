#pragma once

#include <QDateTime>
#include <QString>

namespace renkalo {

// Puts a backup in a journal's place: the backup is checked first, the journal
// kept beside it as `Renkalo.before-restore-<time>.mdb`, and the checked copy takes
// the journal's name in one rename, so that the name never shows a half-written
// file. Refused while a program has the journal open (its lock, JournalLock).
class JournalRestore {
public:
    struct Result {
        QString keptAs;     // where the former journal is kept; empty when there was none
        QString error;      // why nothing was changed, for the user
        bool inUse = false; // refused because a program has the journal open
        bool ok() const { return error.isEmpty(); }
    };
    static Result restore(const QString &backup, const QString &journal);
    // The first free name of Renkalo.before-restore-<time>.mdb (-2, -3 ... after).
    static QString keptName(const QString &journal, const QDateTime &time);
};

} // namespace renkalo
