#pragma once

#include "JournalSchema.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace renkalo {

// One value of a row read from a Jet file: the raw number as stored (a Long, or
// a Date/Time's day number), or the text; NULL as the row's null mask says.
struct JetValue {
    bool isNull = true;
    qint64 integer = 0;
    double dayNumber = 0;
    QString text;
};

// A journal kept in the older Jet 4 (Access 2000-2003) format, read through
// mdbtools' library. The library trusts the file: it crashes on a table
// definition that points past the end, and returns partial rows without an error
// for a truncated file. So the file's size and version are checked before the
// library sees it, every result it gives is checked, and the rows a table yields
// are counted against the count the table stores. Run it in a child process for
// a file from elsewhere: a crash that the checks miss then ends the child only.
class JetFile {
public:
    static constexpr qint64 PageSize = 4096;

    // Whether the bytes that open a file are those of a Jet database of any
    // version: "Standard Jet DB" in its header.
    static bool hasJetHeader(const QByteArray &firstBytes);
    // What is wrong with a file of this size whose first page is `firstPage` for
    // reading as Jet 4, or an empty string.
    static QString headerProblem(const QByteArray &firstPage, qint64 fileSize);

    // Opens the file for reading; raises renkalo::Error on a refused or unreadable
    // file.
    explicit JetFile(const QString &path);
    ~JetFile();
    JetFile(const JetFile &) = delete;
    JetFile &operator=(const JetFile &) = delete;

    // The names of the user tables other than the journal's three.
    QStringList otherTables() const;

    struct TableCount {
        qint64 read = 0;
        qint64 stored = 0;
    };
    // Reads every row of the table, the columns in the order of `table`, each
    // checked for the type the journal expects. Raises renkalo::Error for a missing
    // table or column, a column of another type or one the journal lacks, and a
    // row whose values cannot be read. The count of rows read is returned beside
    // the count the table stores: they differ for a damaged file.
    TableCount readTable(const TableSpec &table,
                         const std::function<void(const std::vector<JetValue> &)> &row);

private:
    struct Library;
    QString m_path;
    // The library's handle of the open file.
    std::unique_ptr<Library> m_library;
};

} // namespace renkalo
