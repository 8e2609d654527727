#pragma once

#include <QStringList>
#include <QTextStream>

namespace renkalo {

// The journal file tool's commands for the urine output per kilogram: a patient's
// hourly entries with their rates and KDIGO urine-output stages as CSV, and the
// weight column added to an older journal. Each returns the process's exit code
// (JournalFileTool's codes).
class JournalKdigoTool {
public:
    // renkalo-db kdigo PATH --patient ID [--weight KG]: the CSV on `out`, the
    // journal opened for reading only.
    static int kdigo(const QStringList &arguments, QTextStream &out, QTextStream &err);
    // renkalo-db upgrade PATH: adds the weight column `VES` to `fio`; a journal
    // that has it is left as it is.
    static int upgrade(const QString &path, QTextStream &out, QTextStream &err);
};

} // namespace renkalo
