/*
 * Tracks whether the journal can be worked with and schedules the next attempt. The set methods
 * switch the state, restart or stop the two timers and emit changed(), and text() turns the state
 * and the countdown into the user's message. The single-shot retry timer emits retryDue(). While
 * lost, the one-second countdown lowers the shown seconds. Failed attempts grow in setLost() and
 * reset in setOpen() and setClosed().
 */
#include "JournalAvailability.h"

#include <QTimer>

#include <algorithm>

namespace renkalo {

int JournalAvailability::retrySeconds(int failedAttempts)
{
    // Doubles per failed attempt until the cap, then clamps: 0 attempts give 1 s, 3 give 8 s, and
    // 5 give 32, clamped to 30 s.
    int seconds = firstRetrySeconds;
    for (int i = 0; i < failedAttempts && seconds < lastRetrySeconds; ++i)
        seconds *= 2;
    return std::min(seconds, lastRetrySeconds);
}

JournalAvailability::JournalAvailability(const QString &journal, bool server, QObject *parent)
    : QObject(parent), m_journal(journal), m_server(server), m_retry(new QTimer(this)), m_countdown(new QTimer(this))
{
    m_retry->setSingleShot(true);
    // Zeroing the seconds makes text() say it is connecting now; only Lost shows seconds, so only
    // it needs changed().
    connect(m_retry, &QTimer::timeout, this, [this] {
        m_countdown->stop();
        m_secondsLeft = 0;
        if (m_state == State::Lost)
            emit changed();
        emit retryDue();
    });
    m_countdown->setInterval(1000);
    connect(m_countdown, &QTimer::timeout, this, &JournalAvailability::tick);
}

// Any call cancels a pending retry and the countdown, even in the same state; changed() is emitted
// only when the state differs.
void JournalAvailability::enter(State state)
{
    const bool same = state == m_state;
    m_state = state;
    m_retry->stop();
    m_countdown->stop();
    m_secondsLeft = 0;
    if (!same)
        emit changed();
}

void JournalAvailability::setOpen()
{
    m_failedAttempts = 0;
    enter(State::Open);
}

void JournalAvailability::setConnecting()
{
    enter(State::Connecting);
}

void JournalAvailability::setLocked()
{
    enter(State::Locked);
    m_retry->start(lockRetryMs);
}

void JournalAvailability::setLost()
{
    // The count before this failure sets the pause, so the first loss waits 1 s. changed() always
    // follows, since the seconds are new.
    const int seconds = retrySeconds(m_failedAttempts++);
    m_state = State::Lost;
    m_secondsLeft = seconds;
    m_retry->start(seconds * 1000);
    m_countdown->start();
    emit changed();
}

void JournalAvailability::setClosed()
{
    m_failedAttempts = 0;
    enter(State::Closed);
}

void JournalAvailability::setWaitingForLock(bool waiting)
{
    if (waiting == m_waitingForLock)
        return;
    m_waitingForLock = waiting;
    emit changed();
}

void JournalAvailability::retrySoon()
{
    // A retry already scheduled is kept, so a lost connection's longer pause is not cut short.
    if (m_state == State::Open || m_state == State::Closed || m_retry->isActive())
        return;
    m_retry->start(lockRetryMs);
}

void JournalAvailability::tick()
{
    // Holds at 1, so 0 is never shown before the retry timer fires.
    if (m_secondsLeft > 1) {
        --m_secondsLeft;
        emit changed();
    }
}

QString JournalAvailability::text() const
{
    // A lock wait outranks every state in the message.
    if (m_waitingForLock)
        return m_server ? QStringLiteral("Журнал «%1» занят: другая программа держит запись заблокированной. "
                                         "Программа ждёт, пока та закончит работу с ней…")
                              .arg(m_journal)
                        : QStringLiteral("Журнал «%1» занят: другая программа держит файл заблокированным. "
                                         "Программа ждёт, пока та закончит работу с ним…")
                              .arg(m_journal);
    switch (m_state) {
    case State::Open:
        return {};
    case State::Connecting:
        return QStringLiteral("Подключение к серверу журнала «%1»…").arg(m_journal);
    case State::Locked:
        return QStringLiteral("Журнал «%1» занят: другая программа держит его заблокированным. Записи появятся "
                              "сами, когда она закончит работу с ним.")
            .arg(m_journal);
    case State::Lost:
        if (m_secondsLeft <= 0)
            return QStringLiteral("Нет связи с сервером журнала «%1». Подключение…").arg(m_journal);
        return QStringLiteral("Нет связи с сервером журнала «%1». Новая попытка подключения через %2 с. "
                              "Несохранённые значения остаются на экране.")
            .arg(m_journal)
            .arg(m_secondsLeft);
    case State::Closed:
        return QStringLiteral("Журнал «%1» не открыт. Чтобы открыть его, нажмите «Обновить».").arg(m_journal);
    }
    return {};
}

} // namespace renkalo
