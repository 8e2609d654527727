/*
 * Carries out renkalo-db export and report. parse reads the journal path and options. mayWrite
 * then refuses an output that is the journal, is named like one of its side files, or already
 * exists without --force; only after that is the journal opened for reading. The CSV goes into an
 * ExportFile that is committed last, and the PDF is drawn by ReportPrinter from a DiuresisReport.
 * Stored values that could not be read are warned of on err after the success line, and every
 * outcome maps to one of JournalFileTool's exit codes.
 */
#include "JournalReportTool.h"

#include "DiuresisReport.h"
#include "Errors.h"
#include "ExportFile.h"
#include "JournalCsvExport.h"
#include "JournalFileTool.h"
#include "JournalOpening.h"
#include "PatientOption.h"
#include "ReportPrinter.h"
#include "SqliteDatabase.h"

#include <QDateTime>
#include <QFileInfo>
#include <QGuiApplication>

#include <sqlite3.h>

#include <optional>

namespace renkalo {

namespace {

// The command line after the command: the journal's path, then options.
struct Options {
    QString path;
    QString output;
    std::optional<qint32> patient;
    bool force = false;
};

// Arguments 0 and 1 are the program and the command, so the scan starts at 2. PATH, the output
// option and --patient are each taken once; --force may repeat. A second PATH or output, a
// value-taking option at the very end (for example a trailing --csv), or any other word starting
// with -- falls to the unexpected-argument branch.
std::optional<Options> parse(const QStringList &arguments, const QString &outputOption, QTextStream &err)
{
    Options o;
    for (qsizetype i = 2; i < arguments.size(); ++i) {
        const QString &a = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (a == outputOption && hasValue && o.output.isEmpty()) {
            o.output = arguments[++i];
        } else if (a == u"--patient" && hasValue && !o.patient) {
            // A false return ends the parse; no message is written at this point.
            if (!readPatientOption(arguments, i, o.patient, err))
                return std::nullopt;
        } else if (a == u"--force") {
            o.force = true;
        } else if (!a.startsWith(u"--") && o.path.isEmpty()) {
            o.path = a;
        } else {
            err << "renkalo-db: unexpected argument '" << a << "'\n";
            return std::nullopt;
        }
    }
    // Both PATH and the output are required here; whether --patient is required is left to the
    // caller, as report does.
    if (o.path.isEmpty() || o.output.isEmpty()) {
        err << "renkalo-db: " << arguments[1] << " needs PATH and " << outputOption << " OUT\n";
        return std::nullopt;
    }
    return o;
}

// Runs before the journal is opened, so a refused output never touches the journal; the callers
// turn a refusal into Failed, not Usage.
bool mayWrite(const Options &o, QTextStream &err)
{
    // A server's journal has no file to overwrite.
    switch (PgDatabase::isServerName(o.path) ? ExportFile::Clash::None : ExportFile::clash(o.output, o.path)) {
    case ExportFile::Clash::Journal:
        err << "renkalo-db: " << o.output << " is the journal " << o.path
            << " or one of its side files; nothing was written\n";
        return false;
    case ExportFile::Clash::SideFileName:
        err << "renkalo-db: " << o.output << " is named as a side file of the journal " << o.path
            << " (-journal, -wal, -shm); nothing was written\n";
        return false;
    case ExportFile::Clash::None:
        break;
    }
    // An existing output is replaced only with --force, for a server's journal as for a file.
    if (QFileInfo::exists(o.output) && !o.force) {
        err << "renkalo-db: " << o.output << " already exists; nothing was written (--force replaces it)\n";
        return false;
    }
    return true;
}

// After the output is written: the values that could not be read, and where.
void warnUnreadable(const JournalWalker::Unreadable &unreadable, const QString &path, QTextStream &err)
{
    // Nothing is printed when every value was read.
    if (unreadable.isEmpty())
        return;
    err << "renkalo-db: warning: " << unreadable.count()
        << " stored values could not be read: their cells are empty, and a day or hour whose link could "
           "not be read is left out (renkalo-db check "
        << path << " lists them all):\n";
    for (const QString &line : unreadable.lines())
        err << "  " << line << "\n";
}

} // namespace

int JournalReportTool::exportCsv(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    const auto o = parse(arguments, QStringLiteral("--csv"), err);
    if (!o)
        return JournalFileTool::Usage;
    if (!mayWrite(*o, err))
        return JournalFileTool::Failed;
    JournalWalker::Unreadable unreadable;
    // Computed outside the try so that the catch can name the journal, in its password-free form.
    const QString shown = shownJournal(o->path);
    try {
        JournalForReading db(o->path);
        ExportFile file(o->output);
        if (!file.open())
            throw Error(QStringLiteral("cannot write %1: %2").arg(o->output, file.errorString()));
        // Only a patient asked for can be missing; an empty journal exports its header.
        if (!JournalCsvExport::write(db.source(), o->patient, file.device(), QLocale::system(), &unreadable) &&
            o->patient) {
            // Returning here skips commit, so the output file is not committed; without --patient
            // a false result is not an error, and the file is committed.
            err << "renkalo-db: " << shown << ": no patient with ID " << *o->patient
                << "; nothing was written\n";
            return JournalFileTool::Failed;
        }
        if (!file.commit())
            throw Error(QStringLiteral("cannot write %1: %2").arg(o->output, file.errorString()));
    } catch (const Error &e) {
        // A lock that outlasted the wait gives Locked; any other failure, an unwritable output
        // included, gives Failed.
        return reportJournalFailure(shown, e, err, JournalFileTool::Failed, JournalFileTool::Locked);
    }
    out << "Exported to " << o->output << "\n";
    // The warning follows the success line and leaves the exit code at Ok.
    warnUnreadable(unreadable, shown, err);
    return JournalFileTool::Ok;
}

int JournalReportTool::report(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    const auto o = parse(arguments, QStringLiteral("--pdf"), err);
    if (!o)
        return JournalFileTool::Usage;
    // The parse lets --patient be absent, but a report is always about one patient.
    if (!o->patient) {
        err << "renkalo-db: report needs --patient ID\n";
        return JournalFileTool::Usage;
    }
    // Checked before mayWrite and before the journal is opened, because drawing the PDF needs a
    // QGuiApplication.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        err << "renkalo-db: report needs a GUI application to draw with\n";
        return JournalFileTool::Failed;
    }
    if (!mayWrite(*o, err))
        return JournalFileTool::Failed;
    JournalWalker::Unreadable unreadable;
    const QString shown = shownJournal(o->path);
    try {
        JournalForReading db(o->path);
        const std::optional<DiuresisReport> report = DiuresisReport::read(db.source(), *o->patient);
        // An empty optional means the ID names no patient; nothing has been drawn yet.
        if (!report) {
            err << "renkalo-db: " << shown << ": no patient with ID " << *o->patient
                << "; nothing was written\n";
            return JournalFileTool::Failed;
        }
        ReportPrinter(*report, QDateTime::currentDateTime()).writePdf(o->output);
        // Copied only after writePdf returns, so a failed write warns of nothing.
        unreadable = report->unreadable;
    } catch (const Error &e) {
        return reportJournalFailure(shown, e, err, JournalFileTool::Failed, JournalFileTool::Locked);
    }
    out << "Wrote the report to " << o->output << "\n";
    warnUnreadable(unreadable, shown, err);
    return JournalFileTool::Ok;
}

} // namespace renkalo
