/*
 * Wraps libpq. PgResult owns one pg_result and frees it on destruction or move-assignment.
 * PgDatabase owns one connection, opened either blocking through connect, which can ask for a
 * password and retry, or stepwise through startConnect, stepConnect and finishConnect, with
 * m_connecting set until the handshake ends. Statements go through execLast, query or queryOnce,
 * which refuse when isOpen is false, and then through check, which turns a failed result into a
 * PgError via raise. raise marks the connection lost for connection-class failures. When an onSlow
 * callback is set, statements are sent asynchronously and await calls it once a wait grows long.
 * PgTransaction pairs BEGIN with COMMIT or a rollback.
 */
#include "PgDatabase.h"

#include "ConnectionPassword.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QRegularExpression>

#include <libpq-fe.h>

#include <poll.h>

#include <algorithm>
#include <cerrno>

#include <utility>

namespace renkalo {

// ---- results ---------------------------------------------------------------

PgResult::~PgResult()
{
    // PQclear does nothing on a null result, so an empty or moved-from PgResult is destroyed
    // quietly.
    PQclear(m_result);
}

PgResult &PgResult::operator=(PgResult &&other) noexcept
{
    if (this != &other) {
        PQclear(m_result);
        // The source is left empty so its destructor does not free the same result twice.
        m_result = std::exchange(other.m_result, nullptr);
    }
    return *this;
}

int PgResult::rows() const
{
    // An empty result reads as zero rows and zero columns.
    return m_result ? PQntuples(m_result) : 0;
}

int PgResult::columns() const
{
    return m_result ? PQnfields(m_result) : 0;
}

bool PgResult::isNull(int row, int column) const
{
    // Precondition: a non-empty result, with row and column within rows() and columns(); the
    // accessors below do not check.
    return PQgetisnull(m_result, row, column) != 0;
}

const char *PgResult::text(int row, int column) const
{
    return PQgetvalue(m_result, row, column);
}

int PgResult::length(int row, int column) const
{
    return PQgetlength(m_result, row, column);
}

QString PgResult::string(int row, int column) const
{
    // The stored length is used rather than the terminating zero, so the string holds exactly the
    // bytes the server sent.
    return QString::fromUtf8(text(row, column), length(row, column));
}

qint64 PgResult::affected() const
{
    // PQcmdTuples gives the count as text, empty for a command without one, which toLongLong reads
    // as 0.
    return QByteArray(PQcmdTuples(m_result)).toLongLong();
}

unsigned PgResult::type(int column) const
{
    return PQftype(m_result, column);
}

// ---- the connection ----------------------------------------------------------

namespace {

// Notices (an index that exists already, a trigger dropped) are the server's
// chatter, not the user's business.
void ignoreNotice(void *, const char *) {}

// The keyword and value arrays run in parallel and end at the first null keyword. Without a
// password that null sits in the password slot, so the list ends after application_name. The final
// 1 (expand_dbname) lets name be a whole connection string or URI rather than only a database
// name.
pg_conn *connectOnce(const QByteArray &name, const std::optional<QString> &password, bool wait = true)
{
    const QByteArray secret = password ? password->toUtf8() : QByteArray();
    // Keywords are taken in order, the last one holding. Before the name, what it
    // may set otherwise: a server that does not answer, or a cable pulled out, is
    // a lost connection within seconds rather than when TCP gives up, minutes
    // later (on a Unix socket these do nothing). After it, what always holds: the
    // text travels as UTF-8 and the server's logs name the program.
    const char *keywords[] = {"connect_timeout", "keepalives_idle", "keepalives_interval", "keepalives_count",
                              "tcp_user_timeout", "dbname", "client_encoding", "application_name",
                              password ? "password" : nullptr, nullptr};
    const char *values[] = {"10", "10", "5", "2", "10000", name.constData(), "UTF8", "renkalo",
                            password ? secret.constData() : nullptr, nullptr};
    // wait picks the blocking connect; otherwise libpq only starts, and advanceConnect carries the
    // handshake on.
    return wait ? PQconnectdbParams(keywords, values, 1) : PQconnectStartParams(keywords, values, 1);
}

// libpq quotes a name it cannot read, password and all.
QString firstLine(const char *text)
{
    return ConnectionPassword::masked(QString::fromUtf8(text).trimmed());
}

} // namespace

PgDatabase::~PgDatabase()
{
    close();
}

// The source keeps no connection and no lost or connecting flag, so its destructor closes nothing.
PgDatabase::PgDatabase(PgDatabase &&other) noexcept
    : m_conn(std::exchange(other.m_conn, nullptr)), m_prepared(std::move(other.m_prepared)),
      m_lost(std::exchange(other.m_lost, false)), m_connecting(std::exchange(other.m_connecting, false)),
      m_readingNext(other.m_readingNext), m_connectFailure(std::move(other.m_connectFailure)),
      m_connectWantsPassword(other.m_connectWantsPassword), m_onLost(std::move(other.m_onLost)), m_onSlow(std::move(other.m_onSlow)),
      m_slowAfterMs(other.m_slowAfterMs)
{
}

PgDatabase &PgDatabase::operator=(PgDatabase &&other) noexcept
{
    if (this != &other) {
        // This object's own connection is closed before it takes over the other's.
        close();
        m_conn = std::exchange(other.m_conn, nullptr);
        m_prepared = std::move(other.m_prepared);
        m_lost = std::exchange(other.m_lost, false);
        m_connecting = std::exchange(other.m_connecting, false);
        m_readingNext = other.m_readingNext;
        m_connectFailure = std::move(other.m_connectFailure);
        m_connectWantsPassword = other.m_connectWantsPassword;
        m_onLost = std::move(other.m_onLost);
        m_onSlow = std::move(other.m_onSlow);
        m_slowAfterMs = other.m_slowAfterMs;
    }
    return *this;
}

bool PgDatabase::isServerName(const QString &name)
{
    // A name counts as a server when it is a postgres URI or starts with one of these keywords:
    // "host=db dbname=j" matches, while "journal.db" does not.
    static const QRegularExpression keyValue(
        QStringLiteral("^\\s*(host|hostaddr|port|dbname|user|service|sslmode)\\s*="));
    return name.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) ||
           name.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive) || keyValue.match(name).hasMatch();
}

