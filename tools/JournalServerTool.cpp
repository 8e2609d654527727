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
#include <QVariant>

namespace renkalo {

namespace {

const std::initializer_list<const TableSpec *> journalTables = {&JournalSchema::patients(), &JournalSchema::days(),
                                                                &JournalSchema::hours()};

QByteArray serverName(const char *name)
{
    return QByteArray(name).toLower();
}

QByteArray linkOf(const TableSpec &table)
{
    return QByteArray(table.columns[static_cast<std::size_t>(table.linkColumn)].name);
}

// Every stored value the program cannot read by the data sets' rules (a date out of
// the years 1 to 9999, "infinity"), read a batch at a time.
QStringList unreadableValues(PgDatabase &db, const TableSpec &table)
{
    QByteArray columns;
    for (const ColumnSpec &column : table.columns)
        columns += (columns.isEmpty() ? "" : ", ") + serverName(column.name);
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
    return db
        .queryOnce("SELECT count(*) FROM " + serverName(table.name) + " t WHERE NOT EXISTS (SELECT 1 FROM " +
                   serverName(owner.name) + " o WHERE o.id = t." + linkOf(table).toLower() + ")")
        .string(0, 0)
        .toLongLong();
}

// The change triggers and the audit that `create` installs: what is missing, as
// warnings (the journal works without them, but other workstations then see a
// change only at their next gesture, and no one's entries are recorded).
QStringList missingTriggers(PgDatabase &db)
{
    QStringList warnings;
    const PgResult triggers = db.query(
        "SELECT c.relname, coalesce(bool_or(p.proname = 'renkalo_notify'), false), "
        "coalesce(bool_or(p.proname = 'renkalo_audit_row'), false) FROM pg_catalog.pg_class c "
        "LEFT JOIN pg_catalog.pg_trigger t ON t.tgrelid = c.oid AND t.tgenabled <> 'D' "
        "LEFT JOIN pg_catalog.pg_proc p ON p.oid = t.tgfoid "
        "WHERE c.relname IN ('fio', 'sut', 'vremia') AND pg_catalog.pg_table_is_visible(c.oid) "
        "GROUP BY c.relname ORDER BY c.relname = 'vremia', c.relname = 'sut'");
    for (int r = 0; r < triggers.rows(); ++r) {
        const QString table = triggers.string(r, 0);
        const QString shown = table == u"fio" ? table : table.toUpper();
        if (triggers.string(r, 1) != u"t")
            warnings << QStringLiteral("warning: table %1 has no change trigger (%2_notify): the other "
                                       "workstations see its changes only at their next gesture")
                            .arg(shown, table);
        if (triggers.string(r, 2) != u"t")
            warnings << QStringLiteral("warning: table %1 has no audit trigger (%2_audit): its changes are not "
                                       "recorded in renkalo_audit")
                            .arg(shown, table);
    }
    const bool audit = db.query("SELECT 1 FROM pg_catalog.pg_class c WHERE c.relname = 'renkalo_audit' "
                                "AND c.relkind IN ('r', 'p') AND pg_catalog.pg_table_is_visible(c.oid)")
                           .rows() > 0;
    if (!audit)
        warnings << QStringLiteral("warning: there is no audit table renkalo_audit: no one's entries are recorded");
    return warnings;
}

} // namespace

int JournalServerTool::check(const QString &name, QTextStream &out, QTextStream &err)
{
    const QString shown = shownJournal(name);
    PgDatabase db;
    try {
        db = openServerJournal(name, true);
    } catch (const Error &e) {
        err << "renkalo-db: " << shown << ": " << e.message() << "\n";
        out << shown << ": NOT USABLE: the database cannot be opened as a journal\n";
        return JournalFileTool::Failed;
    }
    QStringList problems;
    QStringList warnings;
    try {
        // One snapshot for every count and value.
        db.exec("BEGIN ISOLATION LEVEL REPEATABLE READ, READ ONLY");
        QList<const TableSpec *> usable;
        for (const TableSpec *table : journalTables) {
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
            problems << unreadableValues(db, *table);
            if (table->linkColumn < 0)
                continue;
            if (!PgSchema::linkIndexed(db, *table))
                warnings << QStringLiteral("warning: table %1 has no index on %2: the journal grows slow as it "
                                           "grows (renkalo-db index URI adds it)")
                                .arg(QLatin1String(table->name), QLatin1String(linkOf(*table)));
            const TableSpec *owner = table == &JournalSchema::days() ? &JournalSchema::patients() : &JournalSchema::days();
            if (!usable.contains(owner))
                continue;
            if (const qint64 n = rowsWithoutOwner(db, *table, *owner))
                warnings << QStringLiteral("warning: table %1: rows whose %2 (%3) does not exist: %4 (kept in the "
                                           "journal, never shown nor exported)")
                                .arg(QLatin1String(table->name),
                                     owner == &JournalSchema::patients() ? QStringLiteral("patient")
                                                                         : QStringLiteral("day"),
                                     QLatin1String(linkOf(*table)))
                                .arg(n);
        }
        if (!usable.isEmpty())
            warnings << missingTriggers(db);
        db.exec("ROLLBACK");
    } catch (const Error &e) {
        for (const QString &w : std::as_const(warnings))
            out << "  " << w << "\n";
        for (const QString &p : std::as_const(problems))
            out << "  " << p << "\n";
        if (isLockedError(e)) {
            reportJournalFailure(shown, e, err, JournalFileTool::Failed, JournalFileTool::Locked);
            out << shown << ": LOCKED: another program holds the journal locked; the check could not finish\n";
            return JournalFileTool::Locked;
        }
        err << "renkalo-db: " << shown << ": " << e.message() << "\n";
        out << shown << ": NOT USABLE\n";
        return JournalFileTool::Failed;
    }
    for (const QString &w : std::as_const(warnings))
        out << "  " << w << "\n";
    if (!problems.isEmpty()) {
        for (const QString &p : std::as_const(problems))
            out << "  " << p << "\n";
        out << shown << ": NOT USABLE\n";
        return JournalFileTool::Failed;
    }
    out << shown << ": OK\n";
    return JournalFileTool::Ok;
}

int JournalServerTool::index(const QString &name, QTextStream &out, QTextStream &err)
{
    const QString shown = shownJournal(name);
    try {
        PgDatabase db = openServerJournal(name, false);
        for (const TableSpec *table : journalTables) {
            const QString problem = PgSchema::check(db, *table, QLatin1String(table->name), shown);
            if (!problem.isEmpty())
                throw Error(problem);
        }
        for (const TableSpec *table : {&JournalSchema::days(), &JournalSchema::hours()}) {
            const QByteArray link = linkOf(*table);
            if (PgSchema::linkIndexed(db, *table)) {
                out << "table " << table->name << ": " << link << " is indexed already\n";
                continue;
            }
            // The new journal's name, or one of its own beside what another tool made.
            const QByteArray base = serverName(table->name) + "_" + link.toLower();
            QByteArray index = base;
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
        err << "renkalo-db: " << shown << ": " << e.message() << "\n";
        return JournalFileTool::Failed;
    }
    return JournalFileTool::Ok;
}

} // namespace renkalo
