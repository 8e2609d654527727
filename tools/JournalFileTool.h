#pragma once

#include <QString>
#include <QTextStream>

namespace renkalo {

// The journal file tool's two commands. Each writes its verdict to `out` (errors
// to `err`) and returns the process's exit code.
class JournalFileTool {
public:
    // Locked: another program held the file locked for longer than the program's
    // busy timeout; the file may be fine, and the command worth running again.
    enum ExitCode { Ok = 0, Failed = 1, Usage = 2, Locked = 3 };

    // A new empty journal with the three tables. Never overwrites anything: the
    // file and SQLite's side files must not exist. The file is readable and
    // writable by its owner only, as it holds patients' names.
    static int create(const QString &path, QTextStream &out, QTextStream &err);
    // The same on a server: the tables, triggers and audit in an empty database.
    static int createOnServer(const QString &name, QTextStream &out, QTextStream &err);
    // Whether the program can use the file: the tables and columns it expects,
    // every value readable (each unreadable one listed), and SQLite's integrity
    // check. A transaction a crashed writer left is rolled back first, as the
    // program would; tables that may reuse deleted keys, and days and hours that
    // belong to no patient or day (never shown, never exported), are warned of.
    static int check(const QString &path, QTextStream &out, QTextStream &err);
    // Adds to a journal made by another tool the indexes on the days' and hours'
    // links, without which every move to another patient or day reads a whole
    // table; a journal that has them is left as it is.
    static int index(const QString &path, QTextStream &out, QTextStream &err);
    static int run(const QStringList &arguments, QTextStream &out, QTextStream &err);
    // The commands and exit statuses, for --help and a wrong command line.
    static QString usage();
};

} // namespace renkalo
