#include "JournalConnection.h"

#include "PgSchema.h"
#include "SqliteStatement.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTimer>

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <utility>

namespace renkalo {

namespace {

PgDatabase::PasswordSource &passwordSource()
{
    static PgDatabase::PasswordSource source;
    return source;
}

// The server's password as the user gave it, for this run only: reconnections and
// the other journals of the run do not ask again.
QString &rememberedPassword()
{
    static QString password;
    return password;
}

} // namespace

JournalConnection::JournalConnection(const QString &fileName, QObject *parent)
    : QObject(parent), m_fileName(fileName), m_server(PgDatabase::isServerName(fileName)),
      m_connectDeadline(new QTimer(this)), m_changeDue(new QTimer(this))
{
    m_clock.start();
    m_connectDeadline->setSingleShot(true);
    connect(m_connectDeadline, &QTimer::timeout, this, [this] { completeOpening(true); });
    m_changeDue->setSingleShot(true);
    connect(m_changeDue, &QTimer::timeout, this, [this] {
        m_lastChangeMs = m_clock.elapsed();
        emit changedElsewhere();
    });
    // The server's side of the connection starts while the program builds its
    // window; open() completes it.
    if (m_server)
        m_early = PgDatabase::startConnect(m_fileName, rememberedPassword());
}

void JournalConnection::setPasswordSource(PgDatabase::PasswordSource source)
{
    passwordSource() = std::move(source);
    // A new source is a new run: the password is asked afresh.
    rememberedPassword().clear();
}

QString JournalConnection::passwordRefusedText(const QString &journal)
{
    return QStringLiteral("Пароль не введён: журнал «%1» не открыт. Чтобы открыть его, вернитесь на вкладку "
                          "журнала или нажмите «Обновить».")
        .arg(journal);
}

void JournalConnection::openServer(bool mayAsk)
{
    close();
    // The connection begun with the object, or in the background, when there is
    // one: the server has been starting the session meanwhile.
    PgDatabase db = std::exchange(m_early, PgDatabase());
    bool timedOut = false;
    if (!db.finishConnect(&timedOut)) {
        // A server that does not answer in time is not waited for a second time.
        if (timedOut)
            throw PgError(QStringLiteral("timeout expired"), QByteArray("08001"), false);
        // Whether the user was asked and gave no password (Cancel): told as such,
        // not as the server's refusal.
        bool notGiven = false;
        PgDatabase::PasswordSource ask;
        if (passwordSource() && mayAsk)
            ask = [&notGiven](const QString &journal, const QString &user) {
                std::optional<QString> answer = passwordSource()(journal, user);
                notGiven = !answer || answer->isEmpty();
                return answer;
            };
        try {
            db = PgDatabase::connect(m_fileName, &rememberedPassword(), ask);
        } catch (const PgError &e) {
            if (e.sqlState() == "28P01")
                rememberedPassword().clear();
            if (notGiven)
                throw Error(passwordRefusedText(filePath()));
            throw;
        }
    }
    const PgResult session = db.execLast(PgSchema::sessionStatements(m_busyTimeoutMs));
    m_notifies = session.string(0, 0) == u"t";
    m_readOnlyReason = session.isNull(0, 1) || session.string(0, 1) == u"t"
                           ? QString()
                           : PgSchema::readOnlyText(session.string(0, 2), filePath());
    m_textIsUtf8 = true;
    // Told from the event loop: the statement that found it lost is still failing.
    db.setLostHandler([this] { QTimer::singleShot(0, this, [this] { emit connectionLost(); }); });
    db.setSlowHandler([this] { noteWaiting(); }, waitNoticeMs);
    m_pg = std::move(db);
    ++m_generation;
    rewatch();
}

void JournalConnection::startOpening(bool mayAsk)
{
    if (m_opening)
        return;
    if (!m_server) {
        bool ok = true;
        bool retry = false;
        QString text;
        try {
            open();
        } catch (const Error &e) {
            ok = false;
            retry = mayGoByItself(e);
            text = userText(e);
        }
        QTimer::singleShot(0, this, [this, ok, text, retry] { emit openingFinished(ok, text, retry); });
        return;
    }
    close();
    if (!m_early.handle())
        m_early = PgDatabase::startConnect(m_fileName, rememberedPassword());
    m_opening = true;
    m_mayAsk = mayAsk;
    if (const int limit = m_early.connectTimeoutMs(); limit >= 0)
        m_connectDeadline->start(limit);
    stepOpening();
}

void JournalConnection::stepOpening()
{
    if (m_connectWatch) {
        m_connectWatch->setEnabled(false);
        m_connectWatch->deleteLater();
    }
    if (!m_opening)
        return;
    if (!m_early.handle() || !m_early.stepConnect() || !m_early.connecting()) {
        completeOpening(false);
        return;
    }
    // libpq may change sockets between its steps (another address of the host).
    m_connectWatch = new QSocketNotifier(m_early.socket(),
                                         m_early.readingNext() ? QSocketNotifier::Read : QSocketNotifier::Write, this);
    connect(m_connectWatch, &QSocketNotifier::activated, this, &JournalConnection::stepOpening);
}

void JournalConnection::completeOpening(bool timedOut)
{
    m_connectDeadline->stop();
    if (m_connectWatch) {
        m_connectWatch->setEnabled(false);
        m_connectWatch->deleteLater();
    }
    if (!std::exchange(m_opening, false))
        return;
    if (timedOut) {
        m_early.close();
        emit openingFinished(
            false, serverFailureText(filePath(), PgError(QStringLiteral("timeout expired"), QByteArray("08001"), false)),
            true);
        return;
    }
    // A failure in the background is told as it is: connecting again here would
    // wait for the server a second time, with the window held. Only a server
    // that asked for a password is asked again, with it.
    if (!m_early.handle() && !m_early.connectFailure().isEmpty() && !m_early.connectWantsPassword()) {
        const QString failure = m_early.connectFailure();
        const bool refused = failure.contains(QLatin1String("password authentication failed"));
        emit openingFinished(
            false,
            serverFailureText(filePath(),
                              PgError(failure, refused ? QByteArray("28P01") : QByteArray("08001"), false)),
            !refused);
        return;
    }
    try {
        openServer(m_mayAsk);
    } catch (const Error &e) {
        emit openingFinished(false, userText(e), mayGoByItself(e));
        return;
    }
    emit openingFinished(true, QString(), false);
}

void JournalConnection::open()
{
    if (m_server) {
        // A connection under way in the background is completed here, and its end
        // told as usual.
        const bool wasOpening = std::exchange(m_opening, false);
        if (wasOpening) {
            m_connectDeadline->stop();
            if (m_connectWatch) {
                m_connectWatch->setEnabled(false);
                m_connectWatch->deleteLater();
            }
        }
        try {
            openServer();
        } catch (const Error &e) {
            if (wasOpening)
                QTimer::singleShot(0, this, [this, text = userText(e), retry = mayGoByItself(e)] {
                    emit openingFinished(false, text, retry);
                });
            throw;
        }
        if (wasOpening)
            QTimer::singleShot(0, this, [this] { emit openingFinished(true, QString(), false); });
        return;
    }
    close();
    // Kept apart until everything is read: a failure closes the new handle.
    SqliteDatabase db = SqliteDatabase::openExisting(m_fileName, &JournalConnection::onBusy, this);
    bool utf8 = false;
    {
        SqliteStatement encoding(db.handle(), QByteArray("PRAGMA encoding"));
        utf8 = encoding.step() && encoding.columnUtf8(0) == "UTF-8";
    }
    m_readOnlyReason = whyReadOnly(db.handle());
    m_textIsUtf8 = utf8;
    m_db = std::move(db);
    ++m_generation;
    rewatch();
}

QString JournalConnection::filePath() const
{
    return m_server ? PgDatabase::displayName(m_fileName) : QFileInfo(m_fileName).absoluteFilePath();
}

QString JournalConnection::userText(const Error &error) const
{
    if (const auto *failed = dynamic_cast<const PgError *>(&error))
        return serverFailureText(filePath(), *failed);
    if (const auto *failed = dynamic_cast<const SqliteError *>(&error))
        return failureText(filePath(), failed->code(), error.message());
    // A statement's failure is the connection's last error, text and all.
    sqlite3 *db = m_db.handle();
    if (!db)
        return error.message();
    const int code = sqlite3_extended_errcode(db);
    if (code == SQLITE_OK || code == SQLITE_ROW || code == SQLITE_DONE ||
        error.message() != QString::fromUtf8(sqlite3_errmsg(db)))
        return error.message();
    return failureText(filePath(), code, error.message());
}

QString JournalConnection::failureText(const QString &file, int code, const QString &engineText)
{
    QString what;
    switch (code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        what = QStringLiteral("Журнал «%1» занят: другая программа держит файл заблокированным. Когда она "
                              "закончит работу с ним, повторите действие.");
        break;
    case SQLITE_NOTADB:
        what = QStringLiteral("Файл «%1» не является журналом: это не база данных SQLite.");
        break;
    case SQLITE_CANTOPEN:
        what = QStringLiteral(
            "Не удалось открыть журнал «%1»: файла нет, или к нему или его папке нет доступа.");
        break;
    case SQLITE_CORRUPT:
        what = QStringLiteral("Журнал «%1» повреждён.");
        break;
    case SQLITE_READONLY:
        what = QStringLiteral("Журнал «%1» доступен только для чтения: изменение не записано.");
        break;
    case SQLITE_FULL:
        what = QStringLiteral("Нет места на диске для журнала «%1»: изменение не записано.");
        break;
    case SQLITE_IOERR:
        what = QStringLiteral("Ошибка чтения или записи файла журнала «%1».");
        break;
    case SQLITE_PERM:
    case SQLITE_AUTH:
        what = QStringLiteral("Нет доступа к журналу «%1».");
        break;
    case SQLITE_NOMEM:
        what = QStringLiteral("Не хватает памяти для работы с журналом «%1».");
        break;
    default:
        if (engineText.startsWith(u"no such table: "))
            what = QStringLiteral("В журнале «%1» нет таблицы %2.")
                       .arg(QStringLiteral("%1"), engineText.mid(15));
        else
            what = QStringLiteral("Ошибка при работе с журналом «%1».");
        break;
    }
    return what.arg(file) + QStringLiteral("\nСообщение SQLite: ") + engineText;
}

void JournalConnection::ensureOpen()
{
    if (!isOpen())
        open();
}

void JournalConnection::close()
{
    m_db.close();
    m_pg.close();
    m_readOnlyReason.clear();
    rewatch();
}

QString JournalConnection::serverFailureText(const QString &journal, const PgError &error)
{
    const QByteArray state = error.sqlState();
    QString what;
    if (state == "08001")
        what = QStringLiteral("Не удалось подключиться к серверу журнала «%1».");
    else if (error.connectionLost())
        what = QStringLiteral("Связь с сервером журнала «%1» потеряна. Несохранённые значения остались на "
                              "экране; программа подключится снова сама или при следующем действии.");
    else if (state == "28P01" || state == "28000")
        what = QStringLiteral("Сервер журнала «%1» не принял имя пользователя или пароль.");
    else if (state == "3D000")
        what = QStringLiteral("На сервере нет базы данных журнала «%1».");
    else if (state == "55P03" || state == "57014" || state == "40P01" || state == "40001")
        what = QStringLiteral("Журнал «%1» занят: другая программа держит записи заблокированными. Когда она "
                              "закончит работу с ними, повторите действие.");
    else if (state == "42501")
        what = QStringLiteral("Нет доступа к журналу «%1»: у пользователя нет права на это действие.");
    else if (state == "25006")
        what = QStringLiteral("Журнал «%1» доступен только для чтения: изменение не записано.");
    else if (state == "53100")
        what = QStringLiteral("Нет места на сервере для журнала «%1»: изменение не записано.");
    else if (state == "53200")
        what = QStringLiteral("Не хватает памяти для работы с журналом «%1».");
    else
        what = QStringLiteral("Ошибка при работе с журналом «%1».");
    return what.arg(journal) + QStringLiteral("\nСообщение PostgreSQL: ") + error.message();
}

void JournalConnection::beginGesture()
{
    if (m_gestures++ == 0) {
        m_waitedNs = 0;
        m_lockRefused = false;
    }
}

void JournalConnection::endGesture()
{
    --m_gestures;
}

int JournalConnection::onBusy(void *connection, int attempt)
{
    return static_cast<JournalConnection *>(connection)->waitForLock(attempt) ? 1 : 0;
}

bool JournalConnection::waitForLock(int attempt)
{
    if (m_polling)
        return false;
    if (m_noWait) {
        noteLockRefused();
        return false;
    }
    if (attempt == 0 && m_gestures == 0)
        m_waitedNs = 0;
    const qint64 leftNs = qint64(m_busyTimeoutMs) * 1000000 - m_waitedNs;
    if (leftNs <= 0) {
        noteLockRefused();
        return false;
    }
    if (m_waitedNs >= qint64(waitNoticeMs) * 1000000)
        noteWaiting();
    // SQLite's own steps: short ones first, for a lock that is about to go.
    static constexpr int stepsMs[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
    const int step =
        stepsMs[std::min<std::size_t>(static_cast<std::size_t>(attempt), std::size(stepsMs) - 1)];
    QElapsedTimer slept;
    slept.start();
    sqlite3_sleep(static_cast<int>(std::min<qint64>(step, (leftNs + 999999) / 1000000)));
    m_waitedNs += slept.nsecsElapsed();
    return true;
}

bool JournalConnection::mayGoByItself(const Error &error)
{
    if (const auto *failed = dynamic_cast<const PgError *>(&error))
        return failed->sqlState() == "08001" || failed->connectionLost();
    if (const auto *failed = dynamic_cast<const SqliteError *>(&error))
        return (failed->code() & 0xff) == SQLITE_BUSY || (failed->code() & 0xff) == SQLITE_LOCKED;
    return false;
}

void JournalConnection::noteLockRefused()
{
    if (std::exchange(m_lockRefused, true))
        return;
    QTimer::singleShot(0, this, [this] {
        if (m_lockRefused)
            emit lockWasRefused();
    });
}

void JournalConnection::noteWaiting()
{
    if (std::exchange(m_waitTold, true))
        return;
    emit waitingForLock(true);
    // The next turn of the event loop comes once the statement is over.
    QTimer::singleShot(0, this, [this] {
        m_waitTold = false;
        emit waitingForLock(false);
    });
}

QString JournalConnection::whyReadOnly(sqlite3 *db) const
{
    // The file's full name as SQLite resolved it (links followed): its rollback
    // journal is made beside it.
    const QString file = QFile::decodeName(sqlite3_db_filename(db, "main"));
    if (sqlite3_db_readonly(db, "main") == 1)
        return QStringLiteral("Журнал открыт только для чтения: файл «%1» недоступен для записи.").arg(file);
    const QString folder = QFileInfo(file).absolutePath();
    if (faccessat(AT_FDCWD, QFile::encodeName(folder).constData(), W_OK | X_OK, AT_EACCESS) != 0)
        return QStringLiteral("Журнал открыт только для чтения: папка «%1» недоступна для записи.")
            .arg(folder);
    return {};
}

qint64 JournalConnection::dataVersion()
{
    if (m_server) {
        if (!m_notifies)
            return ++m_otherCommits;
        if (const int seen = m_pg.takeNotifications(PgSchema::channel())) {
            m_otherCommits += seen;
            // The page hears of it too, once the current gesture is over.
            if (m_watching)
                QTimer::singleShot(0, this, &JournalConnection::checkForChanges);
        }
        return m_otherCommits;
    }
    // The count is read in a read transaction, which another program's lock may
    // refuse: told as any other statement on the file.
    return onFile([this] {
        SqliteStatement version(m_db.handle(), QByteArray("PRAGMA data_version"));
        version.step();
        return version.columnInt(0);
    });
}

void JournalConnection::watchChanges(bool on)
{
    m_watching = on;
    rewatch();
}

void JournalConnection::rewatch()
{
    delete m_socketWatch;
    delete m_fileWatch;
    m_watchedVersion = -1;
    if (!m_watching || !isOpen())
        return;
    if (m_server) {
        // Without the triggers nothing announces a change.
        if (!m_notifies || m_pg.socket() < 0)
            return;
        m_socketWatch = new QSocketNotifier(m_pg.socket(), QSocketNotifier::Read, this);
        connect(m_socketWatch, &QSocketNotifier::activated, this, &JournalConnection::checkForChanges);
    } else {
        m_fileWatch = new QTimer(this);
        m_fileWatch->setInterval(fileWatchIntervalMs);
        connect(m_fileWatch, &QTimer::timeout, this, &JournalConnection::checkForChanges);
        m_fileWatch->start();
    }
    try {
        m_watchedVersion = dataVersion();
    } catch (const Error &) {
        m_watchedVersion = -1;
    }
}

void JournalConnection::checkForChanges()
{
    if (!m_watching || !isOpen())
        return;
    qint64 version = 0;
    try {
        // The idle look at a file never waits for another program's lock: the
        // window would freeze meanwhile. A locked file is looked at next time.
        m_polling = true;
        version = dataVersion();
        m_polling = false;
    } catch (const Error &) {
        m_polling = false;
        // A lost connection: the next gesture connects again, and watches again.
        delete m_socketWatch;
        return;
    }
    if (version == m_watchedVersion)
        return;
    m_watchedVersion = version;
    emitChange();
}

void JournalConnection::emitChange()
{
    if (m_changeDue->isActive())
        return;
    const qint64 now = m_clock.elapsed();
    const qint64 since = m_lastChangeMs < 0 ? m_changeIntervalMs : now - m_lastChangeMs;
    if (since >= m_changeIntervalMs) {
        m_lastChangeMs = now;
        emit changedElsewhere();
    } else {
        m_changeDue->start(static_cast<int>(m_changeIntervalMs - since));
    }
}

} // namespace renkalo