QString PgDatabase::displayName(const QString &name)
{
    char *error = nullptr;
    PQconninfoOption *options = PQconninfoParse(name.toUtf8().constData(), &error);
    if (!options) {
        PQfreemem(error);
        return ConnectionPassword::masked(name.section(QLatin1Char('?'), 0, 0));
    }
    QString host, port, database;
    for (PQconninfoOption *o = options; o->keyword; ++o) {
        if (!o->val)
            continue;
        const QString value = QString::fromUtf8(o->val);
        if (qstrcmp(o->keyword, "host") == 0)
            host = value;
        else if (qstrcmp(o->keyword, "hostaddr") == 0 && host.isEmpty())
            host = value;
        else if (qstrcmp(o->keyword, "port") == 0)
            port = value;
        else if (qstrcmp(o->keyword, "dbname") == 0)
            database = value;
    }
    PQconninfoFree(options);
    // A Unix socket's folder goes into the query part, as libpq reads it back.
    if (host.startsWith(QLatin1Char('/')))
        return QStringLiteral("postgresql:///%1?host=%2").arg(database, host);
    return QStringLiteral("postgresql://%1%2/%3")
        .arg(host, port.isEmpty() ? QString() : QLatin1Char(':') + port, database);
}

PgDatabase PgDatabase::connect(const QString &name, QString *password, const PasswordSource &askPassword)
{
    const QByteArray info = name.toUtf8();
    // An empty password counts as none, so no password keyword is sent on the first attempt.
    std::optional<QString> tried;
    if (password && !password->isEmpty())
        tried = *password;
    // Each turn connects once. A server that wants a password, together with a callback that
    // answers with a non-empty one, leads to another turn, so a wrong password is asked for again
    // until the user gives up.
    for (;;) {
        pg_conn *conn = connectOnce(info, tried);
        if (!conn)
            throw PgError(QStringLiteral("out of memory"), QByteArray("53200"), true);
        if (PQstatus(conn) == CONNECTION_OK) {
            PQsetNoticeProcessor(conn, &ignoreNotice, nullptr);
            // The password that worked goes back to the caller.
            if (password && tried)
                *password = *tried;
            PgDatabase db(conn);
            // Dates travel as ISO text; a statement waits for nothing longer than the
            // caller sets afterwards.
            db.exec("SET DateStyle = ISO; SET IntervalStyle = postgres");
            return db;
        }
        const bool wantsPassword = PQconnectionNeedsPassword(conn) != 0;
        const QString text = firstLine(PQerrorMessage(conn));
        const QString user = QString::fromUtf8(PQuser(conn));
        // The message and user are read before PQfinish frees the connection they come from.
        PQfinish(conn);
        if (wantsPassword && askPassword) {
            const std::optional<QString> answer = askPassword(displayName(name), user);
            if (answer && !answer->isEmpty()) {
                tried = answer;
                continue;
            }
            // An empty or cancelled answer ends the loop as a refused password.
            throw PgError(text, QByteArray("28P01"), false);
        }
        // A refused password is told as such, whatever the server's language.
        throw PgError(text, wantsPassword || text.contains(QLatin1String("password authentication failed"))
                                ? QByteArray("28P01")
                                : QByteArray("08001"),
                      false);
    }
}

