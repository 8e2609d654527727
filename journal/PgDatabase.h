#pragma once

#include "Errors.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

struct pg_conn;
struct pg_result;

namespace renkalo {

// A server's failure with its SQLSTATE (five characters; empty when the server
// gave none) and whether the connection is gone with it.
class PgError : public Error {
public:
    PgError(const QString &message, QByteArray sqlState, bool connectionLost)
        : Error(message), m_sqlState(std::move(sqlState)), m_connectionLost(connectionLost)
    {
    }
    QByteArray sqlState() const { return m_sqlState; }
    bool connectionLost() const { return m_connectionLost; }

private:
    QByteArray m_sqlState;
    bool m_connectionLost;
};

// One result of a statement, cleared with the object. Values come in libpq's text
// form.
class PgResult {
public:
    PgResult() = default;
    explicit PgResult(pg_result *result) : m_result(result) {}
    ~PgResult();
    PgResult(PgResult &&other) noexcept : m_result(std::exchange(other.m_result, nullptr)) {}
    PgResult &operator=(PgResult &&other) noexcept;
    PgResult(const PgResult &) = delete;
    PgResult &operator=(const PgResult &) = delete;

    int rows() const;
    int columns() const;
    bool isNull(int row, int column) const;
    const char *text(int row, int column) const;
    int length(int row, int column) const;
    QString string(int row, int column) const;
    // The rows a command touched (UPDATE, DELETE, INSERT without RETURNING).
    qint64 affected() const;
    // The column's type OID, for telling numbers from texts.
    unsigned type(int column) const;
    pg_result *handle() const { return m_result; }

private:
    pg_result *m_result = nullptr;
};

// A statement's values in text form; none stands for NULL.
using PgParams = std::vector<std::optional<QByteArray>>;

// One connection to a PostgreSQL server, closed with the object. Statements with
// values are prepared once per connection and kept by their text; values are always
// sent apart from the text. Every failure is raised as PgError with the server's
// own text.
class PgDatabase {
public:
    // Asked for a password when the server wants one that libpq has no source for
    // (no password in the name, no PGPASSWORD, no ~/.pgpass line), with the user it
    // is asked for; an empty answer gives up.
    using PasswordSource = std::function<std::optional<QString>(const QString &journal, const QString &user)>;

    PgDatabase() = default;
    ~PgDatabase();
    PgDatabase(PgDatabase &&other) noexcept;
    PgDatabase &operator=(PgDatabase &&other) noexcept;
    PgDatabase(const PgDatabase &) = delete;
    PgDatabase &operator=(const PgDatabase &) = delete;

    // Connects by a libpq connection string or URI. `password`, when given, is
    // tried first; the one that worked is left in it.
    static PgDatabase connect(const QString &name, QString *password = nullptr,
                              const PasswordSource &askPassword = {});

    // Begins connecting without waiting (libpq's non-blocking connection): the
    // server starts the session meanwhile. Never fails here; finishConnect() says.
    static PgDatabase startConnect(const QString &name, const QString &password = QString());
    // Completes a connection begun by startConnect, waiting for the server no longer
    // than the connect timeout; false when it failed (no password, no server, no
    // answer in time: `timedOut`), the object then closed: connect() tells why.
    bool finishConnect(bool *timedOut = nullptr);
    // One step of a connection begun by startConnect, without waiting: false when
    // it failed (the object then closed). While connecting() afterwards, the next
    // step waits for socket() to be readable (readingNext()) or writable.
    bool stepConnect();
    bool connecting() const { return m_connecting; }
    // Why the last connection begun by startConnect failed (libpq's text), and
    // whether the server asked for a password it was not given; kept after close.
    QString connectFailure() const { return m_connectFailure; }
    bool connectWantsPassword() const { return m_connectWantsPassword; }
    bool readingNext() const { return m_readingNext; }
    // The longest wait for a connection: the name's connect_timeout (libpq's
    // reading of it), 10 s unless set; -1 for none.
    int connectTimeoutMs() const;
    static constexpr int defaultConnectTimeoutS = 10;

    // Whether a name is a server's (a postgresql:// or postgres:// URI, or a libpq
    // key=value string) rather than a file's.
    static bool isServerName(const QString &name);
    // The name as shown to people: postgresql://host:port/database, never with a
    // password.
    static QString displayName(const QString &name);

    pg_conn *handle() const { return m_conn; }
    // Connected, and the connection not seen lost.
    bool isOpen() const;
    void close();

    // Runs statements that take no values, several separated by semicolons.
    void exec(const QByteArray &sql);
    // The same, giving the last statement's result.
    PgResult execLast(const QByteArray &sql);
    // Runs one statement with its values ($1, $2 ...), prepared on first use.
    PgResult query(const QByteArray &sql, const PgParams &params = {});
    // The same, unprepared: for statements run once.
    PgResult queryOnce(const QByteArray &sql, const PgParams &params = {});

    // The server process serving this connection: notifications it sent itself
    // carry it.
    int backendPid() const;
    // The socket to watch for notifications, or -1.
    int socket() const;
    // Reads what the server sent meanwhile and returns how many notifications on
    // `channel` came from other connections. Raises PgError when the connection
    // is lost.
    int takeNotifications(const QByteArray &channel);

    QString userName() const;

    // Called once when the connection is seen lost (a statement or the reading of
    // notifications found it gone).
    void setLostHandler(std::function<void()> handler) { m_onLost = std::move(handler); }
    // Called, once a statement, when a statement has waited `afterMs` for the
    // server (for another connection's lock, mostly); the statement goes on
    // waiting afterwards.
    void setSlowHandler(std::function<void()> handler, int afterMs)
    {
        m_onSlow = std::move(handler);
        m_slowAfterMs = afterMs;
    }

private:
    explicit PgDatabase(pg_conn *conn) : m_conn(conn) {}
    PgResult check(pg_result *result);
    bool advanceConnect(bool wait, bool *timedOut = nullptr);
    // The result of a statement sent (false: the sending failed), waiting for it
    // as PQexec does, and telling the slow handler.
    pg_result *await(bool sent);
    void markLost();
    void noteConnectFailure();
    [[noreturn]] void raise(pg_result *result);

    pg_conn *m_conn = nullptr;
    QHash<QByteArray, QByteArray> m_prepared;
    bool m_lost = false;
    bool m_connecting = false;
    // While connecting: whether libpq's next step waits for the socket to read.
    bool m_readingNext = false;
    QString m_connectFailure;
    bool m_connectWantsPassword = false;
    std::function<void()> m_onLost;
    std::function<void()> m_onSlow;
    int m_slowAfterMs = 0;
};

// A transaction, rolled back on destruction unless committed.
class PgTransaction {
public:
    explicit PgTransaction(PgDatabase &db);
    ~PgTransaction();
    PgTransaction(const PgTransaction &) = delete;
    PgTransaction &operator=(const PgTransaction &) = delete;
    void commit();

private:
    PgDatabase &m_db;
    bool m_open = false;
};

} // namespace renkalo
