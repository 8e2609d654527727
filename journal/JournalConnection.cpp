#include "JournalConnection.h"

#include "SqliteStatement.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <utility>

namespace renkalo {

JournalConnection::JournalConnection(const QString &fileName, QObject *parent)
    : QObject(parent), m_fileName(fileName)
{
}

void JournalConnection::open()
{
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
}

void JournalConnection::ensureOpen()
{
    if (!isOpen())
        open();
}

void JournalConnection::close()
{
    m_db.close();
    m_readOnlyReason.clear();
}

void JournalConnection::beginGesture()
{
    if (m_gestures++ == 0)
        m_waitedNs = 0;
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
    if (attempt == 0 && m_gestures == 0)
        m_waitedNs = 0;
    const qint64 leftNs = qint64(m_busyTimeoutMs) * 1000000 - m_waitedNs;
    if (leftNs <= 0)
        return false;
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
    SqliteStatement version(m_db.handle(), QByteArray("PRAGMA data_version"));
    version.step();
    return version.columnInt(0);
}

} // namespace renkalo
