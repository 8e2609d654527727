#pragma once

#include <QString>

#include <utility>

struct sqlite3;

namespace renkalo {

class JournalConnection;
class PgDatabase;

// The journal as the readers of whole journals take it (the walk, the report, the
// export, KDIGO): a journal file's open handle, or a connection to the journal's
// database on a server, with the name it is shown by. Cheap to copy; the handle or
// connection must outlive the reader.
class JournalSource {
public:
    JournalSource(sqlite3 *file) : m_file(file) {}
    JournalSource(PgDatabase &server, QString journal) : m_server(&server), m_journal(std::move(journal)) {}
    // The program's connection, whichever engine is behind it.
    JournalSource(JournalConnection &connection);

    bool isServer() const { return m_server != nullptr; }
    // The file's handle; null for a server journal.
    sqlite3 *file() const { return m_file; }
    // The server's connection; null for a file.
    PgDatabase *server() const { return m_server; }
    // The server journal as people see it (never with a password); empty for a file.
    const QString &journal() const { return m_journal; }

private:
    sqlite3 *m_file = nullptr;
    PgDatabase *m_server = nullptr;
    QString m_journal;
};

} // namespace renkalo
