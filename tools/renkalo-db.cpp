#include "JournalBackupTool.h"
#include "JournalFileTool.h"
#include "ProgramInfo.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <cstring>
#include <memory>

int main(int argc, char *argv[])
{
    // `report` draws with fonts, which takes a GUI application; offscreen, so that
    // no display is needed.
    const bool report = argc > 1 && std::strcmp(argv[1], "report") == 0;
    if (report)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const std::unique_ptr<QCoreApplication> application(report ? new QGuiApplication(argc, argv)
                                                               : new QCoreApplication(argc, argv));
    QTextStream out(stdout);
    QTextStream err(stderr);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() == 2 && arguments[1] == u"--version") {
        out << "renkalo-db " << renkalo::ProgramVersion << "\n";
        return 0;
    }
    if (arguments.size() == 2 && arguments[1] == u"--help") {
        out << "Usage: renkalo-db create PATH   make a new empty journal (never overwrites)\n"
               "       renkalo-db check PATH    check that the program can use a journal\n"
               "       renkalo-db index PATH    add the indexes a journal made by another tool lacks\n"
               "       renkalo-db import [--force] [--time-limit SECONDS] OLD.mdb NEW\n"
               "                                a new journal from a Jet 4 (Access) one; the reading\n"
               "                                stops after SECONDS (1 to 86400, 120 when not given)\n"
               "       renkalo-db export PATH --csv OUT [--patient ID] [--force]\n"
               "                                the journal, or one patient, as CSV\n"
               "       renkalo-db report PATH --patient ID --pdf OUT [--force]\n"
               "                                a patient's diuresis report as PDF\n"
               "       renkalo-db kdigo PATH --patient ID [--weight KG]\n"
               "                                a patient's urine output per kg and KDIGO urine-output\n"
               "                                stages as CSV (--weight overrides the stored weight)\n"
               "       renkalo-db upgrade PATH  add the weight column VES to an older journal\n"
               "       renkalo-db backup PATH [DEST]\n"
               "                                a checked backup now, into DEST (a folder or a new file)\n"
               "                                or by default the backups folder beside the journal\n"
               "       renkalo-db backups PATH  the journal's backups: time, rows per table, size, check\n"
               "       renkalo-db restore BACKUP PATH\n"
               "                                put a checked backup in the journal's place, keeping the\n"
               "                                journal as NAME.before-restore-TIME.mdb; refused while a\n"
               "                                program has the journal open\n"
               "       renkalo-db --help | --version\n\n"
               "Creates and checks the journal files of Renkalo, SQLite databases named Renkalo.mdb.\n"
               "Exit status: 0 success, 1 not created or not usable, 2 a wrong command line.\n";
        return 0;
    }
    if (renkalo::JournalBackupTool::handles(arguments))
        return renkalo::JournalBackupTool::run(arguments, out, err);
    return renkalo::JournalFileTool::run(arguments, out, err);
}
