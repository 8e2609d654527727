#pragma once

#include <QObject>
#include <QString>

class QTimer;

namespace renkalo {

// Whether the journal can be worked with now, and when the program tries again by
// itself while it cannot: open; connecting to the server; waiting for another
// program's lock on the file; the connection lost, tried again after a growing
// pause; or closed for another reason (only the user's Refresh tries again).
// Besides, a statement may be waiting for another workstation's lock right now.
// No widgets: the journal page shows text(); the journal runs retryDue().
class JournalAvailability : public QObject {
    Q_OBJECT
public:
    enum class State { Open, Connecting, Locked, Lost, Closed };

    // How often a file another program holds locked is tried again.
    static constexpr int lockRetryMs = 500;
    // The pauses before reconnecting to a lost server: 1 s, doubled up to 30 s.
    static constexpr int firstRetrySeconds = 1;
    static constexpr int lastRetrySeconds = 30;
    static int retrySeconds(int failedAttempts);

    JournalAvailability(const QString &journal, bool server, QObject *parent);

    State state() const { return m_state; }
    // The seconds left until the next reconnection while lost.
    int secondsToRetry() const { return m_secondsLeft; }
    bool waitingForLock() const { return m_waitingForLock; }

    void setOpen();
    void setConnecting();
    void setLocked();
    // Lost again: the pause grows with each failed attempt since the last opening.
    void setLost();
    void setClosed();
    // A statement waits for another workstation's lock (shown only after a
    // moment, see JournalConnection::waitingForLock).
    void setWaitingForLock(bool waiting);
    // Tries again soon, without counting a failure (the user was busy).
    void retrySoon();

    // What the user is told; empty while the journal is open and nothing waits.
    QString text() const;

signals:
    void changed();
    // Time to try again.
    void retryDue();

private:
    void enter(State state);
    void tick();

    QString m_journal;
    bool m_server;
    State m_state = State::Open;
    int m_failedAttempts = 0;
    int m_secondsLeft = 0;
    bool m_waitingForLock = false;
    QTimer *m_retry;
    QTimer *m_countdown;
};

} // namespace renkalo
