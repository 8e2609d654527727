#include "AutomaticBackups.h"

#include "BackupClock.h"
#include "BackupFolder.h"
#include "BackupRotation.h"
#include "Dialogs.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileInfo>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>
#include <QWidget>

namespace renkalo {

AutomaticBackups::AutomaticBackups(const QString &journalPath, QWidget *window)
    : QObject(window), m_journal(QFileInfo(journalPath).absoluteFilePath()),
      m_folder(BackupFolder::forJournal(m_journal)), m_window(window)
{
    setObjectName(QStringLiteral("AutomaticBackups"));
    // No lock file where there is no journal to guard.
    if (QFileInfo::exists(m_journal))
        m_lock = JournalLock::shared(m_journal);
    if (window)
        window->installEventFilter(this);
}

AutomaticBackups::~AutomaticBackups()
{
    if (m_thread.joinable()) {
        m_progress->cancel = true;
        m_thread.join();
    }
    // The window is gone by now: the backup of the run's changes costs the user
    // no wait, and its failure is retried at the next start.
    if (m_backUpAtExit)
        run(true);
}

QString AutomaticBackups::failureText(const QString &folder, const QString &reason)
{
    return QStringLiteral("Не удалось сделать резервную копию журнала в папке «%1»: %2. "
                          "Программа попробует снова при следующем запуске.")
        .arg(folder, reason);
}

bool AutomaticBackups::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Show && !m_started) {
        m_started = true;
        // After the first paint: start-up is not slowed by the backup's start.
        QTimer::singleShot(0, this, &AutomaticBackups::start);
    }
    return QObject::eventFilter(watched, event);
}

void AutomaticBackups::start()
{
    if (!m_writable || m_exiting || m_thread.joinable())
        return;
    m_progress = std::make_unique<BackupProgress>();
    m_done = false;
    m_thread = std::thread([this] {
        m_result = run(false);
        m_done = true;
        QMetaObject::invokeMethod(this, &AutomaticBackups::collect, Qt::QueuedConnection);
    });
}

JournalBackup::Result AutomaticBackups::run(bool atExit)
{
    BackupFolder::removeStaleTemporaries(m_folder);
    const QList<BackupEntry> backups = BackupFolder::list(m_folder, BackupFolder::baseName(m_journal));
    const bool changed = BackupFolder::changedSince(m_journal, backups);
    QList<QDateTime> times;
    for (const BackupEntry &backup : backups)
        times << backup.time;
    const bool due = atExit ? changed : BackupRotation::dueAtStart(times, changed, BackupClock::now());
    if (!due)
        return {};
    return JournalBackup::intoFolder(m_journal, m_folder, m_progress.get());
}

void AutomaticBackups::collect()
{
    if (!m_thread.joinable())
        return;
    m_thread.join();
    if (!m_result.ok() && !m_exiting && !m_messageShown) {
        m_messageShown = true;
        Dialogs::ask(Dialogs::standardErrorBox(failureText(m_folder, m_result.error)));
    }
    emit finished();
}

void AutomaticBackups::atExit()
{
    m_exiting = true;
    m_backUpAtExit = m_writable;
    if (!m_thread.joinable())
        return;
    QElapsedTimer waited;
    waited.start();
    std::unique_ptr<QProgressDialog> progress;
    while (!m_done && waited.elapsed() < exitWaitMs) {
        if (!progress && waited.elapsed() >= progressAfterMs) {
            progress = std::make_unique<QProgressDialog>(
                QStringLiteral("Сохраняется резервная копия журнала…"), QString(), 0, 1000, m_window);
            progress->setObjectName(QStringLiteral("BackupProgress"));
            progress->setWindowTitle(QCoreApplication::applicationName());
            progress->setWindowModality(Qt::WindowModal);
            progress->setMinimumDuration(0);
            progress->show();
        }
        if (progress)
            progress->setValue(m_progress->permille);
        // The window takes no input meanwhile: the answer to the exit question is
        // given.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
        QThread::msleep(10);
    }
    // Too long: the copy stops and its temporary goes; the backup at exit follows.
    if (!m_done)
        m_progress->cancel = true;
    m_thread.join();
}

} // namespace renkalo
