#pragma once

#include "JournalBackup.h"
#include "JournalLock.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <memory>
#include <thread>

class QWidget;

namespace renkalo {

// The program's backups of its journal, made without asking and never in the
// way: at the first start of a day (and at a start after the journal changed
// since its newest backup, which retries a failed one) a backup runs on a thread
// of its own once the window is shown; a failure is shown once, naming the folder
// and the reason. Exit waits a few seconds at most for a backup still running,
// with a progress bar after half a second, and then, when the journal changed
// during the run, backs it up once more after the window is gone. A journal that
// is not open, or open for reading only, is not backed up and gives no message:
// the program cannot have changed it, and its folder is usually not writable.
// Holds the journal's shared lock for the program's life.
class AutomaticBackups : public QObject {
    Q_OBJECT
public:
    static constexpr int exitWaitMs = 3000;
    static constexpr int progressAfterMs = 500;

    // Takes the journal's lock at once: before the journal opens, so that a restore
    // cannot slip in between.
    AutomaticBackups(const QString &journalPath, QWidget *window);
    ~AutomaticBackups() override;

    // Once the journal opened: whether the program can write it.
    void setJournalWritable(bool writable) { m_writable = writable; }
    // The close was allowed: waits for a running backup, then marks the journal
    // for its backup at exit.
    void atExit();

    bool running() const { return m_thread.joinable(); }
    // What the last backup of this run gave; an empty path when none was due.
    JournalBackup::Result lastResult() const { return m_result; }

    static QString failureText(const QString &folder, const QString &reason);

signals:
    // A backup of the start is over (made, not due, or failed).
    void finished();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void start();
    void collect();
    JournalBackup::Result run(bool atExit);

    QString m_journal;
    QString m_folder;
    QPointer<QWidget> m_window;
    JournalLock m_lock;
    bool m_writable = false;
    bool m_started = false;
    bool m_exiting = false;
    bool m_backUpAtExit = false;
    bool m_messageShown = false;
    std::unique_ptr<BackupProgress> m_progress;
    std::atomic<bool> m_done{false};
    std::thread m_thread;
    JournalBackup::Result m_result;
};

} // namespace renkalo
