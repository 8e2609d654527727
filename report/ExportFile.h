#pragma once

#include <QString>

#include <memory>

class QIODevice;
class QSaveFile;
class QFile;

namespace renkalo {

// The file a report or an export is written to, by renkalo-db and by the journal
// page alike. Before anything is written, `clash` says whether the output would
// land on the journal: by the identity of the file a write would reach (symbolic
// links, folders linking back and hard links followed), and by name for the side
// files SQLite keeps beside the journal, which may not exist yet.
//
// A new file, or an existing regular one, is written under a temporary name and
// takes its name when complete, readable by its owner only, as the journal is: an
// export holds patients' names. An existing file that is not a regular one (a
// device, a pipe) is written to as it stands, never replaced by a file.
class ExportFile {
public:
    enum class Clash {
        None,
        Journal,      // the journal itself, or one of its side files
        SideFileName, // named as one of the journal's side files would be
    };
    static Clash clash(const QString &output, const QString &journal);

    // The path a write to `path` reaches: the symbolic links along it followed,
    // a last one that leads to no file yet too.
    static QString landingPath(const QString &path);

    // "-journal", "-wal" or "-shm" when the name a write to `output` reaches ends
    // in one: SQLite takes such a file for the side file of the database named
    // without it, and deletes or overwrites it at that one's next open (or, were
    // it one, applies it). Empty otherwise. A new file renkalo-db makes (a backup,
    // a copy, an import) is refused such a name, whichever database it names.
    static QString sideFileSuffix(const QString &output);
    // Why renkalo-db may not make the new file `output` while it reads `journal`
    // (empty for a journal that is no file): the journal, one of its side files or
    // a side file's name; in Russian for the commands that speak it. Empty when it
    // may.
    static QString newFileRefusal(const QString &output, const QString &journal, bool russian);

    explicit ExportFile(const QString &path);
    ~ExportFile();
    ExportFile(const ExportFile &) = delete;
    ExportFile &operator=(const ExportFile &) = delete;

    // False with errorString() when the file cannot be opened for writing.
    bool open();
    QIODevice *device() const;
    // Gives a new or regular file its name; false with errorString() when the
    // data did not reach the file. Without a commit nothing replaces the file.
    bool commit();
    QString errorString() const;
    // Whether the file is written as it stands (a device, a pipe).
    bool isDirect() const { return m_direct != nullptr; }

private:
    QString m_path;
    QString m_error;
    std::unique_ptr<QSaveFile> m_save;
    std::unique_ptr<QFile> m_direct;
};

} // namespace renkalo
