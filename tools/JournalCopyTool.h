#pragma once

#include <QString>
#include <QTextStream>

namespace renkalo {

// renkalo-db copy SRC DST: a whole journal from a file or a server into a new file
// or an empty server database, every key kept, in one transaction on the target.
// Each returns the process's exit code (JournalFileTool's).
class JournalCopyTool {
public:
    // A file target must not exist (nor its side files); it is written under a
    // temporary name beside it and named only when complete. A server target is a
    // database without the journal's tables, or with them all empty. A value of the
    // source the program cannot read refuses the copy, naming it.
    static int copy(const QString &source, const QString &target, QTextStream &out, QTextStream &err);
    // renkalo-db backup URI DEST.mdb: the copy of a server journal into a new file,
    // which passes SQLite's quick check before it takes its name.
    static int backupServer(const QString &source, const QString &destination, QTextStream &out,
                            QTextStream &err);
};

} // namespace renkalo
