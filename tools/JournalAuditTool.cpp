/*
 * Prints a patient's change history from a journal on a PostgreSQL server, as CSV or as a table of
 * text. audit parses the command line, connects, and reads the audit rows either through a server
 * function or, on journals that lack it, straight from the audit table. For text, each row becomes
 * an AuditLine whose record, action and changes are turned into readable Russian by the helper
 * functions, and writeTable aligns them. For CSV, each row is written with its JSON values
 * compacted by compactJson. Both outputs are assembled in memory and written to out only after the
 * whole query has succeeded.
 */
#include "JournalAuditTool.h"

#include "CsvWriter.h"
#include "Errors.h"
#include "JournalFileTool.h"
#include "JournalSchema.h"
#include "PatientOption.h"
#include "PgDatabase.h"
#include "TerminalPassword.h"

#include <QBuffer>
#include <QDateTime>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <array>
#include <optional>

namespace renkalo {

// Copies JSON text while dropping spaces, tabs, CR and LF outside string literals; inside a string
// every byte is kept, and a backslash copies the following byte too, so an escaped quote never
// ends the string. Example: {"a": "x y"} becomes {"a":"x y"}. The output is never longer than the
// input, so reserving size is enough.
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
        // A quote met outside a string opens one; any other byte that is kept leaves inString
        // false.
        inString = ch == '"';
        out += ch;
    }
    return out;
}

namespace {

// The journal's own name of a table the server keeps in lower case.
QByteArray tableName(const char *stored)
{
    // The name is matched without regard to case against the three schema tables; a name that
    // matches none is returned unchanged.
    for (const TableSpec *definition : {&JournalSchema::patients(), &JournalSchema::days(), &JournalSchema::hours()})
        if (qstricmp(definition->name, stored) == 0)
            return definition->name;
    return stored;
}

// A date or time the audit keeps as JSON text ("2024-03-01T00:00:00", or the
// server's "2024-03-01 00:00:00").
QDateTime storedTime(const QString &text)
{
    QString iso = text;
    // Every space becomes T, so the server's form and ISO text parse alike; text that still fails
    // gives an invalid QDateTime.
    iso.replace(u' ', u'T');
    return QDateTime::fromString(iso, Qt::ISODateWithMs);
}

QString dayText(const QString &stored)
{
    const QDateTime t = storedTime(stored);
    // Text that does not parse as a date is shown as stored, not dropped.
    return t.isValid() ? t.toString(QStringLiteral("dd.MM.yyyy")) : stored;
}

QString hourText(const QString &stored)
{
    const QDateTime t = storedTime(stored);
    if (!t.isValid())
        return stored;
    // Seconds appear only when they or the milliseconds are non-zero: "…T08:30:00" shows as 08:30,
    // "…T08:30:15" as 08:30:15.
    return t.toString(t.time().second() || t.time().msec() ? QStringLiteral("HH:mm:ss") : QStringLiteral("HH:mm"));
}

// A stored text on one line of the table.
QString oneLine(QString text)
{
    // Every control character below 0x20, tab and line breaks included, becomes a space, so one
    // stored value never breaks a table line.
    for (QChar &ch : text)
        if (ch.unicode() < 0x20)
            ch = u' ';
    return text;
}

// A value as the journal's page shows it: dates as dates, hours as times.
QString valueText(const QString &key, const QJsonValue &value)
{
    // A null or a missing key is shown as a dash.
    if (value.isNull() || value.isUndefined())
        return QStringLiteral("—");
    // The 'g' format with 15 digits prints 60.0 as "60" and keeps fractions without trailing
    // zeros.
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 15);
    // Only the sut and vremia keys are reformatted; every other string is just flattened onto one
    // line.
    if (key == u"sut")
        return dayText(value.toString());
    if (key == u"vremia")
        return hourText(value.toString());
    return oneLine(value.toString());
}

QString columnName(const QString &key)
{
    // Every key except fio is upper-cased.
    return key == u"fio" ? key : key.toUpper();
}

// Each change as «ML: 60 → 75»; an entry's or a deletion's values as «ML: 60»,
// its key and link left out.
QString changesText(const QString &action, const QJsonObject &before, const QJsonObject &after)
{
    QStringList parts;
    if (action == u"UPDATE") {
        // The keys are the union of both sides; a key present on one side only compares as changed
        // and shows a dash on the other.
        QStringList keys = after.keys();
        for (const QString &key : before.keys())
            if (!keys.contains(key))
                keys << key;
        for (const QString &key : std::as_const(keys))
            if (before.value(key) != after.value(key))
                parts << QStringLiteral("%1: %2 → %3")
                             .arg(columnName(key), valueText(key, before.value(key)), valueText(key, after.value(key)));
        // An update that left every value as it was still gets a line, saying so.
        return parts.isEmpty() ? QStringLiteral("без изменений") : parts.join(QStringLiteral("; "));
    }
    // A deletion lists the old values; any other action lists the new ones. Only the six keys
    // below are printed, so any others in the row are omitted.
    const QJsonObject &values = action == u"DELETE" ? before : after;
    // In the journal's column order.
    for (const char *key : {"fio", "ves", "sut", "sutml", "vremia", "ml"})
        if (values.contains(QLatin1String(key)))
            parts << QStringLiteral("%1: %2").arg(columnName(QLatin1String(key)),
                                                  valueText(QLatin1String(key), values.value(QLatin1String(key))));
    return parts.join(QStringLiteral("; "));
}

