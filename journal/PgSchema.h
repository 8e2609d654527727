#pragma once

#include "JournalSchema.h"

#include <QByteArray>
#include <QString>

namespace renkalo {

class PgDatabase;

// The journal's three tables on a PostgreSQL server: the same tables and columns as
// the file's, named without quotes (the server keeps them in lower case, and every
// statement, the program's or an administrator's, may write them in any case).
// Keys are identity columns, which never give a key again after a delete; dates are
// timestamps kept to the millisecond. Beside the tables: the triggers that tell the
// other workstations of every change, and the audit of who changed what.
class PgSchema {
public:
    // The channel the change triggers notify, once per changing statement.
    static QByteArray channel() { return "renkalo_journal"; }

    // Everything `create` makes in an empty database, in one script; the tables go
    // into the session's current schema.
    static QByteArray createStatements();
    // The audit's two functions, made or made again as `create` makes them (their
    // search path pinned, their tables named with the schema, no right for PUBLIC):
    // part of createStatements(), and what `upgrade` runs on an older journal.
    static QByteArray auditFunctionStatements();
    // The body of the change triggers' function.
    static QByteArray notifyBody();
    // The body of the audit's trigger function, with %1$s for the journal's schema.
    static QByteArray auditRowBody();
    // The body of renkalo_audit_of(patient), through which an auditor reads a
    // patient's history with the patient's name and each row's day; %1$s as above.
    static QByteArray auditOfBody();

    // Checks the table on the server as JournalSchema::check does a file's; the
    // error text, or empty.
    static QString check(PgDatabase &db, const TableSpec &table, const QString &dataSetName,
                         const QString &journal);
    // Why the connection's user may only read the journal, or empty.
    static QString whyReadOnly(PgDatabase &db, const QString &journal);
    static QString readOnlyText(const QString &user, const QString &journal);
    // Waits for another workstation's locks no longer than the busy timeout, and a
    // statement that runs away stopped after six: the program's and renkalo-db's.
    static QByteArray waitStatements(int busyTimeoutMs);
    // A session of the program in one round trip: dates as ISO text, lock waits
    // no longer than the busy timeout (a runaway statement stopped after six),
    // listening for the other workstations' changes; its result is one row:
    // whether the triggers notify, whether the user may write (null without the
    // tables), the user.
    static QByteArray sessionStatements(int busyTimeoutMs);
    // The type name a server's column type stands for, as JournalSchema::typeName.
    static QString typeName(const QString &dataType);
    // The statement's text with the file's "?" placeholders as the server's $1, $2...
    static QByteArray numbered(const QByteArray &sql);
    // Whether the days' or the hours' table has an index led by its link (IDN,
    // IDT), which a patient's days and a day's hours are read through.
    static bool linkIndexed(PgDatabase &db, const TableSpec &table);
    // The statement that makes the link's index `name` as a new journal has it
    // (the hours' holding their values too).
    static QByteArray linkIndexStatement(const TableSpec &table, const QByteArray &name);
    // Whether the database holds any of the journal's tables.
    static bool hasJournalTables(PgDatabase &db);
};

} // namespace renkalo
