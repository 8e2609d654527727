#pragma once

#include "Errors.h"

#include <QByteArray>
#include <QString>

struct sqlite3;

namespace renkalo {

// SQLite's failure with its result code, kept for a handle that is gone by the time
// the failure is told (an opening that failed).
class SqliteError : public Error {
public:
    SqliteError(const QString &message, int code) : Error(message), m_code(code) {}
    // The extended result code: SQLITE_BUSY, SQLITE_NOTADB ...
    int code() const { return m_code; }

private:
    int m_code;
};

// One open SQLite handle, closed with the object. Every failure is raised as
// renkalo::SqliteError carrying the engine's own text and result code.
class SqliteDatabase {
public:
    SqliteDatabase() = default;
    ~SqliteDatabase();
    SqliteDatabase(SqliteDatabase &&other) noexcept;
    SqliteDatabase &operator=(SqliteDatabase &&other) noexcept;
    SqliteDatabase(const SqliteDatabase &) = delete;
    SqliteDatabase &operator=(const SqliteDatabase &) = delete;

    // SQLite's busy handler: called while another connection holds a lock that a
    // statement needs, with the count of earlier calls for this wait; nonzero to
    // wait and try again, zero to give up with "database is locked".
    using BusyHandler = int (*)(void *context, int attempt);

    // Opens an existing database file for reading and writing; a missing file is an
    // error and no file is created. The path is resolved against the working
    // directory now. The file's header is read at once, so that a file of another
    // format fails here, before anything could be written to it; `onBusy` decides
    // the waits for locks from that read on.
    static SqliteDatabase openExisting(const QString &path, BusyHandler onBusy, void *context,
                                       bool readOnly = false);

    sqlite3 *handle() const { return m_db; }
    bool isOpen() const { return m_db != nullptr; }
    void close();

    // Runs statements that take no values.
    void exec(const QByteArray &sql);
    QString errorText() const;
    [[noreturn]] void raise() const;

private:
    explicit SqliteDatabase(sqlite3 *db) : m_db(db) {}
    sqlite3 *m_db = nullptr;
};

} // namespace renkalo
