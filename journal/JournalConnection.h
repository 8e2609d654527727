#pragma once

#include "Errors.h"
#include "SqliteDatabase.h"

#include <QObject>
#include <QString>

struct sqlite3;

namespace renkalo {

// The connection to the journal file, shared by the five data sets. The file name
// is resolved against the working directory when the connection opens; the file
// is opened shared (other programs may read and write it meanwhile) and never
// created. A statement waits up to the busy timeout for another program's lock to
// go; within a gesture all waits together last no longer (see beginGesture).
class JournalConnection : public QObject {
    Q_OBJECT
public:
    static constexpr int busyTimeoutMs = 5000;

    explicit JournalConnection(const QString &fileName, QObject *parent = nullptr);

    QString fileName() const { return m_fileName; }
    // The file as the user finds it: its full name.
    QString filePath() const;

    // An engine failure on this file as the user is told it: what happened, in
    // Russian, naming the file, with SQLite's own text as a detail on a line of its
    // own. The program's own messages come back as they are.
    QString userText(const Error &error) const;
    static QString failureText(const QString &file, int code, const QString &engineText);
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
    void close();
    bool isOpen() const { return m_db.isOpen(); }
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
    // SQLite's count of commits by other connections to the file: unchanged means
    // that no one else has written since.
    qint64 dataVersion();
    // Whether the file keeps its text as UTF-8 (rather than UTF-16), so that text
    // bytes can be read as stored. Fixed when the file was made; read on opening.
    bool textIsUtf8() const { return m_textIsUtf8; }

private:
    static int onBusy(void *connection, int attempt);
    bool waitForLock(int attempt);
    QString whyReadOnly(sqlite3 *db) const;

    QString m_fileName;
    SqliteDatabase m_db;
    quint64 m_generation = 0;
    bool m_textIsUtf8 = false;
    QString m_readOnlyReason;
    int m_busyTimeoutMs = busyTimeoutMs;
    int m_gestures = 0;
    // Time spent waiting for locks in the current gesture, or in the current wait
    // outside one.
    qint64 m_waitedNs = 0;
};

} // namespace renkalo
