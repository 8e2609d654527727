/*
 * Implements the renkalo-db command line's journal commands. run picks a command by its word and
 * the number of arguments, then either handles create, check and index here or passes the rest to
 * the import, report, KDIGO, copy and audit tools. A path that names a server goes to the server
 * version of each command; a file path is opened through JournalConnection or SQLite directly.
 * check opens the tables as the program does and then reads every value by the program's rules. It
 * keeps problems, which make the file unusable, apart from warnings, which do not, and turns the
 * outcome into the exit codes Ok, Failed or Locked.
 */
#include "JournalFileTool.h"

#include "DayNumberText.h"
#include "Errors.h"
#include "JetImport.h"
#include "JournalAuditTool.h"
#include "JournalConnection.h"
#include "JournalCopyTool.h"
#include "JournalKdigoTool.h"
#include "JournalOpening.h"
#include "JournalReportTool.h"
#include "JournalSchema.h"
#include "JournalServerTool.h"
#include "PgDatabase.h"
#include "PgSchema.h"
#include "SqliteStatement.h"
#include "SqliteTransaction.h"
#include "StoredText.h"
#include "TableDataSet.h"
#include "TerminalPassword.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include <sqlite3.h>

#include <cmath>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace renkalo {

// Refuses a database that already holds journal tables, so an existing journal is never written
// over. Otherwise it sends the whole schema as one BEGIN/COMMIT script, so the tables are made
// inside a single transaction.
int JournalFileTool::createOnServer(const QString &name, QTextStream &out, QTextStream &err)
{
    // Worked out before connecting, so the catch block below can also use it in its message.
    const QString shown = PgDatabase::displayName(name);
    try {
        PgDatabase db = TerminalPassword::connect(name);
        if (PgSchema::hasJournalTables(db)) {
            err << "renkalo-db: " << shown << " already holds a journal's tables; nothing was written\n";
            return Failed;
        }
        db.exec("BEGIN;\n" + PgSchema::createStatements() + "COMMIT;\n");
    } catch (const PgError &e) {
        err << "renkalo-db: cannot create " << shown << ": " << e.message() << "\n";
        return Failed;
    }
    out << "Created an empty journal: " << shown << "\n";
    return Ok;
}

