#pragma once

#include <QString>
#include <QTextStream>

namespace renkalo {

// renkalo-db's check and index for a journal on a PostgreSQL server, named by a
// URI or a libpq key=value string. Exit codes as JournalFileTool's.
class JournalServerTool {
public:
    // Whether the program can use the server's journal: the tables and columns it
    // expects, every value readable (each unreadable one listed); the links'
    // indexes, the change triggers and the audit warned of when missing, and the
    // days and hours that belong to no patient or day counted. Reads only, in one
    // snapshot.
    static int check(const QString &name, QTextStream &out, QTextStream &err);
    // Adds the links' indexes a journal made by another tool lacks.
    static int index(const QString &name, QTextStream &out, QTextStream &err);
};

} // namespace renkalo
