#pragma once

#include "Errors.h"
#include "PgDatabase.h"
#include "SqliteDatabase.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>

class QSocketNotifier;
class QTimer;
struct sqlite3;

namespace renkalo {

// The connection to the journal, shared by the five data sets: a file, or a
// database on a PostgreSQL server when the name is a server's (a postgresql://
// URI or a libpq key=value string). A file name is resolved against the working
// directory when the connection opens; the file is opened shared (other programs
// may read and write it meanwhile) and never created. A statement waits up to the
// busy timeout for another program's lock to go; within a gesture all waits
// together last no longer in a file (see beginGesture), each statement no longer
// on a server.
class JournalConnection : public QObject {
    Q_OBJECT
public:
    static constexpr int busyTimeoutMs = 5000;

    explicit JournalConnection(const QString &fileName, QObject *parent = nullptr);

    QString fileName() const { return m_fileName; }
    // The journal as the user finds it: a file's full name, or the server's
    // journal as postgresql://host:port/database (never with a password).
    QString filePath() const;
    // Whether the journal is on a server.
    bool isServer() const { return m_server; }
    // The server's connection; only for a server journal.
    PgDatabase &server() { return m_pg; }

    // Asked for the server's password when libpq has none: once a run, the answer
    // kept in memory for the reconnections. Without one, the connection fails.
    static void setPasswordSource(PgDatabase::PasswordSource source);
    // What the user is told when the password box was cancelled.
    static QString passwordRefusedText(const QString &journal);

    // An engine failure on this file as the user is told it: what happened, in
    // Russian, naming the file, with SQLite's own text as a detail on a line of its
    // own. The program's own messages come back as they are.
    QString userText(const Error &error) const;
    static QString failureText(const QString &file, int code, const QString &engineText);
    static QString serverFailureText(const QString &journal, const PgError &error);
    // Runs a step on the file; an engine failure leaves it as userText.
    template <typename F> decltype(auto) onFile(F &&step) const
    {
        try {
            return step();
        } catch (const Error &e) {
            const QString text = userText(e);
            if (text == e.message())
                throw;
            throw Error(text);
        }
    }

    // Connects; raises renkalo::Error with the engine's text on failure, and stays
    // not connected then, so that the next opening tries afresh.
    void open();
    // Connects unless connected: every data set tries again as it opens.
    void ensureOpen();
    // Begins connecting without waiting: openingFinished() follows from the event
    // loop (at once for a file), also when open() completed it meanwhile. The
    // password box is not shown unless `mayAsk`.
    void startOpening(bool mayAsk);
    bool opening() const { return m_opening; }
    void close();
    bool isOpen() const { return m_server ? m_pg.isOpen() : m_db.isOpen(); }
    // The file's handle; null for a server journal.
    sqlite3 *handle() const { return m_db.handle(); }

    // The longest wait for another program's lock, busyTimeoutMs unless set.
    void setBusyTimeout(int milliseconds) { m_busyTimeoutMs = milliseconds; }
    int busyTimeout() const { return m_busyTimeoutMs; }

    // The start-up and each gesture of the user open data sets and run statements
    // one after another. Between beginGesture() and endGesture() their waits for
    // another program's lock share one busy timeout: once it is spent, every later
    // opening or statement of the gesture fails at once with the same "database is
    // locked", instead of each waiting the whole timeout again. Outside a gesture
    // every wait has the whole timeout. Gestures nest: the outermost one counts.
    void beginGesture();
    void endGesture();
    // A gesture for the life of the object.
    class Gesture {
    public:
        explicit Gesture(JournalConnection *connection) : m_connection(connection)
        {
            m_connection->beginGesture();
        }
        ~Gesture() { m_connection->endGesture(); }
        Gesture(const Gesture &) = delete;
        Gesture &operator=(const Gesture &) = delete;

    private:
        JournalConnection *m_connection;
    };

    // Whether the journal can only be read: the file is not writable, or its folder
    // is not (SQLite then cannot make the rollback journal it writes beside the
    // file). Known as the connection opens; false while it is not connected.
    bool readOnly() const { return !m_readOnlyReason.isEmpty(); }
    // Why, for the user: that the journal is open for reading only, and which file
    // or folder is not writable. Empty when the journal can be written.
    QString readOnlyReason() const { return m_readOnlyReason; }