PgDatabase PgDatabase::startConnect(const QString &name, const QString &password)
{
    // A default, unconnected PgDatabase comes back when libpq cannot even begin; stepConnect then
    // returns false for it.
    pg_conn *conn = connectOnce(name.toUtf8(), password.isEmpty() ? std::nullopt : std::optional(password), false);
    if (!conn)
        return {};
    if (PQstatus(conn) == CONNECTION_BAD) {
        PQfinish(conn);
        return {};
    }
    PgDatabase db(conn);
    db.m_connecting = true;
    // libpq's non-blocking start waits for writing first.
    db.m_readingNext = false;
    // The first steps go out now: the server starts its side of the connection
    // while the caller gets on with its own work.
    db.advanceConnect(false);
    return db;
}

int PgDatabase::connectTimeoutMs() const
{
    if (!m_conn)
        return defaultConnectTimeoutS * 1000;
    // connect_timeout is read back from the connection's own options, where connectOnce sets 10
    // unless the name overrides it. Example: " 15 " trims to 15, giving 15000 ms.
    int seconds = defaultConnectTimeoutS;
    if (PQconninfoOption *options = PQconninfo(m_conn)) {
        for (PQconninfoOption *o = options; o->keyword; ++o)
            if (qstrcmp(o->keyword, "connect_timeout") == 0 && o->val && *o->val)
                seconds = QByteArray(o->val).trimmed().toInt();
        PQconninfoFree(options);
    }
    // As libpq reads it: zero or less waits without end, one second is two.
    if (seconds <= 0)
        return -1;
    return std::max(seconds, 2) * 1000;
}

bool PgDatabase::advanceConnect(bool wait, bool *timedOut)
{
    // As libpq's own loop: wait for the socket as the last step asked (writing,
    // at the start), then take the next step. libpq leaves the connect timeout
    // to the caller of its non-blocking steps: it is honoured here.
    const int limitMs = wait ? connectTimeoutMs() : 0;
    const QDeadlineTimer deadline(limitMs < 0 ? QDeadlineTimer::Forever : QDeadlineTimer(limitMs));
    for (;;) {
        // The socket and the direction are read again on each turn, since either can change
        // between steps.
        pollfd watched{PQsocket(m_conn), static_cast<short>(m_readingNext ? POLLIN : POLLOUT), 0};
        const qint64 left = deadline.remainingTime();
        // With wait, each poll lasts at most a second, or without limit when there is no deadline,
        // so the deadline is checked often. Without wait, it polls once and does not block.
        const int ready = ::poll(&watched, 1, !wait ? 0 : left < 0 ? -1 : static_cast<int>(std::min<qint64>(left, 1000)));
        if (ready < 0 && errno != EINTR)
            return false;
        // Not ready and not waiting: the handshake is still under way, which counts as progress.
        if (ready == 0 && !wait)
            return true;
        if (ready == 0 && deadline.hasExpired()) {
            if (timedOut)
                *timedOut = true;
            return false;
        }
        // An interrupted poll, or a timeout with deadline still left, simply tries again.
        if (ready <= 0)
            continue;
        switch (PQconnectPoll(m_conn)) {
        case PGRES_POLLING_OK:
            m_connecting = false;
            PQsetNoticeProcessor(m_conn, &ignoreNotice, nullptr);
            return true;
        case PGRES_POLLING_READING:
            m_readingNext = true;
            break;
        case PGRES_POLLING_WRITING:
            m_readingNext = false;
            break;
        default:
            // Failure: the caller records libpq's message and closes.
            return false;
        }
    }
}

bool PgDatabase::finishConnect(bool *timedOut)
{
    if (timedOut)
        *timedOut = false;
    // Nothing in progress: the current state is reported, and a start that failed earlier has no
    // connection and reports false.
    if (!m_conn || !m_connecting)
        return isOpen();
    if (advanceConnect(true, timedOut) && PQstatus(m_conn) == CONNECTION_OK)
        return true;
    // This must run before close, which frees the connection whose error message it reads.
    noteConnectFailure();
    close();
    return false;
}