// Makes the file with O_EXCL, then fills it with the schema and the weight column in one
// transaction. If SQLite fails at any step, the file this call made is unlinked, so no half-made
// journal is left behind.
int JournalFileTool::create(const QString &path, QTextStream &out, QTextStream &err)
{
    if (PgDatabase::isServerName(path))
        return createOnServer(path, out, err);
    // A side file left by an interrupted writer would be applied to the new file.
    for (const char *suffix : {"", "-journal", "-wal", "-shm"}) {
        const QString name = path + QLatin1String(suffix);
        struct stat st {};
        if (lstat(QFile::encodeName(name).constData(), &st) == 0) {
            err << "renkalo-db: " << name << " already exists; nothing was written\n";
            return Failed;
        }
    }
    const QByteArray native = QFile::encodeName(path);
    // O_CREAT with O_EXCL fails if the file appeared after the checks above, and also fails on a
    // symbolic link at the path instead of following it.
    const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) {
        err << "renkalo-db: cannot create " << path << ": " << QString::fromLocal8Bit(strerror(errno)) << "\n";
        return Failed;
    }
    // The mode given to open is reduced by the umask; fchmod on the descriptor then sets owner
    // read and write exactly.
    fchmod(fd, S_IRUSR | S_IWUSR);
    ::close(fd);

    sqlite3 *db = nullptr;
    // Opened without SQLITE_OPEN_CREATE, so only the file made above is used. SQLite takes a
    // zero-length file as an empty database.
    int rc = sqlite3_open_v2(native.constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    QString problem;
    if (rc == SQLITE_OK) {
        // If a statement fails, sqlite3_exec stops there and the error is kept; the file is then
        // removed below, whatever the transaction's state.
        const QByteArray sql = "BEGIN;\n" + JournalSchema::createStatements() +
                               JournalSchema::weightColumnStatement() + "COMMIT;\n";
        if (sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
            problem = QString::fromUtf8(sqlite3_errmsg(db));
    } else {
        // A null handle means SQLite could not allocate one. Otherwise the handle holds the error
        // message and still has to be closed.
        problem = QString::fromUtf8(db ? sqlite3_errmsg(db) : "out of memory");
    }
    // Closed on every path before the unlink; sqlite3_close_v2 accepts a null pointer.
    sqlite3_close_v2(db);
    if (!problem.isEmpty()) {
        ::unlink(native.constData());
        err << "renkalo-db: cannot create " << path << ": " << problem << "\n";
        return Failed;
    }
    out << "Created an empty journal: " << path << "\n";
    return Ok;
}

namespace {

// Whether the side file of the rollback journal holds a journal: a writer left it
// (or is at work). Once SQLite has rolled it back, it is gone, empty or zeroed.
bool rollbackJournalPresent(const QString &path)
{
    QFile journal(path + QLatin1String("-journal"));
    char first = 0;
    // A missing or unreadable side file, an empty one, or one whose first byte is zero all count
    // as holding no journal.
    return journal.open(QIODevice::ReadOnly) && journal.read(&first, 1) == 1 && first != 0;
}

// Whether the program can read a stored value into the column, by the reader's
// own rules: 32-bit integers; date-times as the texts the date reader takes or as
// Julian days of years 1 to 9999.
bool readable(sqlite3_stmt *stmt, int column, ColumnKind kind)
{
    const int type = sqlite3_column_type(stmt, column);
    // NULL is readable in every kind of column.
    if (type == SQLITE_NULL)
        return true;
    switch (kind) {
    case ColumnKind::Integer: {
        // A REAL or TEXT value in an integer column fails on its type, even if converting it would
        // fit. For example, 2147483648 stored as INTEGER fails the upper bound by one.
        const qint64 v = sqlite3_column_int64(stmt, column);
        return type == SQLITE_INTEGER && v >= std::numeric_limits<qint32>::min() &&
               v <= std::numeric_limits<qint32>::max();
    }
    case ColumnKind::DateTime: {
        // Numbers are taken as Julian days and converted to the program's day number. NaN or
        // infinity fails isfinite, and the upper bound itself is excluded.
        if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) {
            const double day = DayNumberText::fromJulianDay(sqlite3_column_double(stmt, column));
            return std::isfinite(day) && day >= -693593.0 && day < 2958466.0;
        }
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, column));
        // Text, and a blob read as text, goes to the date reader together with its byte length, so
        // the reader does not depend on a terminating zero.
        return DayNumberText::parse(text, sqlite3_column_bytes(stmt, column)).has_value();
    }
    case ColumnKind::Text:
        return true;
    }
    // Only reached for a kind value outside the three cases above.
    return false;
}

QString storedText(sqlite3_stmt *stmt, int column)
{
    // The stored bytes are read with their length and passed through visibleText for the message
    // lines, with the largest int as its second argument.
    return visibleText(QByteArrayView(reinterpret_cast<const char *>(sqlite3_column_text(stmt, column)),
                                      sqlite3_column_bytes(stmt, column)),
                       std::numeric_limits<int>::max());
}

// Every value of the table the program cannot read: table, key, column and the
// stored text.
QStringList unreadableValues(sqlite3 *db, const TableSpec &table)
{
    QByteArray columns;
    for (const ColumnSpec &column : table.columns)
        columns += (columns.isEmpty() ? "\"" : ", \"") + QByteArray(column.name) + "\"";
    // The first column is taken as the row's ID: rows are sorted by it, and each message quotes
    // it.
    SqliteStatement select(db, "SELECT " + columns + " FROM \"" + table.name + "\" ORDER BY 1");
    QStringList found;
    while (select.step()) {
        // Every column of every row is tested, so one row can add several lines.
        for (int c = 0; c < static_cast<int>(table.columns.size()); ++c) {
            if (!readable(select.handle(), c, table.columns[c].kind))
                found << QStringLiteral("unreadable value: table %1, ID %2, column %3: '%4'")
                             .arg(QLatin1String(table.name), storedText(select.handle(), 0),
                                  QLatin1String(table.columns[c].name), storedText(select.handle(), c));
        }
    }
    return found;
}

