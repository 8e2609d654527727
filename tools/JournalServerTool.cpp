/*
 * Implements renkalo-db check and index for a journal held on a PostgreSQL server. check opens the
 * journal read-only and works inside one repeatable-read snapshot. It validates the three journal
 * tables with PgSchema::check, then scans the usable ones for row counts, unreadable values,
 * missing link indexes and orphan rows, and compares triggers, audit table, functions, rules and
 * temporary-table grants with what `create` makes. Findings land in three lists: problems mean NOT
 * USABLE, unaudited findings NOT AUDITED, and warnings are only printed. index opens the journal
 * writable, requires all three tables to pass, and adds each missing link index under a free name.
 */
#include "JournalServerTool.h"

#include "Errors.h"
#include "JournalFileTool.h"
#include "JournalOpening.h"
#include "JournalSchema.h"
#include "PgCursor.h"
#include "PgDatabase.h"
#include "PgSchema.h"
#include "PgTable.h"

#include <QStringList>

#include <algorithm>
#include <QVariant>

namespace renkalo {

namespace {

// Patients, days, hours: the order in which check reports the tables and index validates them.
const std::initializer_list<const TableSpec *> journalTables = {&JournalSchema::patients(), &JournalSchema::days(),
                                                                &JournalSchema::hours()};

// The spec's name in lower case, the form in which the server stores an unquoted name; it is used
// both in SQL text and in names compared with pg_class.
QByteArray serverName(const char *name)
{
    return QByteArray(name).toLower();
}

QByteArray linkOf(const TableSpec &table)
{
    // The name of the table's link column. linkColumn must not be negative here, so check calls
    // this only after skipping tables without one, and index only for days and hours.
    return QByteArray(table.columns[static_cast<std::size_t>(table.linkColumn)].name);
}

// Every stored value the program cannot read by the data sets' rules (a date out of
// the years 1 to 9999, "infinity"), read a batch at a time.
QStringList unreadableValues(PgDatabase &db, const TableSpec &table)
{
    // Columns are listed in spec order, so result column c is described by table.columns[c]; the
    // first column's text is the one shown as the row's ID.
    QByteArray columns;
    for (const ColumnSpec &column : table.columns)
        columns += (columns.isEmpty() ? "" : ", ") + serverName(column.name);
    // A named cursor hands back one batch per fetch, so a large table is never read whole; an
    // empty batch ends the loop.
    PgCursor cursor(db, "renkalo_check", "SELECT " + columns + " FROM " + serverName(table.name) + " ORDER BY id");
    QStringList found;
    QVariant value;
    for (;;) {
        const PgResult &rows = cursor.fetch();
        if (rows.rows() == 0)
            break;
        for (int r = 0; r < rows.rows(); ++r) {
            for (int c = 0; c < rows.columns(); ++c) {
                const ColumnKind kind = table.columns[static_cast<std::size_t>(c)].kind;
                // Text is always readable and NULL holds no value, so only a non-null value of
                // another kind that PgTable::decode rejects is listed; value is scratch space
                // reused for every cell.
                if (kind == ColumnKind::Text || rows.isNull(r, c) ||
                    PgTable::decode(rows.text(r, c), rows.length(r, c), kind, value))
                    continue;
                found << QStringLiteral("unreadable value: table %1, ID %2, column %3: '%4'")
                             .arg(QLatin1String(table.name), rows.string(r, 0),
                                  QLatin1String(table.columns[static_cast<std::size_t>(c)].name), rows.string(r, c));
            }
        }
    }
    return found;
}

// Rows whose link leads to no row of its master: kept, never shown nor exported.
qint64 rowsWithoutOwner(PgDatabase &db, const TableSpec &table, const TableSpec &owner)
{
    // NOT EXISTS counts every row whose link matches no owner id, a NULL link included; count(*)
    // comes back as text and is converted.
    return db
        .queryOnce("SELECT count(*) FROM " + serverName(table.name) + " t WHERE NOT EXISTS (SELECT 1 FROM " +
                   serverName(owner.name) + " o WHERE o.id = t." + linkOf(table).toLower() + ")")
        .string(0, 0)
        .toLongLong();
}

// What differs from the journal `create` makes, by what it does: stops the saves,
// lets changes go unrecorded, or is worth knowing.
struct Differences {
    // Findings that end check with NOT USABLE.
    QStringList unusable;
    // Findings that end check with NOT AUDITED when there are no problems.
    QStringList unaudited;
    // Findings that are printed but leave the exit code alone.
    QStringList warnings;
};

// Bits of pg_trigger.tgtype; AFTER has no bit, and 32 (TRUNCATE) is not looked at. everyChange is
// 4|8|16 = 28, so an AFTER statement-level change trigger on all three events has type 28, and the
// row-level audit trigger has type 29.
constexpr int triggerRow = 1, triggerBefore = 2, triggerInsert = 4, triggerDelete = 8, triggerUpdate = 16,
              triggerInstead = 64;
constexpr int everyChange = triggerInsert | triggerDelete | triggerUpdate;

// fio and renkalo_audit are shown as named, any other table in upper case (sut as SUT).
QString shownTable(const QString &table)
{
    return table == u"fio" || table == u"renkalo_audit" ? table : table.toUpper();
}

// Why a trigger of the journal's does not do what `create` made it for; empty
// when it does.
QString triggerFault(int type, const QString &enabled, bool condition, bool columns, int wanted)
{
    // The checks run in a fixed order and the first that fails gives the reason: enabled state,
    // timing, row or statement level, events, then a WHEN condition, then a column list. tgenabled
    // 'O' and 'A' pass. For example, a change trigger of type 29 is reported as firing for each
    // row, not once a statement.
    if (enabled == u"D")
        return QStringLiteral("is disabled");
    if (enabled == u"R")
        return QStringLiteral("fires only on a replica (ENABLE REPLICA TRIGGER)");
    // BEFORE and INSTEAD OF are both reported as firing before the write.
    if (type & (triggerBefore | triggerInstead))
        return QStringLiteral("fires before the write, not after it");
    if ((type & triggerRow) != (wanted & triggerRow))
        return (wanted & triggerRow) ? QStringLiteral("fires once a statement, not for each row")
                                     : QStringLiteral("fires for each row, not once a statement");
    QStringList missing;
    if (!(type & triggerInsert))
        missing << QStringLiteral("INSERT");
    if (!(type & triggerUpdate))
        missing << QStringLiteral("UPDATE");
    if (!(type & triggerDelete))
        missing << QStringLiteral("DELETE");
    if (!missing.isEmpty())
        return QStringLiteral("does not fire on %1").arg(missing.join(QStringLiteral(", ")));
    // Reached only with all three events present; a condition or an UPDATE OF list still narrows
    // when it fires.
    if (condition)
        return QStringLiteral("fires only WHEN its condition holds");
    if (columns)
        return QStringLiteral("fires only on an UPDATE OF some columns");
    return {};
}

void compareTriggers(PgDatabase &db, const QByteArray &schema, Differences &found)
{
    // Columns: table, trigger, function, whether that function is one of the journal's two in the
    // journal's schema, tgtype, tgenabled, whether a WHEN exists, and whether an UPDATE OF list
    // exists. Internal triggers (tgisinternal) are left out. Since false sorts before true, the
    // order is fio, sut, vremia, then renkalo_audit, each by trigger name.
    const PgResult triggers = db.query(
        "SELECT c.relname, t.tgname, p.proname, p.pronamespace = $1::oid AND p.proname IN ('renkalo_notify', "
        "'renkalo_audit_row'), t.tgtype, t.tgenabled, t.tgqual IS NOT NULL, t.tgattr::text <> '' "
        "FROM pg_catalog.pg_trigger t JOIN pg_catalog.pg_class c ON c.oid = t.tgrelid "
        "JOIN pg_catalog.pg_proc p ON p.oid = t.tgfoid WHERE c.relnamespace = $1::oid "
        "AND c.relname IN ('fio', 'sut', 'vremia', 'renkalo_audit') AND NOT t.tgisinternal "
        "ORDER BY c.relname = 'renkalo_audit', c.relname = 'vremia', c.relname = 'sut', t.tgname",
        {schema});
    // Each data table is expected to have one statement-level change trigger and one row-level
    // audit trigger.
    for (const char *name : {"fio", "sut", "vremia"}) {
        const QString table = QLatin1String(name);
        for (const bool audit : {false, true}) {
            const QString function = audit ? QStringLiteral("renkalo_audit_row") : QStringLiteral("renkalo_notify");
            const int wanted = audit ? everyChange | triggerRow : everyChange;
            QString fault = QStringLiteral("missing");
            QString trigger;
            bool swallows = false;
            // The scan stops at the first matching trigger with no fault; otherwise the last
            // matching trigger's fault, name and swallows flag are kept, and with no match the
            // fault stays "missing".
            for (int r = 0; r < triggers.rows() && !fault.isEmpty(); ++r) {
                if (triggers.string(r, 0) != table || triggers.string(r, 2) != function || triggers.string(r, 3) != u"t")
                    continue;
                const int type = triggers.string(r, 4).toInt();
                trigger = triggers.string(r, 1);
                fault = triggerFault(type, triggers.string(r, 5), triggers.string(r, 6) == u"t",
                                     triggers.string(r, 7) == u"t", wanted);
                // Both functions return NULL: run before a row's write, they drop it.
                swallows = (type & (triggerBefore | triggerInstead)) && (type & triggerRow) &&
                           triggers.string(r, 5) != u"D" && triggers.string(r, 5) != u"R";
            }
            if (fault.isEmpty())
                continue;
            QString text;
            if (fault == u"missing")
                text = audit ? QStringLiteral("table %1 has no audit trigger (%2_audit)").arg(shownTable(table), table)
                             : QStringLiteral("table %1 has no change trigger (%2_notify)").arg(shownTable(table), table);
            else
                text = QStringLiteral("table %1: its %2 trigger %3 %4")
                           .arg(shownTable(table), audit ? QStringLiteral("audit") : QStringLiteral("change"), trigger,
                                fault);
            // A row-level BEFORE or INSTEAD trigger that is neither disabled nor replica-only
            // drops saves and outranks the rest. Otherwise an audit fault counts as unaudited and
            // a change fault is only a warning.
            if (swallows)
                found.unusable << text + QStringLiteral(": the rows the program saves are dropped");
            else if (audit)
                found.unaudited << text + QStringLiteral(": its changes are not recorded in renkalo_audit");
            else
                found.warnings << QStringLiteral("warning: ") + text +
                                      QStringLiteral(": the other workstations see its changes only at their next "
                                                     "gesture");
        }
    }
    // Triggers of anyone else's.
    for (int r = 0; r < triggers.rows(); ++r) {
        // Any trigger that runs none of the journal's own functions and is not disabled counts as
        // foreign; replica-only ones are still listed. A trigger running a journal function is
        // never listed here, whichever table it is on.
        if (triggers.string(r, 3) == u"t" || triggers.string(r, 5) == u"D")
            continue;
        const QString table = triggers.string(r, 0);
        const QString text = QStringLiteral("table %1 has a trigger %2 (function %3) that the journal does not make")
                                 .arg(shownTable(table), triggers.string(r, 1), triggers.string(r, 2));
        const int type = triggers.string(r, 4).toInt();
        // On the audit table, any foreign trigger counts as unaudited. On a data table, one that
        // runs before the write counts as unusable, and an AFTER one is only a warning.
        if (table == u"renkalo_audit")
            found.unaudited << text + QStringLiteral(": it may change or drop the audit's rows");
        else if (type & (triggerBefore | triggerInstead))
            found.unusable << text + QStringLiteral(", run before each write: it may change or drop what is saved");
        else
            found.warnings << QStringLiteral("warning: ") + text;
    }
}

void compareRules(PgDatabase &db, const QByteArray &schema, Differences &found)
{
    // Rules on the four tables, leaving out _RETURN (the rule that makes a view) and disabled
    // rules; ev_type is turned into the event's name.
    const PgResult rules = db.query(
        "SELECT c.relname, r.rulename, CASE r.ev_type WHEN '2' THEN 'UPDATE' WHEN '3' THEN 'INSERT' "
        "WHEN '4' THEN 'DELETE' ELSE 'SELECT' END, r.is_instead FROM pg_catalog.pg_rewrite r "
        "JOIN pg_catalog.pg_class c ON c.oid = r.ev_class WHERE c.relnamespace = $1::oid "
        "AND c.relname IN ('fio', 'sut', 'vremia', 'renkalo_audit') AND r.rulename <> '_RETURN' "
        "AND r.ev_enabled <> 'D' ORDER BY c.relname, r.rulename",
        {schema});
    for (int r = 0; r < rules.rows(); ++r) {
        const QString table = rules.string(r, 0);
        const bool instead = rules.string(r, 3) == u"t";
        const QString text = QStringLiteral("table %1 has a rule %2 ON %3 DO %4")
                                 .arg(shownTable(table), rules.string(r, 1), rules.string(r, 2),
                                      instead ? QStringLiteral("INSTEAD") : QStringLiteral("ALSO"));
        // On the audit table, any rule counts as unaudited. Elsewhere, DO INSTEAD replaces the
        // program's statement and makes the journal unusable, while DO ALSO only warns.
        if (table == u"renkalo_audit")
            found.unaudited << text + QStringLiteral(": the audit's rows may go elsewhere or nowhere");
        else if (instead)
            found.unusable << text + QStringLiteral(": the server does other than what the program saves");
        else
            found.warnings << QStringLiteral("warning: ") + text;
    }
}

// The audit's table, its columns and who may touch it.
void compareAuditTable(PgDatabase &db, const QByteArray &schema, bool audited, Differences &found)
{
    // The audit table must be an ordinary ('r') or partitioned ('p') table; a view or any other
    // kind counts as missing.
    const PgResult table = db.query("SELECT c.oid, c.relkind FROM pg_catalog.pg_class c "
                                    "WHERE c.relname = 'renkalo_audit' AND c.relnamespace = $1::oid",
                                    {schema});
    if (table.rows() == 0 || (table.string(0, 1) != u"r" && table.string(0, 1) != u"p")) {
        // A missing audit table stops saves only when audited is true, that is, when an enabled
        // audit trigger would try to write to it.
        if (audited)
            found.unusable << QStringLiteral("there is no audit table renkalo_audit: every save fails, as the audit "
                                             "trigger cannot write its row");
        else
            found.unaudited << QStringLiteral("there is no audit table renkalo_audit: no one's entries are recorded");
        return;
    }
    const QByteArray oid = table.string(0, 0).toUtf8();
    struct Column {
        const char *name;
        const char *type;
        bool written; // by the trigger: without it no save goes through
    };
    // The columns `create` gives renkalo_audit, with their types spelled as format_type spells
    // them.
    static const Column columns[] = {
        {"id", "bigint", false},       {"at", "timestamp with time zone", false}, {"db_user", "text", false},
        {"table_name", "text", true},  {"row_id", "integer", true},               {"action", "text", true},
        {"old_values", "jsonb", true}, {"new_values", "jsonb", true},             {"patient", "integer", true},
    };
    // The third column is true for a NOT NULL column with neither a default nor identity, a column
    // an insert must fill itself.
    const PgResult stored = db.query(
        "SELECT a.attname, pg_catalog.format_type(a.atttypid, a.atttypmod), "
        "a.attnotnull AND NOT a.atthasdef AND a.attidentity = '' FROM pg_catalog.pg_attribute a "
        "WHERE a.attrelid = $1::oid AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum",
        {oid});
    for (const Column &column : columns) {
        int row = -1;
        for (int r = 0; r < stored.rows(); ++r)
            if (stored.string(r, 0) == QLatin1String(column.name))
                row = r;
        // A column passes only when its type name matches exactly; at as timestamp without time
        // zone, for example, is reported.
        if (row >= 0 && stored.string(row, 1) == QLatin1String(column.type))
            continue;
        const QString text = row < 0 ? QStringLiteral("the audit renkalo_audit has no column %1").arg(column.name)
                                     : QStringLiteral("the audit renkalo_audit's column %1 is %2, not %3")
                                           .arg(column.name, stored.string(row, 1), column.type);
        // A wrong written column breaks saves only while an audit trigger is enabled. Otherwise,
        // and always for id, at and db_user, it counts as unaudited.
        if (column.written && audited)
            found.unusable << text + QStringLiteral(": every save fails, as the audit trigger cannot write its row");
        else
            found.unaudited << text + QStringLiteral(": the audit does not say who changed what, and when");
    }
    for (int r = 0; r < stored.rows(); ++r) {
        const auto known = std::find_if(std::begin(columns), std::end(columns), [&](const Column &c) {
            return stored.string(r, 0) == QLatin1String(c.name);
        });
        // An extra column matters only when it must be filled and an enabled audit trigger would
        // write rows.
        if (known == std::end(columns) && stored.string(r, 2) == u"t" && audited)
            found.unusable << QStringLiteral("the audit renkalo_audit has a column %1 that must be filled: every "
                                             "save fails, as the audit trigger cannot write its row")
                                  .arg(stored.string(r, 0));
    }
    // One row per grantee other than the owner, from the table's ACL, or the default ACL when
    // relacl is NULL; grantee 0 is PUBLIC. The third column is true when any privilege besides
    // SELECT is held.
    const PgResult grants = db.query(
        "SELECT CASE WHEN a.grantee = 0 THEN 'PUBLIC' ELSE a.grantee::regrole::text END, "
        "pg_catalog.string_agg(a.privilege_type, ', ' ORDER BY a.privilege_type), "
        "bool_or(a.privilege_type <> 'SELECT') FROM pg_catalog.pg_class c, "
        "pg_catalog.aclexplode(coalesce(c.relacl, pg_catalog.acldefault('r', c.relowner))) a "
        "WHERE c.oid = $1::oid AND a.grantee <> c.relowner GROUP BY 1 ORDER BY 1",
        {oid});
    for (int r = 0; r < grants.rows(); ++r) {
        // Any right beyond SELECT counts as unaudited; SELECT alone is only a warning.
        if (grants.string(r, 2) == u"t")
            found.unaudited << QStringLiteral("%1 may change the audit renkalo_audit (%2): its rows can be altered "
                                              "or erased")
                                   .arg(grants.string(r, 0), grants.string(r, 1));
        else
            found.warnings << QStringLiteral("warning: %1 reads the whole audit renkalo_audit (SELECT); an "
                                             "auditor reads it through renkalo-db audit")
                                  .arg(grants.string(r, 0));
    }
}

// The functions the triggers run: their bodies, whose rights they run with, their
// search path, who may run them.
void compareFunctions(PgDatabase &db, const QByteArray &schema, const QString &quotedSchema, Differences &found)
{
    // Selects renkalo_notify and renkalo_audit_row with no arguments, and renkalo_audit_of taking
    // one integer (type oid 23). Columns: name, SECURITY DEFINER, body, settings joined by spaces,
    // EXECUTE grantees besides the owner (NULL when there are none), and whether the owner may
    // insert into renkalo_audit in the same schema.
    const PgResult functions = db.query(
        "SELECT p.proname, p.prosecdef, p.prosrc, coalesce(pg_catalog.array_to_string(p.proconfig, ' '), ''), "
        "(SELECT pg_catalog.string_agg(CASE WHEN a.grantee = 0 THEN 'PUBLIC' ELSE a.grantee::regrole::text END, "
        "', ' ORDER BY a.grantee) FROM pg_catalog.aclexplode(coalesce(p.proacl, "
        "pg_catalog.acldefault('f', p.proowner))) a WHERE a.grantee <> p.proowner "
        "AND a.privilege_type = 'EXECUTE'), "
        "(SELECT pg_catalog.has_table_privilege(p.proowner, c.oid, 'INSERT') FROM pg_catalog.pg_class c "
        "WHERE c.relname = 'renkalo_audit' AND c.relnamespace = p.pronamespace) "
        "FROM pg_catalog.pg_proc p WHERE p.pronamespace = $1::oid AND ((p.pronargs = 0 "
        "AND p.proname IN ('renkalo_notify', 'renkalo_audit_row')) OR (p.proname = 'renkalo_audit_of' "
        "AND p.proargtypes::text = '23'))",
        {schema});
    // A function that does not exist gives no row, so it yields no finding here.
    for (int r = 0; r < functions.rows(); ++r) {
        const QString body = functions.string(r, 2);
        if (functions.string(r, 0) == u"renkalo_notify") {
            if (body != QString::fromUtf8(PgSchema::notifyBody()))
                found.warnings << QStringLiteral("warning: function renkalo_notify is not the one the journal makes: "
                                                 "the other workstations may not hear of changes");
            continue;
        }
        if (functions.string(r, 0) == u"renkalo_audit_of") {
            // The expected body has a %1$s placeholder for the schema, replaced by its quoted
            // name; the comparison is exact, so any difference at all counts.
            if (body != QString::fromUtf8(PgSchema::auditOfBody()).replace(QStringLiteral("%1$s"), quotedSchema))
                found.unaudited << QStringLiteral("function renkalo_audit_of is not the one the journal makes: the "
                                                  "histories it gives may not be the audit's");
            // Only a grant to PUBLIC is warned of; grants to named roles pass.
            if (functions.string(r, 4).split(QStringLiteral(", ")).contains(QStringLiteral("PUBLIC")))
                found.warnings << QStringLiteral("warning: every role reads every patient's history (EXECUTE on "
                                                 "renkalo_audit_of is granted to PUBLIC)");
            continue;
        }
        const QString wantedBody = QString::fromUtf8(PgSchema::auditRowBody()).replace(QStringLiteral("%1$s"), quotedSchema);
        // SECURITY INVOKER is reported first; the owner's INSERT right on renkalo_audit is looked
        // at only for a SECURITY DEFINER function.
        if (functions.string(r, 1) != u"t")
            found.unusable << QStringLiteral("function renkalo_audit_row runs with the rights of the one who saves "
                                             "(SECURITY INVOKER): every save of a role without rights on "
                                             "renkalo_audit fails");
        else if (functions.string(r, 5) == u"f")
            found.unusable << QStringLiteral("the owner of function renkalo_audit_row may not write renkalo_audit: "
                                             "every save fails");
        if (body != wantedBody)
            found.unaudited << QStringLiteral("function renkalo_audit_row is not the one the journal makes: changes "
                                              "may go unrecorded in renkalo_audit");
        // The joined settings must read exactly search_path=pg_catalog, <quoted schema>, pg_temp,
        // so any other path, or any extra setting, fails the comparison.
        if (functions.string(r, 3) != QStringLiteral("search_path=pg_catalog, %1, pg_temp").arg(quotedSchema))
            found.unaudited << QStringLiteral("function renkalo_audit_row has no pinned search_path (SET search_path "
                                              "= pg_catalog, %1, pg_temp): another role's temporary tables may "
                                              "stand in for the audit")
                                   .arg(quotedSchema);
        // acldefault for a function grants EXECUTE to PUBLIC, so a function whose proacl was never
        // set is reported here too.
        if (!functions.isNull(r, 4))
            found.unaudited << QStringLiteral("function renkalo_audit_row may be run by %1 (EXECUTE): they may make "
                                              "up audit rows")
                                   .arg(functions.string(r, 4));
    }
}

// What lets a role's own objects stand in for the journal's inside a function run
// with its owner's rights: temporary tables, which a session searches first unless
// its path says otherwise, and a function whose path is left to the caller.
void compareTemporarySchemas(PgDatabase &db, const QByteArray &schema, Differences &found)
{
    // Gives a row only when PUBLIC holds TEMPORARY on the current database. A database's default
    // ACL grants it, so a database whose ACL was never set is warned of.
    const PgResult temp = db.query(
        "SELECT pg_catalog.current_database() FROM pg_catalog.pg_database d, "
        "pg_catalog.aclexplode(coalesce(d.datacl, pg_catalog.acldefault('d', d.datdba))) a "
        "WHERE d.datname = pg_catalog.current_database() AND a.grantee = 0 AND a.privilege_type = 'TEMPORARY'");
    if (temp.rows() > 0)
        found.warnings << QStringLiteral("warning: every role may make temporary tables in this database (TEMP is "
                                         "granted to PUBLIC): REVOKE TEMP ON DATABASE %1 FROM PUBLIC")
                              .arg(temp.string(0, 0));
    // Other SECURITY DEFINER functions in the journal's schema that lack a setting of the form
    // search_path=...pg_temp without $user; the backslashes make the underscores literal in LIKE.
    // renkalo_audit_row is left to compareFunctions.
    const PgResult definers = db.query(
        "SELECT p.oid::regprocedure FROM pg_catalog.pg_proc p WHERE p.pronamespace = $1::oid AND p.prosecdef "
        "AND p.proname <> 'renkalo_audit_row' AND NOT EXISTS (SELECT 1 FROM pg_catalog.unnest(p.proconfig) s "
        "WHERE s LIKE 'search\\_path=%pg\\_temp' AND s NOT LIKE '%$user%') ORDER BY 1::text",
        {schema});
    for (int r = 0; r < definers.rows(); ++r)
        found.warnings << QStringLiteral("warning: function %1 runs with its owner's rights and no pinned search_path "
                                         "(SET search_path = pg_catalog, public, pg_temp): another role's objects "
                                         "may stand in for the tables it uses")
                              .arg(definers.string(r, 0));
}

// The journal's triggers, functions, rules, audit and grants against what `create`
// makes.
Differences compareWithCreate(PgDatabase &db)
{
    Differences found;
    // The journal's schema is the one whose fio table is visible on the search path. Its OID
    // drives every catalog query, and its quoted name fills the expected function bodies.
    const PgResult schema = db.query("SELECT c.relnamespace, pg_catalog.quote_ident(n.nspname) "
                                     "FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n "
                                     "ON n.oid = c.relnamespace WHERE c.relname = 'fio' "
                                     "AND pg_catalog.pg_table_is_visible(c.oid)");
    // With no visible fio, nothing is compared and no difference is reported.
    if (schema.rows() == 0)
        return found;
    const QByteArray oid = schema.string(0, 0).toUtf8();
    compareTriggers(db, oid, found);
    // True when some trigger running renkalo_audit_row in the schema is enabled ('O' or 'A'); this
    // decides whether audit-table faults stop saves.
    const bool audited = db.query("SELECT 1 FROM pg_catalog.pg_trigger t JOIN pg_catalog.pg_proc p "
                                  "ON p.oid = t.tgfoid JOIN pg_catalog.pg_class c ON c.oid = t.tgrelid "
                                  "WHERE p.proname = 'renkalo_audit_row' AND c.relnamespace = $1::oid "
                                  "AND t.tgenabled IN ('O', 'A')",
                                  {oid})
                             .rows() > 0;
    compareAuditTable(db, oid, audited, found);
    compareFunctions(db, oid, schema.string(0, 1), found);
    compareRules(db, oid, found);
    compareTemporarySchemas(db, oid, found);
    return found;
}

} // namespace

int JournalServerTool::check(const QString &name, QTextStream &out, QTextStream &err)
{
    const QString shown = shownJournal(name);
    PgDatabase db;
    try {
        // Any failure to open the journal ends the check as NOT USABLE with Failed; the Locked
        // code is not used here.
        db = openServerJournal(name, true);
    } catch (const Error &e) {
        err << "renkalo-db: " << shown << ": " << e.message() << "\n";
        out << shown << ": NOT USABLE: the database cannot be opened as a journal\n";
        return JournalFileTool::Failed;
    }
    QStringList problems;
    QStringList warnings;
    QStringList unaudited;
    try {
        // One snapshot for every count and value.
        db.exec("BEGIN ISOLATION LEVEL REPEATABLE READ, READ ONLY");
        QList<const TableSpec *> usable;
        for (const TableSpec *table : journalTables) {
            // A table that fails PgSchema::check is a problem and is left out of every later step.
            const QString problem = PgSchema::check(db, *table, QLatin1String(table->name), shown);
            if (!problem.isEmpty()) {
                problems << QStringLiteral("table %1: %2").arg(QLatin1String(table->name), problem);
                continue;
            }
            usable << table;
            const QString rows = db.queryOnce("SELECT count(*) FROM " + serverName(table->name)).string(0, 0);
            out << "table " << table->name << ": " << rows << " rows\n";
        }
        for (const TableSpec *table : std::as_const(usable)) {
            // Unreadable values are problems, so any one of them makes the journal NOT USABLE.
            problems << unreadableValues(db, *table);
            if (table->linkColumn < 0)
                continue;
            if (!PgSchema::linkIndexed(db, *table))
                warnings << QStringLiteral("warning: table %1 has no index on %2: the journal grows slow as it "
                                           "grows (renkalo-db index URI adds it)")
                                .arg(QLatin1String(table->name), QLatin1String(linkOf(*table)));
            // Days belong to patients and hours to days; orphans are counted only when the owner
            // table passed too.
            const TableSpec *owner = table == &JournalSchema::days() ? &JournalSchema::patients() : &JournalSchema::days();
            if (!usable.contains(owner))
                continue;
            // The first arg call fills %1 to %3 and the second fills %4 with n; a count of 0 adds
            // nothing.
            if (const qint64 n = rowsWithoutOwner(db, *table, *owner))
                warnings << QStringLiteral("warning: table %1: rows whose %2 (%3) does not exist: %4 (kept in the "
                                           "journal, never shown nor exported)")
                                .arg(QLatin1String(table->name),
                                     owner == &JournalSchema::patients() ? QStringLiteral("patient")
                                                                         : QStringLiteral("day"),
                                     QLatin1String(linkOf(*table)))
                                .arg(n);
        }
        // The catalog comparison runs only when at least one table is usable.
        if (!usable.isEmpty()) {
            Differences found = compareWithCreate(db);
            warnings << found.warnings;
            problems << found.unusable;
            unaudited = found.unaudited;
        }
        // Ends the read-only transaction; nothing was written in it.
        db.exec("ROLLBACK");
    } catch (const Error &e) {
        // On a failure, the warnings and problems found so far are printed first, and the
        // unaudited findings are not.
        for (const QString &w : std::as_const(warnings))
            out << "  " << w << "\n";
        for (const QString &p : std::as_const(problems))
            out << "  " << p << "\n";
        // A lock that outlasted the wait gives LOCKED and the Locked code; any other failure gives
        // NOT USABLE with Failed.
        if (isLockedError(e)) {
            reportJournalFailure(shown, e, err, JournalFileTool::Failed, JournalFileTool::Locked);
            out << shown << ": LOCKED: another program holds the journal locked; the check could not finish\n";
            return JournalFileTool::Locked;
        }
        err << "renkalo-db: " << shown << ": " << e.message() << "\n";
        out << shown << ": NOT USABLE\n";
        return JournalFileTool::Failed;
    }
    // Warnings are printed first, then problems and unaudited findings together.
    for (const QString &w : std::as_const(warnings))
        out << "  " << w << "\n";
    for (const QString &p : std::as_const(problems) + unaudited)
        out << "  " << p << "\n";
    // Problems outrank unaudited findings: both end with Failed, but the verdict line names only
    // the worse.
    if (!problems.isEmpty()) {
        out << shown << ": NOT USABLE\n";
        return JournalFileTool::Failed;
    }
    if (!unaudited.isEmpty()) {
        out << shown << ": NOT AUDITED: changes can go unrecorded in renkalo_audit\n";
        return JournalFileTool::Failed;
    }
    out << shown << ": OK\n";
    return JournalFileTool::Ok;
}

int JournalServerTool::index(const QString &name, QTextStream &out, QTextStream &err)
{
    const QString shown = shownJournal(name);
    try {
        // Opened writable, unlike check, because it creates indexes.
        PgDatabase db = openServerJournal(name, false);
        // All three tables must pass before any index is made; the first problem aborts with
        // Failed.
        for (const TableSpec *table : journalTables) {
            const QString problem = PgSchema::check(db, *table, QLatin1String(table->name), shown);
            if (!problem.isEmpty())
                throw Error(problem);
        }
        for (const TableSpec *table : {&JournalSchema::days(), &JournalSchema::hours()}) {
            const QByteArray link = linkOf(*table);
            // An existing index on the link column, whatever its name, is enough.
            if (PgSchema::linkIndexed(db, *table)) {
                out << "table " << table->name << ": " << link << " is indexed already\n";
                continue;
            }
            // The new journal's name, or one of its own beside what another tool made.
            const QByteArray base = serverName(table->name) + "_" + link.toLower();
            QByteArray index = base;
            // Tries the base name, then base_2, base_3 and so on, until no visible relation of any
            // kind bears the name, since indexes share their namespace with tables.
            for (int n = 2; db.query("SELECT 1 FROM pg_catalog.pg_class c WHERE c.relname = $1 "
                                     "AND pg_catalog.pg_table_is_visible(c.oid)",
                                     {index})
                                .rows() > 0;
                 ++n)
                index = base + "_" + QByteArray::number(n);
            db.exec(PgSchema::linkIndexStatement(*table, index));
            out << "table " << table->name << ": index " << index << " on " << link << " added\n";
        }
    } catch (const Error &e) {
        // Any failure, a lock included, gives Failed.
        err << "renkalo-db: " << shown << ": " << e.message() << "\n";
        return JournalFileTool::Failed;
    }
    return JournalFileTool::Ok;
}

} // namespace renkalo
