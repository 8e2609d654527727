/*
 * Reads the three journal tables out of a Jet 4 file through mdbtools, and refuses anything the
 * library could misread. The header, version and page-aligned size are checked on raw bytes before
 * mdb_open, then the library's view of the version and page size is compared with them. Each
 * table's catalog entry, definition page, usage map and columns are checked before any row is
 * fetched. readTable then cracks each fetched row again from the page buffer, checks every field's
 * bounds against the row, decodes numbers, dates and text from the raw bytes, and hands a reused
 * vector of values to the caller's callback.
 */
#include "JetFile.h"

#include "Errors.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <mdbtools.h>

#include <cmath>
#include <cstring>

namespace renkalo {

namespace {

// Where the header keeps its marks.
constexpr int SignatureOffset = 4;
// sizeof of these arrays counts the terminating zero, so the comparisons below check 16 bytes: the
// 15 characters and a zero byte after them.
constexpr char JetSignature[] = "Standard Jet DB";
constexpr char AceSignature[] = "Standard ACE DB";
// The Jet version is a 32-bit little-endian number at this offset of the first page, compared with
// the library's MDB_VER_JET3 and MDB_VER_JET4.
constexpr int VersionOffset = 0x14;
// Row offsets keep flags in their top bits.
constexpr int RowOffsetMask = 0x1fff;
// 0x1fff keeps the low 13 bits, up to 8191, which covers every offset within a 4096-byte page; the
// deleted flag sits above them.
constexpr int DeletedRowFlag = 0x8000;
// The journal's date range, 0001-01-01 to 9999-12-31 23:59:59.999.
constexpr double FirstDay = -693593.0;
// A day number passes when it is above FirstDay - 1 and below DayAfterLast: -693593.5 and
// 2958465.99 pass, while -693594.0 and 2958466.0 are refused (see the check in readTable).
constexpr double DayAfterLast = 2958466.0;

// Assembles four bytes least significant first: bytes 01 02 00 00 give 0x0201, that is 513. The
// caller must have four readable bytes at p.
quint32 littleEndian32(const unsigned char *p)
{
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

// Names a Jet column type as Access shows it, for error messages only; an unknown type falls back
// to its number.
QString typeName(int type)
{
    switch (type) {
    case MDB_BOOL:
        return QStringLiteral("Yes/No");
    case MDB_BYTE:
        return QStringLiteral("Byte");
    case MDB_INT:
        return QStringLiteral("Integer");
    case MDB_LONGINT:
        return QStringLiteral("Long Integer");
    case MDB_MONEY:
        return QStringLiteral("Currency");
    case MDB_FLOAT:
        return QStringLiteral("Single");
    case MDB_DOUBLE:
        return QStringLiteral("Double");
    case MDB_DATETIME:
        return QStringLiteral("Date/Time");
    case MDB_BINARY:
        return QStringLiteral("Binary");
    case MDB_TEXT:
        return QStringLiteral("Text");
    case MDB_OLE:
        return QStringLiteral("OLE Object");
    case MDB_MEMO:
        return QStringLiteral("Memo");
    case MDB_REPID:
        return QStringLiteral("Replication ID");
    case MDB_NUMERIC:
        return QStringLiteral("Decimal");
    default:
        return QStringLiteral("type %1").arg(type);
    }
}

// The Jet types that hold the journal's column exactly: whole numbers of at most
// 32 bits for its integers, nothing else.
bool acceptedType(ColumnKind kind, int type)
{
    switch (kind) {
    case ColumnKind::Integer:
        // Byte, Integer and Long Integer all widen into JetValue's qint64 without loss; Single,
        // Double, Currency or Decimal would not, so they are refused.
        return type == MDB_LONGINT || type == MDB_INT || type == MDB_BYTE;
    case ColumnKind::DateTime:
        return type == MDB_DATETIME;
    case ColumnKind::Text:
        return type == MDB_TEXT;
    }
    return false;
}

// One type is named per kind, so a refused Integer column is reported as wanting Long Integer,
// although Byte and Integer are accepted too.
QString expectedTypeName(ColumnKind kind)
{
    switch (kind) {
    case ColumnKind::Integer:
        return typeName(MDB_LONGINT);
    case ColumnKind::DateTime:
        return typeName(MDB_DATETIME);
    case ColumnKind::Text:
        return typeName(MDB_TEXT);
    }
    return {};
}

// The byte width that each accepted fixed-size type must have; 0 for Text and every other type,
// whose length is taken from the row as it stands.
int fixedSize(int type)
{
    switch (type) {
    case MDB_BYTE:
        return 1;
    case MDB_INT:
        return 2;
    case MDB_LONGINT:
        return 4;
    case MDB_DATETIME:
        return 8;
    default:
        return 0;
    }
}

// Jet 4 text is UTF-16LE, or, after the mark FF FE, "compressed": one byte per
// character below U+0100, a zero byte switching between that and UTF-16LE. The
// library's own reading converts through iconv to a character set an environment
// variable may change; this one keeps every character.
bool decodeText(const unsigned char *p, int size, QString &text)
{
    text.clear();
    // Example: FF FE 41 42 00 3A 04 decodes 'A' and 'B' one byte each, then the zero switches to
    // UTF-16LE and 3A 04 gives U+043A. A lone byte left over in UTF-16 mode makes the value
    // unreadable, so false is returned.
    if (size >= 2 && p[0] == 0xff && p[1] == 0xfe) {
        text.reserve(size);
        bool compressed = true;
        for (int i = 2; i < size;) {
            if (p[i] == 0) {
                compressed = !compressed;
                ++i;
            } else if (compressed) {
                text.append(QChar(char16_t(p[i])));
                ++i;
            } else if (i + 1 < size) {
                text.append(QChar(char16_t(p[i] | p[i + 1] << 8)));
                i += 2;
            } else {
                return false;
            }
        }
        return true;
    }
    // Without the mark the value is plain UTF-16LE, so an odd length cannot be text.
    if (size % 2 != 0)
        return false;
    text.resize(size / 2);
    for (int i = 0; i < size / 2; ++i)
        text[i] = QChar(char16_t(p[2 * i] | p[2 * i + 1] << 8));
    return true;
}

// Does no bounds check: callers pass indexes below num_cols, and readTable has already checked
// that the column list holds exactly num_cols entries.
MdbColumn *columnAt(MdbTableDef *table, unsigned int index)
{
    return static_cast<MdbColumn *>(table->columns->pdata[index]);
}

// Frees the table definition however readTable leaves, including when it throws after
// mdb_read_table has succeeded.
struct TableDefinition {
    MdbTableDef *def = nullptr;
    ~TableDefinition() { mdb_free_tabledef(def); }
};

} // namespace

// Closes the library's handle when JetFile goes, also when the constructor throws after mdb_open,
// since m_library is already built by then.
struct JetFile::Library {
    MdbHandle *mdb = nullptr;
    ~Library()
    {
        if (mdb)
            mdb_close(mdb);
    }
};

bool JetFile::hasJetHeader(const QByteArray &firstBytes)
{
    // Needs at least 20 bytes, 4 of offset and 16 of signature; a shorter read is simply taken as
    // not Jet.
    return firstBytes.size() >= SignatureOffset + int(sizeof JetSignature) &&
           std::memcmp(firstBytes.constData() + SignatureOffset, JetSignature, sizeof JetSignature) == 0;
}

QString JetFile::headerProblem(const QByteArray &firstPage, qint64 fileSize)
{
    // The ACE check comes first because an ACE file carries a different signature at the same
    // offset, and would otherwise be reported only as not Jet.
    const bool ace =
        firstPage.size() >= SignatureOffset + int(sizeof AceSignature) &&
        std::memcmp(firstPage.constData() + SignatureOffset, AceSignature, sizeof AceSignature) == 0;
    if (ace)
        return QStringLiteral(
            "an Access 2007 or later (ACE, .accdb) file: only Jet 4 (Access 2000-2003) files "
            "can be imported");
    if (!hasJetHeader(firstPage))
        return QStringLiteral("not a Jet database: its header lacks \"Standard Jet DB\"");
    const quint32 version =
        littleEndian32(reinterpret_cast<const unsigned char *>(firstPage.constData()) + VersionOffset);
    if (version == MDB_VER_JET3)
        return QStringLiteral(
            "a Jet 3 (Access 97) file: only Jet 4 (Access 2000-2003) files can be imported; "
            "convert it with Access first");
    if (version != MDB_VER_JET4)
        return QStringLiteral(
                   "unknown Jet version %1 (version byte at 0x14): only Jet 4 (Access 2000-2003) files "
                   "can be imported")
            .arg(version);
    // Page 0 is the header and page 1 follows it, so fewer than 8192 bytes cannot be a whole Jet 4
    // file. 12288 bytes pass; 12000 bytes fail the next check, as 12000 % 4096 is 3808.
    if (fileSize < 2 * PageSize)
        return QStringLiteral(
                   "%1 bytes, less than the two pages of %2 bytes every Jet 4 file has: the file is "
                   "truncated")
            .arg(fileSize)
            .arg(PageSize);
    if (fileSize % PageSize != 0)
        return QStringLiteral(
                   "%1 bytes, not a whole number of %2-byte pages: the file is truncated or damaged")
            .arg(fileSize)
            .arg(PageSize);
    return {};
}

JetFile::JetFile(const QString &path) : m_path(path), m_library(std::make_unique<Library>())
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("cannot be read: %1").arg(file.errorString()));
    // The header is checked on raw bytes before the library opens the file, so mdb_open only sees
    // a file of Jet 4 version and whole pages.
    const QString problem = headerProblem(file.read(PageSize), file.size());
    if (!problem.isEmpty())
        throw Error(problem);
    file.close();