// The patients' weights that are no number ('NaN', 'heavy'): the program leaves
// them unused, and a copy refuses them.
QStringList unreadableWeights(sqlite3 *db)
{
    // Looks for VES among the table's columns in any letter case. A journal without the column has
    // nothing to report.
    SqliteStatement column(
        db, QByteArray("SELECT 1 FROM pragma_table_info('fio') WHERE name = 'VES' COLLATE NOCASE"));
    if (!column.step())
        return {};
    // Only SQLite's storage class is tested: any value stored as text or blob is listed whatever
    // it says, while any integer or real passes here.
    SqliteStatement select(db,
                           QByteArray("SELECT ID, VES FROM fio WHERE typeof(VES) NOT IN ('null', 'integer', "
                                      "'real') ORDER BY ID"));
    QStringList found;
    while (select.step())
        found << QStringLiteral("unreadable value: table fio, ID %1, column VES: '%2'")
                     .arg(storedText(select.handle(), 0), storedText(select.handle(), 1));
    return found;
}

// Without AUTOINCREMENT, SQLite gives the key of the last row, once deleted, to
// the next new row: another program's link to the deleted row then points at it.
bool reusesKeys(sqlite3 *db, const TableSpec &table)
{
    // The stored CREATE statement of the table, matched by name in any letter case.
    SqliteStatement definition(
        db, "SELECT sql FROM sqlite_schema WHERE type = 'table' AND name = ? COLLATE NOCASE");
    definition.bindText(1, QByteArray(table.name));
    static const QRegularExpression autoincrement(QStringLiteral("\\bAUTOINCREMENT\\b"),
                                                  QRegularExpression::CaseInsensitiveOption);
    // A whole-word search for AUTOINCREMENT in any letter case. A table with no row in
    // sqlite_schema gives false, so no warning is raised for it.
    return definition.step() && !autoincrement.match(definition.columnText(0)).hasMatch();
}

// The columns of the index `name`, in order, joined by commas.
QString indexColumns(sqlite3 *db, const QByteArray &name)
{
    SqliteStatement columns(db, "SELECT group_concat(name, ',') FROM "
                                "(SELECT name FROM pragma_index_info(?1) ORDER BY seqno)");
    columns.bindText(1, name);
    return columns.step() ? columns.columnText(0) : QString();
}

// This program's hours' index of older journals holds the link alone: the
// hours' values are then read from the table, row by row.
bool hoursIndexIsOld(sqlite3 *db)
{
    // Old means exactly the single column IDT, in any letter case; any other column list is not
    // old.
    return indexColumns(db, "VREMIA_IDT").compare(u"IDT", Qt::CaseInsensitive) == 0;
}

// Rows whose link leads to no row of its master: kept in the file, never shown in
// the grids nor exported. A days' row counts whatever its hours.
qint64 rowsWithoutOwner(sqlite3 *db, const TableSpec &table, const TableSpec &owner)
{
    // The link is the column that linkColumn marks; the owner's key is taken to be the owner's
    // first column.
    const QByteArray link(table.columns[static_cast<std::size_t>(table.linkColumn)].name);
    // NOT EXISTS also counts rows whose link is NULL, since NULL = key is never true. For example,
    // 3 day rows that link to patient 7, when no patient 7 exists, give 3.
    SqliteStatement count(db, "SELECT count(*) FROM \"" + QByteArray(table.name) + "\" AS t WHERE NOT EXISTS "
                              "(SELECT 1 FROM \"" + QByteArray(owner.name) + "\" AS o WHERE o.\"" +
                              QByteArray(owner.columns[0].name) + "\" = t.\"" + link + "\")");
    return count.step() ? count.columnInt(0) : 0;
}

QString indexWarning(const TableSpec &table)
{
    return QStringLiteral("warning: table %1 has no index on %2: the journal grows slow as it grows "
                          "(renkalo-db index PATH adds it)")
        .arg(QLatin1String(table.name), QLatin1String(table.columns[static_cast<std::size_t>(table.linkColumn)].name));
}

} // namespace