struct AuditLine {
    QString time, user, record, action, changes;
};

// Columns padded to their widest value, the last one left as it is.
void writeTable(QTextStream &out, const QList<AuditLine> &lines)
{
    // The five columns of one line, in the order they are printed.
    const auto fields = [](const AuditLine &l) { return std::array<QString, 5>{l.time, l.user, l.record, l.action, l.changes}; };
    std::array<qsizetype, 5> widths{};
    for (const AuditLine &line : lines) {
        const auto f = fields(line);
        for (std::size_t c = 0; c < f.size(); ++c)
            widths[c] = std::max(widths[c], f[c].size());
    }
    for (const AuditLine &line : lines) {
        const auto f = fields(line);
        QString text;
        // Every column but the last is padded to its widest value plus two spaces; the header row
        // is part of lines, so its titles count towards the widths.
        for (std::size_t c = 0; c + 1 < f.size(); ++c)
            text += f[c].leftJustified(widths[c] + 2);
        out << text << f.back() << "\n";
    }
}

} // namespace

int JournalAuditTool::audit(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    QString journal;
    std::optional<qint32> patient;
    QString format;
    // The first two arguments are skipped. Each option and the journal may appear only once; a
    // repeat, an unknown option, or an option with no value after it falls through to the
    // unexpected-argument error.
    for (qsizetype i = 2; i < arguments.size(); ++i) {
        const QString &a = arguments[i];
        if (a == u"--patient" && i + 1 < arguments.size() && !patient) {
            // readPatientOption reads the value and moves i past it; on a bad value it reports the
            // problem itself.
            if (!readPatientOption(arguments, i, patient, err))
                return JournalFileTool::Usage;
        } else if (a == u"--format" && i + 1 < arguments.size() && format.isEmpty()) {
            format = arguments[++i];
            // An unset format means CSV, since every branch below other than "text" writes CSV.
            if (format != u"csv" && format != u"text") {
                err << "renkalo-db: --format is csv or text, not '" << format << "'\n";
                return JournalFileTool::Usage;
            }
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
    // Only a server URI keeps an audit, so a journal file is refused before any connection is
    // tried.
    if (!PgDatabase::isServerName(journal)) {
        err << "renkalo-db: " << journal
            << " is a journal file: only a journal on a PostgreSQL server keeps an audit (renkalo-db audit "
               "postgresql://host/database --patient ID)\n";
        return JournalFileTool::Usage;
    }
    // The name used in error messages, from PgDatabase::displayName.
    const QString shown = PgDatabase::displayName(journal);
    QByteArray csv;
    QList<AuditLine> lines;
    QString name;
    try {
        // Connecting inside the try block means that a failed connection or password is reported
        // as Failed, like a failed query.
        PgDatabase db = TerminalPassword::connect(journal);
        // Through the owner's function where the journal has it (an auditor holds
        // no right on the audit's table); else, on an older journal, the table.
        const bool function =
            db.query("SELECT pg_catalog.to_regprocedure('renkalo_audit_of(integer)') IS NOT NULL").string(0, 0) ==
            u"t";
        // The CSV's time in UTC, said so, whatever the server's or the session's zone;
        // the text's in the local time of this machine.
        const PgResult rows = db.query(
            QByteArray("SELECT to_char(a.at AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"'), "
                       "(extract(epoch FROM a.at) * 1000)::bigint, a.db_user, a.table_name, a.row_id, a.action, "
                       "a.old_values, a.new_values, ") +
                (function ? "a.patient_name, a.day FROM renkalo_audit_of($1) a ORDER BY a.id"
                          : "NULL, NULL FROM renkalo_audit a WHERE a.patient = $1 ORDER BY a.id"),
            {QByteArray::number(*patient)});
        // The result columns are: 0 UTC time text, 1 epoch milliseconds, 2 user, 3 table, 4 row
        // ID, 5 action, 6 old JSON, 7 new JSON, 8 patient name, 9 day. When the table is read
        // directly, 8 and 9 are NULL.
        if (format == u"text") {
            lines << AuditLine{QStringLiteral("Время"), QStringLiteral("Пользователь"), QStringLiteral("Запись"),
                               QStringLiteral("Действие"), QStringLiteral("Изменения")};
            for (int r = 0; r < rows.rows(); ++r) {
                const QString table = rows.string(r, 3);
                const QString action = rows.string(r, 5);
                // A NULL or unparsable JSON value gives an empty object.
                const QJsonObject before = QJsonDocument::fromJson(QByteArray(rows.text(r, 6), rows.length(r, 6))).object();
                const QJsonObject after = QJsonDocument::fromJson(QByteArray(rows.text(r, 7), rows.length(r, 7))).object();
                // The hour of a deleted row is taken from its old values, since it has no new
                // ones.
                const QJsonObject &row = after.isEmpty() ? before : after;
                // The latest non-null patient name wins; when read directly from the table it
                // stays empty and the heading shows a dash.
                if (!rows.isNull(r, 8))
                    name = oneLine(rows.string(r, 8));
                const QString day = rows.isNull(r, 9) ? QString() : dayText(rows.string(r, 9));
                QString record;
                if (table == u"sut")
                    record = QStringLiteral("сутки %1").arg(day);
                else if (table == u"vremia")
                    record = QStringLiteral("час %1, сутки %2")
                                 .arg(valueText(QStringLiteral("vremia"), row.value(QStringLiteral("vremia"))), day);
                else
                    record = QStringLiteral("больной");
                // Without a day (a journal lacking the function, or a NULL day), a day or hour row
                // is named by its table and row ID instead.
                if (day.isEmpty() && table != u"fio")
                    record = QStringLiteral("%1 ID %2").arg(QString::fromLatin1(tableName(rows.text(r, 3))),
                                                           rows.string(r, 4));
                // Unknown actions pass through unchanged because value() falls back to the action
                // itself.
                static const QHash<QString, QString> actions{{QStringLiteral("INSERT"), QStringLiteral("добавление")},
                                                             {QStringLiteral("UPDATE"), QStringLiteral("изменение")},
                                                             {QStringLiteral("DELETE"), QStringLiteral("удаление")},
                                                             {QStringLiteral("COPY"), QStringLiteral("копия")}};
                // A COPY row's changes name its source, taken from the "from" key of the new
                // values.
                const QString changes = action == u"COPY"
                                            ? QStringLiteral("из %1").arg(after.value(QStringLiteral("from")).toString())
                                            : changesText(action, before, after);
                // The epoch milliseconds are shown in this machine's local time, unlike the UTC
                // text used in the CSV.
                lines << AuditLine{QDateTime::fromMSecsSinceEpoch(rows.string(r, 1).toLongLong())
                                       .toLocalTime()
                                       .toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")),
                                   rows.string(r, 2), record, actions.value(action, action), changes};
            }
        } else {
            // The CSV goes into the csv byte array, so a failure partway through leaves out
            // untouched.
            QBuffer buffer(&csv);
            buffer.open(QIODevice::WriteOnly);
            CsvWriter writer(&buffer, ',');
            // The header line has seven fields, matching the seven written for each row.
            for (const char *title : {"time", "user", "table", "ID", "action", "old", "new"})
                writer.field(QByteArray(title));
            writer.endLine();
            for (int r = 0; r < rows.rows(); ++r) {
                writer.field(QByteArray(rows.text(r, 0), rows.length(r, 0)));
                writer.field(QByteArray(rows.text(r, 2), rows.length(r, 2)));
                writer.field(tableName(rows.text(r, 3)));
                // A NULL row ID becomes an empty field, not 0.
                if (rows.isNull(r, 4))
                    writer.emptyField();
                else
                    writer.number(QByteArray(rows.text(r, 4), rows.length(r, 4)).toLongLong());
                writer.field(QByteArray(rows.text(r, 5), rows.length(r, 5)));
                // Old and new values are compacted so each JSON value fits in one field; a NULL
                // one becomes an empty field.
                for (int c : {6, 7}) {
                    if (rows.isNull(r, c))
                        writer.emptyField();
                    else
                        writer.field(compactJson(rows.text(r, c), rows.length(r, c)));
                }
                writer.endLine();
            }
            // The writer is flushed before the buffer goes out of scope, so the last line reaches
            // csv.
            writer.flush();
        }
    } catch (const Error &e) {
        err << "renkalo-db: cannot read the audit of " << shown << ": " << e.message() << "\n";
        return JournalFileTool::Failed;
    }
    if (format == u"text") {
        // The heading gives the patient ID and the name found in the rows, or a dash.
        out << QStringLiteral("Больной %1: %2\n").arg(*patient).arg(name.isEmpty() ? QStringLiteral("—") : name);
        writeTable(out, lines);
        return JournalFileTool::Ok;
    }
    // The CSV bytes are decoded as UTF-8 before going to the text stream.
    out << QString::fromUtf8(csv);
    return JournalFileTool::Ok;
}

} // namespace renkalo
