#pragma once

#include <QStringList>
#include <QTextStream>

namespace renkalo {

// renkalo-db audit URI --patient ID: who entered, changed and deleted which of a
// patient's rows, from the audit a server journal keeps (renkalo_audit), as CSV.
// A journal file keeps no audit: that is a wrong command line (exit 2).
class JournalAuditTool {
public:
    static int audit(const QStringList &arguments, QTextStream &out, QTextStream &err);
    // The server's JSON text (jsonb writes ", " and ": ") without the blanks
    // between its tokens; the strings' own text untouched.
    static QByteArray compactJson(const char *text, int size);
};

} // namespace renkalo
