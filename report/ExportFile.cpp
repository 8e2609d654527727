/*
 * Writes an export to a path and guards the path against SQLite's journal files. Regular or
 * missing targets go through QSaveFile, which is made owner-only and replaces the target on
 * commit; devices and pipes are written directly. landingPath follows symbolic links as the kernel
 * does, and clash and newFileRefusal use it, together with device and inode numbers, to refuse the
 * journal, its side files and names SQLite would treat as side files. Callers open, write to
 * device(), commit, and read errorString() after a failure.
 */
#include "ExportFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <climits>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace renkalo {

namespace {

QString systemError()
{
    return QString::fromLocal8Bit(strerror(errno));
}

// The folder part of an absolute path, resolved as the kernel resolves it (links
// and "..", in that order); lexically where it does not exist.
QString resolvedFolder(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    // No slash or a leading slash only, as in "/a", means the root folder.
    const QString folder = slash <= 0 ? QStringLiteral("/") : path.left(slash);
    char resolved[PATH_MAX];
    // Only the folder is resolved, so a final name that does not exist yet still gets a real
    // folder.
    if (::realpath(QFile::encodeName(folder).constData(), resolved))
        return QFile::decodeName(resolved);
    return QDir::cleanPath(folder);
}

QString lastPart(const QString &path)
{
    return path.mid(path.lastIndexOf(u'/') + 1);
}

QString joined(const QString &folder, const QString &name)
{
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

} // namespace

QString ExportFile::landingPath(const QString &path)
{
    QString p = QFileInfo(path).absoluteFilePath();
    // As many links as the kernel follows before it gives up.
    for (int hops = 0; hops < 40; ++hops) {
        const QByteArray name = QFile::encodeName(p);
        struct stat st {};
        if (::lstat(name.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            break;
        char target[PATH_MAX];
        const ssize_t n = ::readlink(name.constData(), target, sizeof target);
        // A target that fills the whole buffer may be cut short, so the walk stops there.
        if (n <= 0 || n == static_cast<ssize_t>(sizeof target))
            break;
        const QString link = QFile::decodeName(QByteArray(target, n));
        // A relative target is read from the link's own resolved folder, so "/t/out.csv" that
        // links to "d/x.csv" becomes "/t/d/x.csv".
        p = link.startsWith(u'/') ? link : joined(resolvedFolder(p), link);
    }
    return joined(resolvedFolder(p), lastPart(p));
}

QString ExportFile::sideFileSuffix(const QString &output)
{
    const QString name = lastPart(landingPath(output));
    for (const char *side : {"-journal", "-wal", "-shm"}) {
        const QLatin1String suffix(side);
        // The name must be longer than the suffix, so a file named just "-wal" has no database in
        // front and is not taken for a side file.
        if (name.size() > suffix.size() && name.endsWith(suffix))
            return suffix;
    }
    return {};
}

QString ExportFile::newFileRefusal(const QString &output, const QString &journal, bool russian)
{
    // Without a journal, only the side-file name check below applies.
    switch (journal.isEmpty() ? Clash::None : clash(output, journal)) {
    case Clash::Journal:
        return russian ? QStringLiteral("«%1» — это журнал «%2» или его служебный файл").arg(output, journal)
                       : QStringLiteral("%1 is the journal %2 or one of its side files").arg(output, journal);
    case Clash::SideFileName:
        return russian
                   ? QStringLiteral("«%1» назван как служебный файл журнала «%2» (-journal, -wal, -shm): "
                                    "SQLite удалил бы его при следующем открытии журнала")
                         .arg(output, journal)
                   : QStringLiteral("%1 is named as a side file of the journal %2 (-journal, -wal, -shm), "
                                    "which SQLite would delete at the journal's next open")
                         .arg(output, journal);
    case Clash::None:
        break;
    }
    const QString suffix = sideFileSuffix(output);
    if (suffix.isEmpty())
        return {};
    const QString landing = landingPath(output);
    // For example, "/d/x.db-wal" gives the database "/d/x.db".
    const QString database = landing.left(landing.size() - suffix.size());
    return russian
               ? QStringLiteral(
                     "«%1» назван как служебный файл (%2), который SQLite ведёт рядом с базой «%3»: "
                     "SQLite удалил бы или переписал его при открытии этой базы")
                     .arg(output, suffix, database)
               : QStringLiteral("%1 is named as the side file (%2) SQLite keeps beside the database %3, and "
                                "SQLite would delete or overwrite it when that database opens")
                     .arg(output, suffix, database);
}

ExportFile::Clash ExportFile::clash(const QString &output, const QString &journal)
{
    const auto identity = [](const QString &path, struct stat &st) {
        return ::stat(QFile::encodeName(path).constData(), &st) == 0;
    };
    struct stat out {};
    // stat follows links, and matching device and inode numbers catch any other path to the same
    // existing file, including a hard link.
    const bool outputExists = identity(output, out);
    const QString landing = landingPath(output);
    // SQLite keeps its side files beside the file the journal's name leads to.
    for (const QString &name : {QFileInfo(journal).absoluteFilePath(), landingPath(journal)}) {
        for (const char *side : {"", "-journal", "-wal", "-shm"}) {
            const QString file = name + QLatin1String(side);
            struct stat st {};
            if (outputExists && identity(file, st) && st.st_dev == out.st_dev && st.st_ino == out.st_ino)
                return Clash::Journal;
            // The comparison of paths catches files that do not exist yet; the bare name is the
            // journal itself, and a suffix marks a side file.
            if (landing == landingPath(file))
                return *side ? Clash::SideFileName : Clash::Journal;
        }
    }
    return Clash::None;
}

ExportFile::ExportFile(const QString &path) : m_path(path) {}

ExportFile::~ExportFile() = default;

bool ExportFile::open()
{
    const QByteArray name = QFile::encodeName(m_path);
    struct stat st {};
    if (::stat(name.constData(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
        // A device or a pipe is written as it stands: replacing it by a file would
        // take the device's place (as root, /dev/null's).
        const int fd = ::open(name.constData(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            m_error = systemError();
            return false;
        }
        m_direct = std::make_unique<QFile>();
        if (!m_direct->open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
            m_error = m_direct->errorString();
            ::close(fd);
            m_direct.reset();
            return false;
        }
        return true;
    }
    m_save = std::make_unique<QSaveFile>(m_path);
    if (!m_save->open(QIODevice::WriteOnly)) {
        m_error = m_save->errorString();
        m_save.reset();
        return false;
    }
    // Owner only, whatever the umask, and whatever the mode of a file replaced;
    // set before anything is written.
    if (::fchmod(m_save->handle(), S_IRUSR | S_IWUSR) != 0) {
        m_error = systemError();
        m_save.reset();
        return false;
    }
    return true;
}

QIODevice *ExportFile::device() const
{
    // Null before open and after commit, since both pointers are reset there.
    if (m_direct)
        return m_direct.get();
    return m_save.get();
}

bool ExportFile::commit()
{
    if (m_direct) {
        // Direct writes are unbuffered, so the device's error state is what shows whether they all
        // succeeded.
        const bool ok = m_direct->error() == QFileDevice::NoError;
        if (!ok)
            m_error = m_direct->errorString();
        m_direct->close();
        m_direct.reset();
        return ok;
    }
    if (!m_save) {
        m_error = QStringLiteral("not open");
        return false;
    }
    // QSaveFile moves its temporary file onto the path only here; if that fails, the old file
    // stays as it was.
    const bool ok = m_save->commit();
    if (!ok)
        m_error = m_save->errorString();
    m_save.reset();
    return ok;
}

QString ExportFile::errorString() const
{
    return m_error;
}

} // namespace renkalo
