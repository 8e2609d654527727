#pragma once

#include <QByteArray>
#include <QString>

namespace renkalo {

// The file a new journal is written to until it is complete:
// `.NEW.import-PID-XXXXXX` beside NEW, readable by its owner only, PID being the
// process that writes it. It holds patients' names, so no copy may linger: it is
// removed when the object goes (unless the file took its final name), and on
// SIGINT, SIGTERM or SIGHUP (in the import's child too, which inherits the
// handler and is sent SIGTERM when the import ends); one left by a process that
// no longer runs (SIGKILL, a power cut) is removed by the next import into the
// same folder. One at a time in a process.
class ImportTemporary {
public:
    explicit ImportTemporary(const QString &journalPath);
    ~ImportTemporary();
    ImportTemporary(const ImportTemporary &) = delete;
    ImportTemporary &operator=(const ImportTemporary &) = delete;

    // Empty when the file could not be made; errorString() says why.
    QString path() const { return m_path; }
    QByteArray encodedPath() const { return m_encoded; }
    QString errorString() const { return m_error; }
    // The file has taken its final name: nothing is to be removed any more.
    void release();

    // Removes the temporaries of this naming in `folder` whose process no longer
    // runs, and only the caller's own files; returns how many went.
    static int removeStale(const QString &folder);

private:
    void remove();

    QString m_path;
    QByteArray m_encoded;
    QString m_error;
};

} // namespace renkalo