    m_library->mdb = mdb_open(QFile::encodeName(path).constData(), MDB_NOFLAGS);
    MdbHandle *mdb = m_library->mdb;
    if (!mdb)
        throw Error(QStringLiteral("cannot be opened as a Jet database"));
    // What the library took from the header must be what was checked above.
    if (!mdb->f || mdb->f->jet_version != MDB_VER_JET4 || !mdb->fmt || mdb->fmt->pg_size != PageSize)
        throw Error(QStringLiteral("the library reads it as another Jet version than Jet 4"));
    // The catalog of table objects is read once here; otherTables and readTable walk it
    // afterwards.
    if (!mdb_read_catalog(mdb, MDB_TABLE))
        throw Error(QStringLiteral("its catalog of tables cannot be read"));
}

// Defined here, where Library is complete, so that the unique_ptr can delete it.
JetFile::~JetFile() = default;

QStringList JetFile::otherTables() const
{
    MdbHandle *mdb = m_library->mdb;
    QStringList names;
    // Entries for which mdb_is_user_table is false are passed over, and names that match the
    // journal's three tables, ignoring case, are left out.
    for (unsigned int i = 0; i < mdb->num_catalog; ++i) {
        auto *entry = static_cast<MdbCatalogEntry *>(mdb->catalog->pdata[i]);
        if (!entry || !mdb_is_user_table(entry))
            continue;
        const QString name = QString::fromUtf8(entry->object_name);
        bool journalTable = false;
        for (const TableSpec *t :
             {&JournalSchema::patients(), &JournalSchema::days(), &JournalSchema::hours()})
            journalTable = journalTable || name.compare(QLatin1String(t->name), Qt::CaseInsensitive) == 0;
        if (!journalTable)
            names << name;
    }
    return names;
}