// Checks all three tables first and stops at the first problem, so no index is added to a journal
// the program would refuse. Then, for days and hours, it adds a link index under a free name, or
// rebuilds an older hours' index that held only the link.
int JournalFileTool::index(const QString &path, QTextStream &out, QTextStream &err)
{
    if (PgDatabase::isServerName(path))
        return JournalServerTool::index(path, out, err);
    JournalConnection connection(path);
    try {
        connection.open();
        sqlite3 *db = connection.handle();
        for (const TableSpec *table : {&JournalSchema::patients(), &JournalSchema::days(), &JournalSchema::hours()}) {
            const QString problem = JournalSchema::check(db, *table, QLatin1String(table->name));
            if (!problem.isEmpty())
                throw Error(problem);
        }
        for (const TableSpec *table : {&JournalSchema::days(), &JournalSchema::hours()}) {
            const QByteArray link(table->columns[static_cast<std::size_t>(table->linkColumn)].name);
            // The old index is dropped and remade inside one transaction, which is committed only
            // after both statements have run.
            if (table == &JournalSchema::hours() && hoursIndexIsOld(db)) {
                SqliteTransaction rebuild(db);
                SqliteStatement(db, "DROP INDEX VREMIA_IDT").step();
                SqliteStatement(db, JournalSchema::hoursIndexStatement()).step();
                rebuild.commit();
                out << "table VREMIA: index VREMIA_IDT on IDT now holds the hours' values too\n";
                // continue skips the linkIndexed test and the new-name path for the hours' table.
                continue;
            }
            if (JournalSchema::linkIndexed(db, *table)) {
                out << "table " << table->name << ": " << link << " is indexed already\n";
                continue;
            }
            // A name of its own, beside whatever indexes another tool made.
            QByteArray name = QByteArray(table->name) + "_" + link;
            // Tries TABLE_LINK, then TABLE_LINK_2, TABLE_LINK_3 and so on, until no object of that
            // name exists in any letter case. sqlite_schema holds tables, indexes, views and
            // triggers, which share one namespace.
            for (int n = 2;; ++n) {
                SqliteStatement taken(db, QByteArray("SELECT 1 FROM sqlite_schema WHERE name = ? COLLATE NOCASE"));
                taken.bindText(1, name);
                if (!taken.step())
                    break;
                name = QByteArray(table->name) + "_" + link + "_" + QByteArray::number(n);
            }
            // The hours' index holds their values too, as in a new journal.
            const QByteArray columns =
                table == &JournalSchema::hours() ? JournalSchema::hoursIndexColumns() : "\"" + link + "\"";
            SqliteStatement create(db, "CREATE INDEX \"" + name + "\" ON \"" + table->name + "\" (" + columns + ")");
            create.step();
            // The line names only the link column, even when the hours' index holds more columns.
            out << "table " << table->name << ": index " << name << " on " << link << " added\n";
        }
    } catch (const Error &e) {
        err << "renkalo-db: " << path << ": " << e.message() << "\n";
        return Failed;
    }
    return Ok;
}

