/*
 * Implements two commands. kdigo reads one patient's entries and weight from a journal file or
 * server and writes each entry's volume, interval, output per kilogram and hour, rolling rates and
 * stage as CSV to out. upgrade adds the weight column VES to an older journal and, on a server,
 * also remakes the audit's functions. parse turns the arguments after the command word into
 * Options, and a weight given with --weight takes precedence over the stored one. Both commands
 * return JournalFileTool's exit codes: Usage for a wrong command line, Failed for a journal
 * problem, and Locked as passed to reportJournalFailure.
 */
#include "JournalKdigoTool.h"

#include "Errors.h"
#include "JournalConnection.h"
#include "JournalFileTool.h"
#include "JournalOpening.h"
#include "JournalSchema.h"
#include "KdigoStaging.h"
#include "PatientOption.h"
#include "PgDatabase.h"
#include "PgSchema.h"
#include "SqliteDatabase.h"

#include <QFileInfo>

#include <sqlite3.h>

#include <cmath>
#include <optional>

namespace renkalo {

namespace {

// After a successful parse, path and patient are always set; weight is set only when --weight was
// given.
struct Options {
    QString path;
    std::optional<qint32> patient;
    std::optional<double> weight;
};

// Starts at index 2, past the program and the command word. A repeated option, a second path, or
// an option with no value after it falls to the unexpected-argument branch.
std::optional<Options> parse(const QStringList &arguments, QTextStream &err)
{
    Options o;
    for (qsizetype i = 2; i < arguments.size(); ++i) {
        const QString &a = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (a == u"--patient" && hasValue && !o.patient) {
            if (!readPatientOption(arguments, i, o.patient, err))
                return std::nullopt;
        } else if (a == u"--weight" && hasValue && !o.weight) {
            bool ok = false;
            // Either decimal mark: a weight typed as the locale writes it.
            const double kg = QString(arguments[++i]).replace(u',', u'.').toDouble(&ok);
            if (!ok || !KdigoStaging::plausibleWeight(kg)) {
                err << "renkalo-db: --weight takes the weight in kilograms ("
                    << KdigoStaging::weightRangeText(false) << "), not '" << arguments[i] << "'\n";
                return std::nullopt;
            }
            o.weight = kg;
        } else if (!a.startsWith(u"--") && o.path.isEmpty()) {
            o.path = a;
        } else {
            err << "renkalo-db: unexpected argument '" << a << "'\n";
            return std::nullopt;
        }
    }
    // Checked once after the loop, so the arguments can come in any order.
    if (o.path.isEmpty() || !o.patient) {
        err << "renkalo-db: kdigo needs PATH and --patient ID\n";
        return std::nullopt;
    }
    return o;
}

QString optionalFigure(const std::optional<double> &value)
{
    // A missing value gives an empty field, so every CSV row keeps its nine fields.
    return value ? KdigoStaging::figure(*value) : QString();
}

} // namespace

// A wrong command line returns Usage before any journal is opened. A missing patient or a missing
// usable weight returns Failed before anything is written to out.
int JournalKdigoTool::kdigo(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    const auto o = parse(arguments, err);
    if (!o)
        return JournalFileTool::Usage;
    const QString shown = shownJournal(o->path);
    try {
        JournalForReading journal(o->path);
        const JournalSource db = journal.source();
        const auto patient = KdigoStaging::read(db, *o->patient);
        if (!patient) {
            err << "renkalo-db: " << shown << ": no patient with ID " << *o->patient << "\n";
            return JournalFileTool::Failed;
        }
        const KdigoStaging::StoredWeight stored = KdigoStaging::readWeight(db, *o->patient);
        // --weight wins over the stored weight, even when the stored value was refused.
        const std::optional<double> weight = o->weight ? o->weight : stored.kg;
        // A stored value that is no weight, with no --weight given, stops the command instead of
        // going on without a weight.
        if (!weight && !stored.refused.isEmpty()) {
            err << "renkalo-db: " << shown << ": the stored weight of patient " << *o->patient << " ("
                << patient->name << "), VES '" << stored.refused << "', is no weight in kilograms ("
                << KdigoStaging::weightRangeText(false) << ") and is not used: give it with --weight KG\n";
            return JournalFileTool::Failed;
        }
        // The hint depends on whether the journal already has the column VES.
        if (!weight) {
            err << "renkalo-db: " << shown << ": no weight for patient " << *o->patient << " ("
                << patient->name << "): give it with --weight KG"
                << (KdigoStaging::hasWeightColumn(db)
                        ? QStringLiteral(", or keep it in the journal's column VES\n")
                        : QStringLiteral(
                              ", or keep it in the journal (renkalo-db upgrade PATH adds the column "
                              "VES)\n"));
            return JournalFileTool::Failed;
        }
        // The weight passed here always holds a value, because both empty cases returned above.
        const KdigoStaging k = KdigoStaging::compute(patient->entries, weight);
        out << "date,time,ml,interval_h,ml_kg_h,rate6,rate12,rate24,stage\n";
        for (const KdigoStaging::Entry &e : k.entries) {
            out << e.date.toString(Qt::ISODate) << ',' << e.time.toString(QStringLiteral("hh:mm:ss")) << ','
                << e.volume << ',' << KdigoStaging::figure(e.intervalHours()) << ','
                << optionalFigure(e.perKgHour) << ',' << optionalFigure(e.rate6) << ','
                << optionalFigure(e.rate12) << ',' << optionalFigure(e.rate24) << ','
                << (e.stage ? QString::number(*e.stage) : QString()) << "\n";
        }
        // Left-out entries are reported on err, so out holds only the header and the data rows.
        if (k.unplaced > 0)
            err << "renkalo-db: " << k.unplaced
                << " entries could not be placed in time (no time, no volume or a day without a date): left "
                   "out\n";
    } catch (const Error &e) {
        return reportJournalFailure(shown, e, err, JournalFileTool::Failed, JournalFileTool::Locked);
    }
    return JournalFileTool::Ok;
}

namespace {

// What the audit's functions are: their bodies, rights, settings and grants.
QByteArray auditFunctions(PgDatabase &db)
{
    // Joins each function's name, source, security-definer flag, settings and access list with
    // '|', sorted by name, so two readings are equal only when none of these changed. coalesce
    // gives an empty text when neither function exists.
    const PgResult result = db.queryOnce(
        "SELECT coalesce(string_agg(p.proname || '|' || p.prosrc || '|' || p.prosecdef || '|' || "
        "coalesce(array_to_string(p.proconfig, ','), '') || '|' || coalesce(p.proacl::text, ''), ';' "
        "ORDER BY p.proname), '') FROM pg_catalog.pg_proc p WHERE p.pronamespace = "
        "pg_catalog.current_schema()::pg_catalog.regnamespace "
        "AND p.proname IN ('renkalo_audit_row', 'renkalo_audit_of')");
    return QByteArray(result.text(0, 0));
}

// An older journal's audit functions made again as `create` makes them now, so that
// no one's own objects stand in for the journal's in them (a search path pinned, the
// tables named with their schema). Without the audit table there is nothing to
// make them for: `check` says what is missing.
void upgradeAuditFunctions(PgDatabase &db, QTextStream &out)
{
    // to_regclass gives NULL rather than an error for a missing table, and PostgreSQL writes a
    // boolean as 't' or 'f'.
    const PgResult audit = db.queryOnce("SELECT pg_catalog.to_regclass(pg_catalog.quote_ident("
                                        "pg_catalog.current_schema()) || '.renkalo_audit') IS NOT NULL");
    if (QByteArray(audit.text(0, 0)) != "t")
        return;
    // Read, remade and read again inside one transaction, so the comparison sees exactly what this
    // call wrote.
    PgTransaction transaction(db);
    const QByteArray before = auditFunctions(db);
    db.exec(PgSchema::auditFunctionStatements());
    // changed only chooses the message: the functions are remade either way.
    const bool changed = auditFunctions(db) != before;
    transaction.commit();
    out << (changed ? "the audit's functions made again as create makes them (search path pinned, tables "
                      "named with their schema)\n"
                    : "the audit's functions are as create makes them already\n");
}

// The weight column on a server: double precision, as a new server journal has it;
// and the audit's functions as a new journal has them.
int upgradeOnServer(const QString &name, QTextStream &out, QTextStream &err)
{
    const QString shown = shownJournal(name);
    try {
        PgDatabase db = openServerJournal(name, false);
        // All three tables must match the expected schema before anything is altered.
        for (const TableSpec *table :
             {&JournalSchema::patients(), &JournalSchema::days(), &JournalSchema::hours()}) {
            const QString problem = PgSchema::check(db, *table, QLatin1String(table->name), shown);
            if (!problem.isEmpty())
                throw Error(problem);
        }
        if (KdigoStaging::hasWeightColumn(JournalSource(db, shown))) {
            out << "table fio: the weight column VES is there already; nothing was changed\n";
        } else {
            // ADD COLUMN without a default leaves every existing patient's VES null.
            db.exec("ALTER TABLE fio ADD COLUMN ves double precision");
            out << "table fio: the weight column VES added\n";
        }
        // Runs whether or not the column was just added, so a journal that already has VES still
        // gets its audit functions remade.
        upgradeAuditFunctions(db, out);
    } catch (const Error &e) {
        err << "renkalo-db: " << shown << ": " << e.message() << "\n";
        return JournalFileTool::Failed;
    }
    return JournalFileTool::Ok;
}

} // namespace

// A file journal only gets the weight column; no audit functions are remade for it.
int JournalKdigoTool::upgrade(const QString &path, QTextStream &out, QTextStream &err)
{
    if (PgDatabase::isServerName(path))
        return upgradeOnServer(path, out, err);
    JournalConnection connection(path);
    try {
        // Thrown inside the try, so the folder case is reported in the same format as the other
        // errors.
        if (QFileInfo(path).isDir())
            throw Error(QStringLiteral("is a folder, not a journal file"));
        connection.open();
        sqlite3 *db = connection.handle();
        for (const TableSpec *table :
             {&JournalSchema::patients(), &JournalSchema::days(), &JournalSchema::hours()}) {
            const QString problem = JournalSchema::check(db, *table, QLatin1String(table->name));
            if (!problem.isEmpty())
                throw Error(problem);
        }
        // A column that is already there counts as success, so the command can safely be run
        // again.
        if (KdigoStaging::hasWeightColumn(db)) {
            out << "table fio: the weight column VES is there already; nothing was changed\n";
            return JournalFileTool::Ok;
        }
        // Uses the same statement that create adds to a new file, so an upgraded journal's column
        // matches a new journal's.
        if (sqlite3_exec(db, JournalSchema::weightColumnStatement().constData(), nullptr, nullptr, nullptr) !=
            SQLITE_OK)
            throw Error(QString::fromUtf8(sqlite3_errmsg(db)));
        out << "table fio: the weight column VES added\n";
    } catch (const Error &e) {
        err << "renkalo-db: " << path << ": " << e.message() << "\n";
        return JournalFileTool::Failed;
    }
    return JournalFileTool::Ok;
}

} // namespace renkalo