void PgDatabase::noteConnectFailure()
{
    m_connectFailure = firstLine(PQerrorMessage(m_conn));
    if (m_connectFailure.isEmpty())
        m_connectFailure = QStringLiteral("could not connect to the server");
    m_connectWantsPassword = PQconnectionNeedsPassword(m_conn) != 0;
}

bool PgDatabase::stepConnect()
{
    if (!m_conn)
        return false;
    if (!m_connecting)
        return isOpen();
    // True while the handshake goes on or once it has succeeded. m_connecting cleared with a
    // status other than OK is a failure.
    if (advanceConnect(false) && (m_connecting || PQstatus(m_conn) == CONNECTION_OK))
        return true;
    noteConnectFailure();
    close();
    return false;
}

bool PgDatabase::isOpen() const
{
    return m_conn && !m_connecting && !m_lost && PQstatus(m_conn) == CONNECTION_OK;
}

void PgDatabase::close()
{
    if (m_conn)
        PQfinish(m_conn);
    m_conn = nullptr;
    // Prepared statement names belong to the closed session, so they are forgotten and their
    // numbering starts over.
    m_prepared.clear();
    m_lost = false;
    m_connecting = false;
}

void PgDatabase::raise(pg_result *result)
{
    const char *state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    const char *primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    QString text = primary ? QString::fromUtf8(primary) : firstLine(PQerrorMessage(m_conn));
    if (text.isEmpty())
        text = QStringLiteral("no answer from the server");
    QByteArray sqlState(state ? state : "");
    // The result is freed before throwing; raise always throws, so nothing else would free it.
    PQclear(result);
    // The connection counts as lost when its status is bad, for SQLSTATE class 08 (connection
    // exceptions), or for 57P01 to 57P03 (server shutdown or not accepting connections). markLost
    // calls m_onLost only on the first loss before close.
    const bool lost = PQstatus(m_conn) != CONNECTION_OK || sqlState.startsWith("08") || sqlState == "57P01" ||
                      sqlState == "57P02" || sqlState == "57P03";
    if (lost)
        markLost();
    throw PgError(text, sqlState, lost);
}

void PgDatabase::markLost()
{
    if (m_lost)
        return;
    m_lost = true;
    if (m_onLost)
        m_onLost();
}

// Waits for a sent statement. While waiting it calls m_onSlow once after m_slowAfterMs, then polls
// without limit. When sending failed (sent false) it returns null, which check turns into an
// error.
pg_result *PgDatabase::await(bool sent)
{
    if (!sent)
        return nullptr;
    QElapsedTimer waited;
    waited.start();
    bool told = false;
    while (PQisBusy(m_conn)) {
        const qint64 leftMs = told ? -1 : m_slowAfterMs - waited.elapsed();
        if (!told && leftMs <= 0) {
            told = true;
            m_onSlow();
            continue;
        }
        pollfd watched{PQsocket(m_conn), POLLIN, 0};
        const int ready = ::poll(&watched, 1, told ? -1 : static_cast<int>(leftMs));
        if (ready < 0 && errno != EINTR)
            break;
        // Only consuming input lets PQisBusy turn false; a failed read leaves the loop.
        if (ready > 0 && PQconsumeInput(m_conn) == 0)
            break;
    }
    // As PQexec: the last result, or the first failure.
    pg_result *kept = nullptr;
    bool keptFailed = false;
    // Every result must be read until null before the connection takes another command. After the
    // first failure the rest are freed unread; for "SET a; SET b" that succeeds, the second SET's
    // result is kept.
    while (pg_result *next = PQgetResult(m_conn)) {
        if (keptFailed) {
            PQclear(next);
            continue;
        }
        const ExecStatusType status = PQresultStatus(next);
        PQclear(kept);
        kept = next;
        keptFailed = status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK;
    }
    return kept;
}

PgResult PgDatabase::check(pg_result *result)
{
    // A null result is treated as a fatal error.
    const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        raise(result);
    return PgResult(result);
}

void PgDatabase::exec(const QByteArray &sql)
{
    execLast(sql);
}

PgResult PgDatabase::execLast(const QByteArray &sql)
{
    if (!isOpen())
        throw PgError(QStringLiteral("no connection to the server"), QByteArray("08003"), true);
    if (m_onSlow)
        return check(await(PQsendQuery(m_conn, sql.constData()) != 0));
    return check(PQexec(m_conn, sql.constData()));
}