    // Changes with every opening, so that rows read over an earlier connection are
    // never taken for current.
    quint64 generation() const { return m_generation; }
    // The count of commits by other connections to the journal: unchanged means
    // that no one else has written since. In a file SQLite's own count; on a server
    // the notifications of the journal's triggers from other connections (without
    // the triggers, a new number each time: every read reads afresh).
    qint64 dataVersion();

    // Watching for other programs' changes: changedElsewhere() is emitted soon
    // after another program commits to the journal, from the event loop. A server
    // journal's notifications are read as they arrive on the connection's socket;
    // a file's count of commits is read on an idle timer.
    void watchChanges(bool on);
    static constexpr int fileWatchIntervalMs = 250;
    // However often others commit, changedElsewhere() comes at most once in this
    // interval (a flood of notifications costs one re-read an interval).
    static constexpr int changeIntervalMs = 250;
    void setChangeInterval(int milliseconds) { m_changeIntervalMs = milliseconds; }

    // Whether a statement gave up waiting for another program's lock since the
    // last clearLockRefused() (or the start of the outermost gesture).
    bool lockRefused() const { return m_lockRefused; }
    void clearLockRefused() { m_lockRefused = false; }
    // The idle watch and the background attempts never wait for a lock.
    void setWaitForLocks(bool wait) { m_noWait = !wait; }
    // A statement waiting this long for a lock is told by waitingForLock().
    static constexpr int waitNoticeMs = 500;
    // Whether the file keeps its text as UTF-8 (rather than UTF-16), so that text
    // bytes can be read as stored. Fixed when the file was made; read on opening.
    bool textIsUtf8() const { return m_textIsUtf8; }

signals:
    void changedElsewhere();
    // The server's connection was found lost (sent from the event loop).
    void connectionLost();
    // A statement gave up waiting for another program's lock (sent from the event
    // loop, after the gesture).
    void lockWasRefused();
    // True while a statement has been waiting for another program's lock for
    // waitNoticeMs, sent during the wait; false once the program runs on.
    void waitingForLock(bool waiting);
    // `retry`: the failure may go by itself (no answer from the server, a lock),
    // so that trying again later makes sense.
    void openingFinished(bool ok, const QString &errorText, bool retry);

private:
    void openServer(bool mayAsk = true);
    void stepOpening();
    void completeOpening(bool timedOut);
    void emitChange();
    void noteLockRefused();
    void noteWaiting();
    void rewatch();
    void checkForChanges();
    static int onBusy(void *connection, int attempt);
    bool waitForLock(int attempt);
    QString whyReadOnly(sqlite3 *db) const;
    static bool mayGoByItself(const Error &error);

    QString m_fileName;
    bool m_server = false;
    SqliteDatabase m_db;
    PgDatabase m_pg;
    PgDatabase m_early;
    // Whether the server journal's triggers notify; the others' commits seen.
    bool m_notifies = false;
    qint64 m_otherCommits = 0;
    bool m_watching = false;
    qint64 m_watchedVersion = -1;
    QPointer<QSocketNotifier> m_socketWatch;
    QPointer<QTimer> m_fileWatch;
    quint64 m_generation = 0;
    bool m_textIsUtf8 = false;
    QString m_readOnlyReason;
    int m_busyTimeoutMs = busyTimeoutMs;
    int m_gestures = 0;
    // Set while the idle watch reads the file's count of commits.
    bool m_polling = false;
    bool m_noWait = false;
    bool m_lockRefused = false;
    bool m_waitTold = false;
    // The connection being made in the background.
    bool m_opening = false;
    bool m_mayAsk = true;
    QPointer<QSocketNotifier> m_connectWatch;
    QTimer *m_connectDeadline = nullptr;
    // The coalescing of changedElsewhere().
    int m_changeIntervalMs = changeIntervalMs;
    qint64 m_lastChangeMs = -1;
    QTimer *m_changeDue = nullptr;
    QElapsedTimer m_clock;
    // Time spent waiting for locks in the current gesture, or in the current wait
    // outside one.
    qint64 m_waitedNs = 0;
};

} // namespace renkalo
