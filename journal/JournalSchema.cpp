#include "JournalSchema.h"

#include "Errors.h"
#include "SqliteStatement.h"

#include <algorithm>

#include <sqlite3.h>

namespace renkalo {

const TableSpec &JournalSchema::patients()
{
    // The name column takes at most 50 characters and shows 60 wide; with link -1 the patients
    // have no master row.
    static const TableSpec table{"fio",
                               {{"ID", ColumnKind::Integer, "AutoInc"}, {"fio", ColumnKind::Text, "WideString", 50, 60}},
                               -1};
    return table;
}

const TableSpec &JournalSchema::days()
{
    // Link column 1 is IDN, which ties a day to its patient; linkIndexed looks for an index led by
    // it.
    static const TableSpec table{"SUT",
                               {{"ID", ColumnKind::Integer, "AutoInc"},
                                {"IDN", ColumnKind::Integer, "Integer"},
                                {"SUT", ColumnKind::DateTime, "DateTime"},
                                {"SUTML", ColumnKind::Integer, "Integer"}},
                               1};
    return table;
}

const TableSpec &JournalSchema::hours()
{
    // Link column 1 is IDT, which ties an hour to its day.
    static const TableSpec table{"VREMIA",
                               {{"ID", ColumnKind::Integer, "AutoInc"},
                                {"IDT", ColumnKind::Integer, "Integer"},
                                {"VREMIA", ColumnKind::DateTime, "DateTime"},
                                {"ML", ColumnKind::Integer, "Integer"}},
                               1};
    return table;
}

QString JournalSchema::typeName(const QString &declaredType)
{
    // The name without its size, "VARCHAR(50)" as "VARCHAR", blanks folded.
    QString t = declaredType.toUpper();
    // Cutting at the first parenthesis turns "varchar(50)" into "VARCHAR"; simplified then folds
    // inner runs of blanks, so "UNSIGNED  BIG INT" still matches.
    const qsizetype paren = t.indexOf(u'(');
    if (paren >= 0)
        t.truncate(paren);
    t = t.simplified();

    // Matching is exact on the whole uppercased name, so an unlisted spelling such as "INT
    // UNSIGNED" maps to "Unknown".
    static const struct {
        const char *declared;
        const char *name;
    } names[] = {
        {"TINYINT", "Byte"},       {"BYTE", "Byte"},
        {"INT1", "Byte"},          {"SMALLINT", "Smallint"},
        {"INT2", "Smallint"},      {"SHORT", "Smallint"},
        {"INT", "Integer"},        {"INTEGER", "Integer"},
        {"INT4", "Integer"},       {"MEDIUMINT", "Integer"},
        {"LONG", "Integer"},       {"COUNTER", "Integer"},
        {"AUTOINCREMENT", "Integer"},
        {"BIGINT", "LargeInt"},    {"INT8", "LargeInt"},
        {"INT64", "LargeInt"},     {"UNSIGNED BIG INT", "LargeInt"},
        {"REAL", "Float"},         {"FLOAT", "Float"},
        {"FLOAT4", "Float"},       {"FLOAT8", "Float"},
        {"DOUBLE", "Float"},       {"DOUBLE PRECISION", "Float"},
        {"SINGLE", "Float"},       {"DECIMAL", "BCD"},
        {"NUMERIC", "BCD"},        {"NUMBER", "BCD"},
        {"MONEY", "Currency"},     {"CURRENCY", "Currency"},
        {"DATE", "Date"},          {"TIME", "Time"},
        {"DATETIME", "DateTime"},  {"TIMESTAMP", "DateTime"},
        {"CHAR", "String"},        {"VARCHAR", "String"},
        {"CHARACTER", "String"},   {"VARYING CHARACTER", "String"},
        {"NCHAR", "WideString"},   {"NVARCHAR", "WideString"},
        {"NATIVE CHARACTER", "WideString"},
        {"TEXT", "WideString"},    {"NTEXT", "WideMemo"},
        {"CLOB", "WideMemo"},      {"MEMO", "WideMemo"},
        {"BOOLEAN", "Boolean"},    {"BOOL", "Boolean"},
        {"BIT", "Boolean"},        {"BLOB", "Blob"},
        {"", "Unknown"},
    };
    for (const auto &n : names) {
        if (t == QLatin1String(n.declared))
            return QLatin1String(n.name);
    }
    return QStringLiteral("Unknown");
}

bool JournalSchema::accepts(const ColumnSpec &column, const QString &typeName)
{
    switch (column.kind) {
    case ColumnKind::Integer:
        // BIGINT maps to LargeInt and is refused here, so a column declared BIGINT fails the check
        // with a type mismatch.
        return typeName == u"Byte" || typeName == u"Smallint" || typeName == u"Integer";
    case ColumnKind::DateTime:
        return typeName == u"Date" || typeName == u"Time" || typeName == u"DateTime";
    case ColumnKind::Text:
        return typeName == u"String" || typeName == u"WideString";
    }
    return false;
}

QString JournalSchema::check(sqlite3 *db, const TableSpec &table, const QString &dataSetName, const QString &file)
{
    QList<QPair<QString, QString>> found; // name, declared type
    QString primaryKey;
    int keyColumns = 0;
    {
        SqliteStatement info(db, QByteArray("SELECT name, type, pk FROM pragma_table_info(?)"));
        info.bindText(1, QByteArray(table.name));
        while (info.step()) {
            found.append({info.columnText(0), info.columnText(1)});
            if (info.columnInt(2) > 0) {
                ++keyColumns;
                primaryKey = info.columnText(0);
            }
        }
    }
    // A view, or a table without row ids, cannot take the rows as the program
    // writes them: a new row would get no key, or not be kept at all.
    bool plainTable = true;
    {
        // type names a table or a view, and wr is 1 for a WITHOUT ROWID table; when no row
        // matches, plainTable stays true.
        SqliteStatement kind(db, QByteArray("SELECT type, wr FROM pragma_table_list WHERE name = ? COLLATE NOCASE"));
        kind.bindText(1, QByteArray(table.name));
        if (kind.step())
            plainTable = kind.columnText(0) == u"table" && kind.columnInt(1) == 0;
    }
        const QString where = file.isEmpty() ? QStringLiteral("журнала") : QStringLiteral("журнала «%1»").arg(file);
    // A view still lists its columns, so this refusal applies only once columns were found.
    if (!found.isEmpty() && !plainTable)
        return QStringLiteral("Таблица %1 %2 не годится для записей: это представление или таблица без rowid, "
                              "программа не может хранить в ней записи")
            .arg(QLatin1String(table.name), where);
    if (found.isEmpty()) {
        // The engine's own words for a missing table.
        try {
            // When preparing the probe throws Error, its message becomes the result; if it
            // prepares, the fixed text below is returned.
            SqliteStatement probe(db, QByteArray("SELECT * FROM \"") + table.name + "\"");
        } catch (const Error &e) {
            return e.message();
        }
        return QStringLiteral("no such table: %1").arg(QLatin1String(table.name));
    }
    // The first spec column that is absent or of a refused type ends the check; columns the spec
    // lacks, such as VES, are ignored.
    for (const ColumnSpec &column : table.columns) {
        const QString name = QLatin1String(column.name);
        auto it = std::find_if(found.cbegin(), found.cend(),
                               [&](const auto &f) { return f.first.compare(name, Qt::CaseInsensitive) == 0; });
        if (it == found.cend())
            return QStringLiteral("%1: Field '%2' not found").arg(dataSetName, name);
        const QString type = typeName(it->second);
        if (!accepts(column, type))
            return QStringLiteral("%1: Type mismatch for field '%2', expecting: %3 actual: %4")
                .arg(dataSetName, name, QLatin1String(column.expectedType), type);
    }
    // The key is the table's own row id, which the file fills in for new rows.
    const ColumnSpec &key = table.columns.front();
    // The key column was already found in the loop above, so keyType always points at a real
    // entry.
    const auto keyType = std::find_if(found.cbegin(), found.cend(), [&](const auto &f) {
        return f.first.compare(QLatin1String(key.name), Qt::CaseInsensitive) == 0;
    });
    // "INT PRIMARY KEY" passes the loop above as Integer yet fails here, since only a key declared
    // exactly INTEGER, in any case, passes.
    if (keyColumns != 1 || primaryKey.compare(QLatin1String(key.name), Qt::CaseInsensitive) != 0 ||
        keyType->second.trimmed().compare(u"INTEGER", Qt::CaseInsensitive) != 0)
                return QStringLiteral("Таблица %1 %2 не годится для записей: её столбец %3 не является целочисленным "
                              "первичным ключом (INTEGER PRIMARY KEY)")
            .arg(QLatin1String(table.name), where, QLatin1String(key.name));
    // An empty string means the table fits.
    return {};
}

QByteArray JournalSchema::createStatements()
{
    // The days' link gets its own index, and the hours' index comes from hoursIndexStatement, so
    // both detail links are indexed.
    return "CREATE TABLE fio (ID INTEGER PRIMARY KEY AUTOINCREMENT, fio VARCHAR(50));\n"
           "CREATE TABLE SUT (ID INTEGER PRIMARY KEY AUTOINCREMENT, IDN INTEGER, SUT DATETIME, SUTML INTEGER);\n"
           "CREATE TABLE VREMIA (ID INTEGER PRIMARY KEY AUTOINCREMENT, IDT INTEGER, VREMIA DATETIME, ML INTEGER);\n"
           "CREATE INDEX SUT_IDN ON SUT (IDN);\n" +
           hoursIndexStatement() + ";\n";
}

QByteArray JournalSchema::hoursIndexColumns()
{
    // IDT leads, so linkIndexed finds this index for VREMIA; ID next keeps a day's hours in key
    // order, and the values follow.
    return "IDT, ID, VREMIA, ML";
}

bool JournalSchema::linkIndexed(sqlite3 *db, const TableSpec &table)
{
    // A table without a link, as the patients, counts as indexed.
    if (table.linkColumn < 0)
        return true;
    // seqno 0 is an index's leading column, so a row is returned when any index of the table
    // starts with the link column, matched ignoring case.
    SqliteStatement indexed(db, "SELECT 1 FROM pragma_index_list(?1) AS l, pragma_index_info(l.name) AS i "
                                "WHERE i.seqno = 0 AND i.name = ?2 COLLATE NOCASE");
    indexed.bindText(1, QByteArray(table.name));
    indexed.bindText(2, QByteArray(table.columns[static_cast<std::size_t>(table.linkColumn)].name));
    return indexed.step();
}

QByteArray JournalSchema::hoursIndexStatement()
{
    return "CREATE INDEX VREMIA_IDT ON VREMIA (" + hoursIndexColumns() + ")";
}

QByteArray JournalSchema::weightColumnStatement()
{
    // Existing patient rows get NULL in the new column.
    return "ALTER TABLE fio ADD COLUMN VES REAL;\n";
}

} // namespace renkalo