namespace {

struct ParamArrays {
    std::vector<const char *> values;
    explicit ParamArrays(const PgParams &params)
    {
        values.reserve(params.size());
        for (const auto &p : params)
            values.push_back(p ? p->constData() : nullptr);
    }
};

} // namespace

PgResult PgDatabase::query(const QByteArray &sql, const PgParams &params)
{
    if (!isOpen())
        throw PgError(QStringLiteral("no connection to the server"), QByteArray("08003"), true);
    // Each distinct SQL text is prepared once per session under renkalo_N, with N counting from 1,
    // so the third new text becomes renkalo_3. Parameter types are left for the server to infer.
    auto found = m_prepared.constFind(sql);
    if (found == m_prepared.constEnd()) {
        const QByteArray name = "renkalo_" + QByteArray::number(m_prepared.size() + 1);
        if (m_onSlow)
            check(await(PQsendPrepare(m_conn, name.constData(), sql.constData(), static_cast<int>(params.size()),
                                      nullptr) != 0));
        else
            check(PQprepare(m_conn, name.constData(), sql.constData(), static_cast<int>(params.size()), nullptr));
        // The name is recorded only after check has accepted the prepare; a failure throws before
        // this point.
        found = m_prepared.insert(sql, name);
    }
    // A missing parameter passes as a null pointer, which the server reads as SQL NULL. All values
    // travel as text.
    const ParamArrays arrays(params);
    if (m_onSlow)
        return check(await(PQsendQueryPrepared(m_conn, found->constData(), static_cast<int>(params.size()),
                                               arrays.values.data(), nullptr, nullptr, 0) != 0));
    return check(PQexecPrepared(m_conn, found->constData(), static_cast<int>(params.size()),
                                arrays.values.data(), nullptr, nullptr, 0));
}

PgResult PgDatabase::queryOnce(const QByteArray &sql, const PgParams &params)
{
    if (!isOpen())
        throw PgError(QStringLiteral("no connection to the server"), QByteArray("08003"), true);
    // Like query but without preparing, for statements run once, such as PgCursor's DECLARE with
    // the cursor's name in its text.
    const ParamArrays arrays(params);
    if (m_onSlow)
        return check(await(PQsendQueryParams(m_conn, sql.constData(), static_cast<int>(params.size()), nullptr,
                                             arrays.values.data(), nullptr, nullptr, 0) != 0));
    return check(PQexecParams(m_conn, sql.constData(), static_cast<int>(params.size()), nullptr,
                              arrays.values.data(), nullptr, nullptr, 0));
}

int PgDatabase::backendPid() const
{
    return m_conn ? PQbackendPID(m_conn) : 0;
}

int PgDatabase::socket() const
{
    return m_conn ? PQsocket(m_conn) : -1;
}

int PgDatabase::takeNotifications(const QByteArray &channel)
{
    if (!isOpen())
        return 0;
    // A server that went away may first send its reason and then close: the
    // connection is lost either way.
    if (PQconsumeInput(m_conn) == 0 || PQstatus(m_conn) != CONNECTION_OK) {
        QString text = firstLine(PQerrorMessage(m_conn));
        if (text.isEmpty())
            text = QStringLiteral("server closed the connection");
        markLost();
        throw PgError(text, QByteArray("08006"), true);
    }
    int count = 0;
    const int own = PQbackendPID(m_conn);
    // Notifications this session sent itself are skipped by backend pid. Those on other channels
    // are read and dropped.
    while (PGnotify *notify = PQnotifies(m_conn)) {
        if (channel == notify->relname && notify->be_pid != own)
            ++count;
        PQfreemem(notify);
    }
    return count;
}

QString PgDatabase::userName() const
{
    return m_conn ? QString::fromUtf8(PQuser(m_conn)) : QString();
}

// ---- transactions ----------------------------------------------------------

PgTransaction::PgTransaction(PgDatabase &db) : m_db(db)
{
    m_db.exec("BEGIN");
    // m_open is set only after BEGIN has succeeded; a failed BEGIN throws out of the constructor.
    m_open = true;
}

PgTransaction::~PgTransaction()
{
    // There is nothing to roll back after commit or once the connection is gone.
    if (!m_open || !m_db.isOpen())
        return;
    try {
        m_db.exec("ROLLBACK");
    } catch (const Error &) {
        // The connection went; the server rolls back by itself.
    }
}

void PgTransaction::commit()
{
    // The flag is cleared before COMMIT, so a COMMIT that fails is not followed by a ROLLBACK from
    // the destructor.
    m_open = false;
    m_db.exec("COMMIT");
}

} // namespace renkalo