// Any problem makes the verdict NOT USABLE (Failed), unless one of them came from a lock, which
// gives LOCKED. Warnings alone still end in OK.
int JournalFileTool::check(const QString &path, QTextStream &out, QTextStream &err)
{
    if (PgDatabase::isServerName(path))
        return JournalServerTool::check(path, out, err);
    // A folder is refused before SQLite is asked to open it.
    if (QFileInfo(path).isDir()) {
        err << "renkalo-db: " << path << ": is a folder, not a journal file\n";
        out << path << ": NOT USABLE: the path is a folder\n";
        return Failed;
    }
    // Opened for writing (never created), as the program opens it: a transaction a
    // crashed writer left unfinished is rolled back then, which a reader alone
    // cannot do. Nothing else is written.
    const bool leftJournal = rollbackJournalPresent(path);
    QStringList problems;
    QStringList warnings;
    JournalConnection connection(path);
    try {
        connection.open();
    } catch (const Error &e) {
        // A lock while opening means nothing was checked, so Locked is returned at once.
        if (isLockedError(e)) {
            reportJournalFailure(path, e, err, Failed, Locked);
            out << path << ": LOCKED: another program holds the file locked; nothing could be checked\n";
            return Locked;
        }
        err << "renkalo-db: " << path << ": " << e.message() << "\n";
        // With a side journal present, the open also had to roll it back, so the message adds what
        // that needs.
        if (leftJournal)
            out << "  a transaction was left unfinished; rolling it back needs write access to the file and "
                   "its "
                   "folder\n";
        out << path << ": NOT USABLE: the file cannot be opened as a journal\n";
        return Failed;
    }
    // Present before the open and absent after it: the open rolled the transaction back.
    if (leftJournal && !rollbackJournalPresent(path))
        out << "  an unfinished transaction (its writer had stopped) was rolled back\n";
    bool locked = false;
    // Records a failed step as a problem and remembers whether any failure was a lock, which turns
    // the final verdict from NOT USABLE into LOCKED.
    const auto problem = [&](const QString &where, const Error &e) {
        locked = locked || isLockedError(e);
        problems << QStringLiteral("%1: %2").arg(where, e.message());
    };
    try {
        // integrity_check returns the single row 'ok' when the file is sound, and otherwise one
        // row for each fault it finds; each such row becomes a problem.
        SqliteStatement integrity(connection.handle(), QByteArray("PRAGMA integrity_check"));
        while (integrity.step()) {
            const QString line = integrity.columnText(0);
            if (line != u"ok")
                problems << QStringLiteral("integrity: %1").arg(line);
        }
    } catch (const Error &e) {
        problem(QStringLiteral("integrity"), e);
    }
    // The tables are opened exactly as the program opens them, so that a schema
    // the program would refuse is found here; then every value is read by the
    // program's rules.
    for (const TableSpec *definition : {&JournalSchema::patients(), &JournalSchema::days(), &JournalSchema::hours()}) {
        TableDataSet table(*definition, &connection, nullptr);
        table.setObjectName(QLatin1String(definition->name));
        try {
            table.open();
            out << "table " << definition->name << ": " << table.recordCount() << " rows\n";
        } catch (const Error &e) {
            problem(QStringLiteral("table %1").arg(QLatin1String(definition->name)), e);
        }
        // The reads below name the expected columns in SQL, so a table whose schema check fails is
        // skipped here. The check's own text is not added to the problems.
        if (!JournalSchema::check(connection.handle(), *definition, QString()).isEmpty())
            continue;
        try {
            problems << unreadableValues(connection.handle(), *definition);
            if (definition == &JournalSchema::patients())
                problems << unreadableWeights(connection.handle());
            if (!JournalSchema::linkIndexed(connection.handle(), *definition))
                warnings << indexWarning(*definition);
            if (reusesKeys(connection.handle(), *definition))
                warnings << QStringLiteral(
                                "warning: table %1 has no AUTOINCREMENT: the keys of deleted rows may be "
                                "given to new rows")
                                .arg(QLatin1String(definition->name));
            // Days belong to patients and hours to days; patients have no owner.
            const TableSpec *owner = definition == &JournalSchema::days()    ? &JournalSchema::patients()
                                     : definition == &JournalSchema::hours() ? &JournalSchema::days()
                                                                              : nullptr;
            // Rows without an owner are only counted when the owner's schema also checks out,
            // because the query names the owner's key column.
            if (owner && JournalSchema::check(connection.handle(), *owner, QString()).isEmpty()) {
                // Zero adds no warning. For example, 3 hour rows linking to deleted days give one
                // warning that ends in 3.
                if (const qint64 n = rowsWithoutOwner(connection.handle(), *definition, *owner))
                    warnings << QStringLiteral("warning: table %1: rows whose %2 (%3) does not exist: %4 (kept "
                                               "in the file, never shown nor exported)")
                                    .arg(QLatin1String(definition->name),
                                         owner == &JournalSchema::patients() ? QStringLiteral("patient")
                                                                              : QStringLiteral("day"),
                                         QLatin1String(definition->columns[static_cast<std::size_t>(
                                                                               definition->linkColumn)]
                                                           .name))
                                    .arg(n);
            }
        } catch (const Error &e) {
            problem(QStringLiteral("table %1").arg(QLatin1String(definition->name)), e);
        }
    }
    // Warnings are printed first and never change the verdict by themselves.
    for (const QString &w : std::as_const(warnings))
        out << "  " << w << "\n";
    if (!problems.isEmpty()) {
        for (const QString &p : std::as_const(problems))
            out << "  " << p << "\n";
        // A single lock among the problems gives LOCKED, even when other problems are listed,
        // because the check could not finish.
        if (locked) {
            out << path << ": LOCKED: another program holds the file locked; the check could not finish\n";
            return Locked;
        }
        out << path << ": NOT USABLE\n";
        return Failed;
    }
    out << path << ": OK\n";
    return Ok;
}

