#pragma once

#include <QStringList>
#include <QTextStream>

namespace renkalo {

// The journal file tool's report commands: the journal, or one patient, as CSV
// (streamed, in bounded memory), and one patient's diuresis report as a PDF. The
// journal is opened for reading only; an existing output file is replaced only
// with --force. Each returns the process's exit code (JournalFileTool's codes).
class JournalReportTool {
public:
    // renkalo-db export PATH --csv OUT [--patient ID] [--force]
    static int exportCsv(const QStringList &arguments, QTextStream &out, QTextStream &err);
    // renkalo-db report PATH --patient ID --pdf OUT [--force]; needs a
    // QGuiApplication (the offscreen platform will do).
    static int report(const QStringList &arguments, QTextStream &out, QTextStream &err);
};

} // namespace renkalo