JetFile::TableCount JetFile::readTable(const TableSpec &wanted,
                                       const std::function<void(const std::vector<JetValue> &)> &row)
{
    MdbHandle *mdb = m_library->mdb;
    const QString tableName = QLatin1String(wanted.name);
    MdbCatalogEntry *entry = nullptr;
    // The first catalog table whose name matches, ignoring case, is taken; a second one spelled in
    // another case is never read.
    for (unsigned int i = 0; i < mdb->num_catalog && !entry; ++i) {
        auto *e = static_cast<MdbCatalogEntry *>(mdb->catalog->pdata[i]);
        if (e && e->object_type == MDB_TABLE &&
            QString::fromUtf8(e->object_name).compare(tableName, Qt::CaseInsensitive) == 0)
            entry = e;
    }
    if (!entry)
        throw Error(QStringLiteral("table %1 is missing").arg(tableName));

    // The library reads a definition page it is pointed at as it stands; one past
    // the end or of another kind it must never see.
    const qint64 pages = QFileInfo(m_path).size() / PageSize;
    // Page 0 is the header, so a definition there, or at or past the page count, is refused. With
    // 10 pages, only pages 1 to 9 are valid.
    if (entry->table_pg == 0 || static_cast<qint64>(entry->table_pg) >= pages)
        throw Error(QStringLiteral(
                        "table %1: its definition is said to be on page %2, but the file has pages 0 to %3")
                        .arg(tableName)
                        .arg(entry->table_pg)
                        .arg(pages - 1));
    // The page is read and its first byte is checked for the table-definition page type before
    // mdb_read_table parses that same page.
    if (mdb_read_pg(mdb, entry->table_pg) != PageSize || mdb->pg_buf[0] != MDB_PAGE_TABLE)
        throw Error(QStringLiteral("table %1: its definition page (page %2) is damaged: it is not a table "
                                   "definition")
                        .arg(tableName)
                        .arg(entry->table_pg));

    TableDefinition table;
    table.def = mdb_read_table(entry);
    if (!table.def)
        throw Error(QStringLiteral("table %1: its definition (page %2) cannot be read")
                        .arg(tableName)
                        .arg(entry->table_pg));
    // The length check makes columnAt's unchecked indexing valid for every index below num_cols.
    if (!mdb_read_columns(table.def) || !table.def->columns || table.def->columns->len != table.def->num_cols)
        throw Error(QStringLiteral("table %1: its columns cannot be read").arg(tableName));
    MdbTableDef *def = table.def;
    // The library walks the table's pages through its usage map without checking
    // that one was found.
    if (!def->usage_map || def->map_sz == 0)
        throw Error(QStringLiteral("table %1: its definition (page %2) is damaged: it has no page map")
                        .arg(tableName)
                        .arg(entry->table_pg));

    // Which column of the file each of the journal's columns is.
    const std::size_t count = wanted.columns.size();
    // source[k] becomes the file's index of the journal's column k. Every file column must match
    // exactly one wanted column, and every wanted column must be found. Against a journal of ID
    // and Name, a file with ID, Name and Extra is refused at Extra, and one lacking Name is
    // refused after the loop.
    std::vector<int> source(count, -1);
    for (unsigned int c = 0; c < def->num_cols; ++c) {
        MdbColumn *column = columnAt(def, c);
        const QString name = QString::fromUtf8(column->name);
        std::size_t k = 0;
        while (k < count && name.compare(QLatin1String(wanted.columns[k].name), Qt::CaseInsensitive) != 0)
            ++k;
        if (k == count)
            throw Error(
                QStringLiteral("table %1: column %2 is not one of the journal's: its values would be lost")
                    .arg(tableName, name));
        if (!acceptedType(wanted.columns[k].kind, column->col_type))
            throw Error(
                QStringLiteral("table %1: column %2 is stored as %3, not as %4: refused, as its values "
                               "would not come over exactly")
                    .arg(tableName, name, typeName(column->col_type),
                         expectedTypeName(wanted.columns[k].kind)));
        if (source[k] >= 0)
            throw Error(QStringLiteral("table %1: column %2 appears twice").arg(tableName, name));
        source[k] = static_cast<int>(c);
    }
    for (std::size_t k = 0; k < count; ++k) {
        if (source[k] < 0)
            throw Error(QStringLiteral("table %1: column %2 is missing")
                            .arg(tableName, QLatin1String(wanted.columns[k].name)));
    }

    // fields is filled by mdb_crack_row for the file's columns. values is reused from row to row,
    // so the callback must copy anything it keeps.
    std::vector<MdbField> fields(def->num_cols);
    std::vector<JetValue> values(count);
    TableCount result;
    // The count the table definition stores. Rows skipped as deleted are not counted in read, so
    // the two agree only when the stored count leaves them out.
    result.stored = def->num_rows;
    mdb_rewind_table(def);
    while (mdb_fetch_row(def)) {
        // The row just read, on the page the library holds: cracked once more for
        // the raw bytes and the null mask, which the library's bound text loses.
        int start = 0;
        size_t size = 0;
        // The code takes cur_row - 1 as the index, on the page held in pg_buf, of the row just
        // fetched; a cur_row of 0 means there is no such row.
        if (def->cur_row == 0 || mdb_find_row(mdb, static_cast<int>(def->cur_row - 1), &start, &size) != 0)
            throw Error(QStringLiteral("table %1: row %2 cannot be found on its page")
                            .arg(tableName)
                            .arg(result.read + 1));
        // Jet marks a deleted row with 0x8000 in its offset, as the format notes
        // say; the library takes that flag for an overflow pointer and returns the
        // row's leftover bytes as a row. Skipped here; the count check below would
        // catch a row lost or gained either way.
        if (start & DeletedRowFlag)
            continue;
        // The flags are cleared only after the deleted test, leaving the row's byte offset within
        // the page.
        start &= RowOffsetMask;
        if (size == 0 || mdb_crack_row(def, start, size, fields.data()) < 0)
            throw Error(
                QStringLiteral("table %1: row %2 cannot be read").arg(tableName).arg(result.read + 1));
        const auto rowEnd = static_cast<std::size_t>(start) + size;
        // Every value starts as NULL, so a value the loop does not reach reads as missing, not as
        // the previous row's value.
        for (JetValue &value : values)
            value.isNull = true;
        QString problem;
        for (std::size_t k = 0; k < count && problem.isEmpty(); ++k) {
            JetValue &value = values[k];
            const MdbField *field = nullptr;
            // The last field whose column number matches is used; a column for which the crack
            // produced no field is an error.
            for (const MdbField &f : fields) {
                if (f.colnum == source[k])
                    field = &f;
            }
            if (!field) {
                problem = QStringLiteral("has no value for %1").arg(QLatin1String(wanted.columns[k].name));
                break;
            }
            value.isNull = field->is_null;
            if (value.isNull)
                continue;
            const int type = columnAt(def, static_cast<unsigned int>(source[k]))->col_type;
            const auto *p = static_cast<const unsigned char *>(field->value);
            const auto *page = mdb->pg_buf;
            // A negative size, or a value that starts before the row or ends past it, is refused
            // before any byte is read, so a damaged row cannot send the decoding outside the row's
            // bytes.
            if (field->siz < 0 || p < page + start || p + field->siz > page + rowEnd) {
                problem = QStringLiteral("its value of %1 lies outside the row")
                              .arg(QLatin1String(wanted.columns[k].name));
                break;
            }
            // Example: a Long Integer field of 2 bytes is refused here instead of being read as 4.
            const int expected = fixedSize(type);
            if (expected != 0 && field->siz != expected) {
                problem = QStringLiteral("its value of %1 has %2 bytes, not %3")
                              .arg(QLatin1String(wanted.columns[k].name))
                              .arg(field->siz)
                              .arg(expected);
                break;
            }
            switch (type) {
            case MDB_BYTE:
                value.integer = p[0];
                break;
            case MDB_INT:
                // Sign-extends: bytes FE FF give 0xFFFE, read as -2.
                value.integer = static_cast<qint16>(quint16(p[0] | p[1] << 8));
                break;
            case MDB_LONGINT:
                // Read as signed 32-bit, so FF FF FF FF gives -1, not 4294967295.
                value.integer = static_cast<qint32>(littleEndian32(p));
                break;
            case MDB_DATETIME:
                // The eight bytes are copied as a double in the host's byte order; NaN and
                // infinities are refused along with out-of-range days.
                std::memcpy(&value.dayNumber, p, sizeof value.dayNumber);
                if (!std::isfinite(value.dayNumber) || value.dayNumber <= FirstDay - 1 ||
                    value.dayNumber >= DayAfterLast)
                    problem = QStringLiteral("its %1, day number %2, is not a date of the years 1 to 9999")
                                  .arg(QLatin1String(wanted.columns[k].name))
                                  .arg(value.dayNumber, 0, 'g', 17);
                break;
            case MDB_TEXT:
                if (!decodeText(p, field->siz, value.text))
                    problem =
                        QStringLiteral("its %1 is not Jet 4 text").arg(QLatin1String(wanted.columns[k].name));
                break;
            }
        }
        // The first of the journal's columns is taken as the row's ID. A row whose ID is NULL is
        // refused, and errors name the row by its ID when one was read, otherwise by its place.
        if (problem.isEmpty() && values[0].isNull)
            problem = QStringLiteral("has no ID");
        if (!problem.isEmpty()) {
            const QString which = values[0].isNull ? QStringLiteral("row %1").arg(result.read + 1)
                                                   : QStringLiteral("ID %1").arg(values[0].integer);
            throw Error(QStringLiteral("table %1, %2: %3").arg(tableName, which, problem));
        }
        // Counted only after every value has passed, then handed to the callback; an exception
        // from the callback leaves this method at once.
        ++result.read;
        row(values);
    }
    return result;
}

} // namespace renkalo
