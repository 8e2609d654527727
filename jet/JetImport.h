#pragma once

#include <QString>
#include <QStringList>
#include <QTextStream>

namespace renkalo {

// `renkalo-db import OLD.mdb NEW`: a new journal holding every row of a journal
// kept in the older Jet 4 (Access) format, each ID kept so that the links stay.
// The Jet file is read in a child process under a time limit; the new file is
// written under a temporary name beside NEW, in one transaction, and takes the
// name NEW only when complete. OLD is only read; NEW is never overwritten.
class JetImport {
public:
    struct Options {
        // Import even when a table yields another number of rows than it stores.
        bool force = false;
        // The reading's time limit: at most a day.
        static constexpr int MaxTimeLimitSeconds = 86400;
        int timeLimitSeconds = 120;
    };

    // The arguments after "import"; returns the exit code (0, 1, or 2 for a wrong
    // command line).
    static int run(const QStringList &arguments, QTextStream &out, QTextStream &err);
    static int import(const QString &jetPath, const QString &journalPath, const Options &options,
                      QTextStream &out, QTextStream &err);

    // In the child: reads the Jet file and fills the empty journal file `path`;
    // returns the report's lines. Raises renkalo::Error for a refused file.
    static QStringList convert(const QString &jetPath, const QString &path, bool force);
};

} // namespace renkalo