// arguments[0] is the program, arguments[1] the command word, and the count must fit the command:
// 'renkalo-db check J.mdb' has three arguments and goes to check. A known word with the wrong
// count falls through to the usage text and exit code 2.
int JournalFileTool::run(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    if (arguments.size() == 3 && arguments[1] == u"create")
        return create(arguments[2], out, err);
    if (arguments.size() == 3 && arguments[1] == u"check")
        return check(arguments[2], out, err);
    if (arguments.size() == 3 && arguments[1] == u"index")
        return index(arguments[2], out, err);
    // import receives only the arguments after its word; export, report, kdigo and audit receive
    // the whole list.
    if (arguments.size() >= 2 && arguments[1] == u"import")
        return JetImport::run(arguments.mid(2), out, err);
    if (arguments.size() >= 3 && arguments[1] == u"export")
        return JournalReportTool::exportCsv(arguments, out, err);
    if (arguments.size() >= 3 && arguments[1] == u"report")
        return JournalReportTool::report(arguments, out, err);
    if (arguments.size() >= 3 && arguments[1] == u"kdigo")
        return JournalKdigoTool::kdigo(arguments, out, err);
    if (arguments.size() == 3 && arguments[1] == u"upgrade")
        return JournalKdigoTool::upgrade(arguments[2], out, err);
    if (arguments.size() == 4 && arguments[1] == u"copy")
        return JournalCopyTool::copy(arguments[2], arguments[3], out, err);
    if (arguments.size() >= 2 && arguments[1] == u"audit")
        return JournalAuditTool::audit(arguments, out, err);
    err << "renkalo-db: no such command, or wrong arguments\n" << usage();
    return Usage;
}

// The exit statuses listed in the text match the values of ExitCode.
QString JournalFileTool::usage()
{
    return QStringLiteral("Usage: renkalo-db create PATH   make a new empty journal (never overwrites)\n"
                          "       renkalo-db create URI    make the journal's tables in an empty database on a\n"
                          "                                PostgreSQL server (postgresql://host/database)\n"
                          "       renkalo-db check PATH    check that the program can use a journal\n"
                          "       renkalo-db index PATH    add the indexes a journal made by another tool lacks\n"
                          "       renkalo-db import [--force] [--time-limit SECONDS] OLD.mdb NEW\n"
                          "                                a new journal from a Jet 4 (Access) one; the reading\n"
                          "                                stops after SECONDS (1 to 86400, 120 when not given)\n"
                          "       renkalo-db export PATH --csv OUT [--patient ID] [--force]\n"
                          "                                the journal, or one patient, as CSV\n"
                          "       renkalo-db report PATH --patient ID --pdf OUT [--force]\n"
                          "                                a patient's diuresis report as PDF\n"
                          "       renkalo-db kdigo PATH --patient ID [--weight KG]\n"
                          "                                a patient's urine output per kg and KDIGO urine-output\n"
                          "                                stages as CSV (--weight overrides the stored weight)\n"
                          "       renkalo-db upgrade PATH  add the weight column VES to an older journal\n"
                          "       renkalo-db backup PATH [DEST]\n"
                          "                                a checked backup now, into DEST (a folder or a new file)\n"
                          "                                or by default the backups folder beside the journal\n"
                          "       renkalo-db backups PATH  the journal's backups: time, rows per table, size, check\n"
                          "       renkalo-db restore BACKUP PATH\n"
                          "                                put a checked backup in the journal's place, keeping the\n"
                          "                                journal as NAME.before-restore-TIME.mdb; refused while a\n"
                          "                                program has the journal open\n"
                          "       renkalo-db copy SRC DST  the whole journal, every ID kept, from a file or a server\n"
                          "                                (URI) into a new file or an empty server database\n"
                          "       renkalo-db audit URI --patient ID [--format csv|text]\n"
                          "                                a patient's history from a server journal's audit, as CSV\n"
                          "                                (UTC, raw values) or as a table for people (local times,\n"
                          "                                the patient's name, each change as ML: 60 → 75)\n"
                          "       renkalo-db backup URI DEST.mdb\n"
                          "                                a server journal into a new, checked journal file\n"
                          "       renkalo-db --help | --version\n\n"
                          "Creates and checks the journal files of Renkalo, SQLite databases named Renkalo.mdb.\n"
                          "Exit status: 0 success, 1 not created or not usable, 2 a wrong command line,\n"
                          "3 another program held the journal locked for longer than 5 s.\n\n"
                          "A server's password: keep it in ~/.pgpass (host:port:database:user:password, mode\n"
                          "0600), where libpq finds it, rather than in the URI on the command line, which other\n"
                          "users of the machine can read. A password in a URI is never printed, and is wiped\n"
                          "from the command line as soon as it is read. A password the server asks for and\n"
                          "libpq has not got is asked for on the terminal; -W (--password), anywhere on the\n"
                          "command line, asks for it before connecting.\n");
}

} // namespace renkalo
