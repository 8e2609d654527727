#include "JournalAuditTool.h"

#include "CsvWriter.h"
#include "Errors.h"
#include "JournalFileTool.h"
#include "JournalSchema.h"
#include "PatientOption.h"
#include "PgDatabase.h"

#include <QBuffer>

#include <optional>

namespace renkalo {

QByteArray JournalAuditTool::compactJson(const char *text, int size)
{
    QByteArray out;
    out.reserve(size);
    bool inString = false;
    for (int i = 0; i < size; ++i) {
        const char ch = text[i];
        if (inString) {
            out += ch;
            if (ch == '\\' && i + 1 < size)
                out += text[++i];
            else if (ch == '"')
                inString = false;
            continue;
        }
        if (ch == ' ' || ch == '\n' || ch == '\t' || ch == '\r')
            continue;
        inString = ch == '"';
        out += ch;
    }
    return out;
}

namespace {

// The journal's own name of a table the server keeps in lower case.
QByteArray tableName(const char *stored)
{
    for (const TableSpec *definition : {&JournalSchema::patients(), &JournalSchema::days(), &JournalSchema::hours()})
        if (qstricmp(definition->name, stored) == 0)
            return definition->name;
    return stored;
}

} // namespace

int JournalAuditTool::audit(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    QString journal;
    std::optional<qint32> patient;
    for (qsizetype i = 2; i < arguments.size(); ++i) {
        const QString &a = arguments[i];
        if (a == u"--patient" && i + 1 < arguments.size() && !patient) {
            if (!readPatientOption(arguments, i, patient, err))
                return JournalFileTool::Usage;
        } else if (!a.startsWith(u"--") && journal.isEmpty()) {
            journal = a;
        } else {
            err << "renkalo-db: unexpected argument '" << a << "'\n";
            return JournalFileTool::Usage;
        }
    }
    if (journal.isEmpty() || !patient) {
        err << "renkalo-db: audit needs URI and --patient ID\n";
        return JournalFileTool::Usage;
    }
    if (!PgDatabase::isServerName(journal)) {
        err << "renkalo-db: " << journal
            << " is a journal file: only a journal on a PostgreSQL server keeps an audit (renkalo-db audit "
               "postgresql://host/database --patient ID)\n";
        return JournalFileTool::Usage;
    }
    const QString shown = PgDatabase::displayName(journal);
    QByteArray csv;
    try {
        PgDatabase db = PgDatabase::connect(journal);
        // The time in UTC, said so, whatever the server's or the session's zone.
        const PgResult rows = db.query(
            "SELECT to_char(at AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"'), db_user, table_name, "
            "row_id, action, old_values, new_values FROM renkalo_audit WHERE patient = $1 ORDER BY id",
            {QByteArray::number(*patient)});
        QBuffer buffer(&csv);
        buffer.open(QIODevice::WriteOnly);
        CsvWriter writer(&buffer, ',');
        for (const char *title : {"time", "user", "table", "ID", "action", "old", "new"})
            writer.field(QByteArray(title));
        writer.endLine();
        for (int r = 0; r < rows.rows(); ++r) {
            writer.field(QByteArray(rows.text(r, 0), rows.length(r, 0)));
            writer.field(QByteArray(rows.text(r, 1), rows.length(r, 1)));
            writer.field(tableName(rows.text(r, 2)));
            if (rows.isNull(r, 3))
                writer.emptyField();
            else
                writer.number(QByteArray(rows.text(r, 3), rows.length(r, 3)).toLongLong());
            writer.field(QByteArray(rows.text(r, 4), rows.length(r, 4)));
            for (int c : {5, 6}) {
                if (rows.isNull(r, c))
                    writer.emptyField();
                else
                    writer.field(compactJson(rows.text(r, c), rows.length(r, c)));
            }
            writer.endLine();
        }
        writer.flush();
    } catch (const Error &e) {
        err << "renkalo-db: cannot read the audit of " << shown << ": " << e.message() << "\n";
        return JournalFileTool::Failed;
    }
    out << QString::fromUtf8(csv);
    return JournalFileTool::Ok;
}

} // namespace renkalo
