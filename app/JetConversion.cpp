#include "JetConversion.h"

#include "ApplicationTitle.h"
#include "Dialogs.h"
#include "ErrorReporting.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace renkalo {

namespace {

QString &toolOverride()
{
    static QString path;
    return path;
}

bool taken(const QString &path)
{
    for (const char *suffix : {"", "-journal", "-wal", "-shm"}) {
        if (QFileInfo::exists(path + QLatin1String(suffix)) ||
            QFileInfo(path + QLatin1String(suffix)).isSymLink())
            return true;
    }
    return false;
}

QString systemError()
{
    return QString::fromLocal8Bit(strerror(errno));
}

// Puts the converted journal in the old file's place, the old file staying under
// `kept`. With a hard link the swap is one rename: at every moment the journal's
// name holds either the old file or the whole new one.
QString swapIn(const QString &journal, const QString &converted, const QString &kept)
{
    const QByteArray j = QFile::encodeName(journal), c = QFile::encodeName(converted),
                     k = QFile::encodeName(kept);
    if (::link(j.constData(), k.constData()) == 0) {
        if (::rename(c.constData(), j.constData()) == 0)
            return {};
        const QString why = systemError();
        ::unlink(k.constData());
        return why;
    }
    if (errno == EEXIST)
        return systemError();
    // A file system without hard links: two renames, undone when the second fails.
    if (::renameat2(AT_FDCWD, j.constData(), AT_FDCWD, k.constData(), RENAME_NOREPLACE) != 0)
        return systemError();
    if (::renameat2(AT_FDCWD, c.constData(), AT_FDCWD, j.constData(), RENAME_NOREPLACE) == 0)
        return {};
    const QString why = systemError();
    ::rename(k.constData(), j.constData());
    return why;
}

// A converted journal waits under `.NAME.converted-PID` (PID: the program's
// process) until it is swapped in. One whose program no longer runs (killed
// between the conversion and the swap) is a whole copy of the patients' data
// that nothing will use: removed, when it is the user's own regular file.
void removeStaleConversions(const QFileInfo &journal)
{
    const QRegularExpression own(QStringLiteral("^\\.") + QRegularExpression::escape(journal.fileName()) +
                                 QStringLiteral("\\.converted-([0-9]{1,10})(-[0-9]+)?$"));
    const QDir folder = journal.dir();
    for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QRegularExpressionMatch match = own.match(name);
        if (!match.hasMatch())
            continue;
        const qint64 pid = match.captured(1).toLongLong();
        if (pid > 0 && pid <= INT_MAX && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH))
            continue;
        const QByteArray path = QFile::encodeName(folder.filePath(name));
        struct stat st {};
        if (::lstat(path.constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid())
            ::unlink(path.constData());
    }
}

// What went wrong, in the tool's words without its name and its closing remark.
QString toolProblem(QProcess &process)
{
    QString text = QString::fromUtf8(process.readAllStandardError()).trimmed();
    const QStringList lines = text.split(u'\n');
    // The library's own warnings come first; the tool's verdict is its last line.
    text = lines.isEmpty() ? QString() : lines.last();
    if (text.startsWith(u"renkalo-db: "))
        text = text.mid(12);
    if (text.endsWith(u"; nothing was written"))
        text.chop(21);
    return text;
}

} // namespace

bool JetConversion::isJetFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    static const QByteArray signature("Standard Jet DB\0", 16);
    return file.read(20).mid(4, 16) == signature;
}

QString JetConversion::keptName(const QString &journalPath)
{
    const QFileInfo info(journalPath);
    const QString base = info.completeBaseName();
    const QString suffix = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
    QString name = info.dir().filePath(base + QStringLiteral(".jet") + suffix);
    for (int n = 2; taken(name); ++n)
        name = info.dir().filePath(base + QStringLiteral(".jet-%1").arg(n) + suffix);
    return name;
}

QString JetConversion::tool()
{
    if (!toolOverride().isEmpty())
        return toolOverride();
    // Beside the program, in the build tree, or installed with the program kept
    // out of the path (lib/renkalo/Renkalo beside bin/renkalo-db).
    const QDir here(QCoreApplication::applicationDirPath());
    for (const char *candidate : {"renkalo-db", "../tools/renkalo-db", "../../bin/renkalo-db"}) {
        const QString path = here.absoluteFilePath(QLatin1String(candidate));
        if (QFileInfo(path).isExecutable())
            return QDir::cleanPath(path);
    }
    const QString found = QStandardPaths::findExecutable(QStringLiteral("renkalo-db"));
    return found.isEmpty() ? QStringLiteral("renkalo-db") : found;
}

void JetConversion::setTool(const QString &path)
{
    toolOverride() = path;
}

void JetConversion::offer(const QString &journalPath)
{
    const QFileInfo journal(journalPath);
    removeStaleConversions(journal);
    if (!isJetFile(journalPath))
        return;
    const QString kept = keptName(journal.absoluteFilePath());
    const QString question =
        QStringLiteral(
            "Файл журнала «%1» записан в старом формате Microsoft Access (Jet 4), и программа не может "
            "его открыть.\n\nПреобразовать его? Все записи будут перенесены в новый журнал «%1», а "
            "прежний файл останется рядом под именем «%2».")
            .arg(journal.fileName(), QFileInfo(kept).fileName());
    const DialogRequest request{DialogKind::MessageBox,
                                applicationTitle(),
                                question,
                                DialogIcon::Question,
                                {DialogButton::Yes, DialogButton::No},
                                DialogButton::Yes,
                                DialogButton::No};
    if (Dialogs::ask(request) != DialogButton::Yes)
        return;

    const auto failed = [&](const QString &why) {
        reportError(QStringLiteral("Журнал «%1» не преобразован: %2\nФайл оставлен как был.")
                        .arg(journal.fileName(), why));
    };
    const QString convertedBase =
        journal.dir().filePath(QStringLiteral(".%1.converted-%2").arg(journal.fileName()).arg(::getpid()));
    QString converted = convertedBase;
    for (int n = 2; taken(converted); ++n)
        converted = convertedBase + QStringLiteral("-%1").arg(n);

    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    // The tool ends with the program: killed during a conversion, the program
    // leaves no tool behind that writes a copy of the journal nobody takes. The
    // tool then removes its temporary file itself.
    const pid_t program = ::getpid();
    process.setChildProcessModifier([program] {
        if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || ::getppid() != program)
            ::_exit(127);
    });
    process.start(tool(), {QStringLiteral("import"), journal.absoluteFilePath(), converted});
    // The tool stops its reader after its own time limit; this one is a margin.
    if (!process.waitForStarted()) {
        failed(QStringLiteral("не удалось запустить %1: %2").arg(tool(), process.errorString()));
        return;
    }
    if (!process.waitForFinished(180000)) {
        process.kill();
        process.waitForFinished();
        QFile::remove(converted);
        failed(QStringLiteral("преобразование не закончилось за три минуты"));
        return;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        const QString why = toolProblem(process);
        QFile::remove(converted);
        failed(why.isEmpty() ? QStringLiteral("renkalo-db завершился с кодом %1").arg(process.exitCode())
                             : why);
        return;
    }
    const QString why = swapIn(journal.absoluteFilePath(), converted, kept);
    if (!why.isEmpty()) {
        QFile::remove(converted);
        failed(why);
        return;
    }
    const int folder =
        ::open(QFile::encodeName(journal.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
}

} // namespace renkalo
