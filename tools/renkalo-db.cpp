#include "ConnectionPassword.h"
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
    // A password given in a journal's name is not left in the process's argument
    // list for the whole run.
    for (int i = 1; i < argc; ++i)
        renkalo::ConnectionPassword::overwrite(argv[i]);
    if (arguments.size() == 2 && arguments[1] == u"--version") {
        out << "renkalo-db " << renkalo::ProgramVersion << "\n";
        return 0;
    }
    if (arguments.size() == 2 && arguments[1] == u"--help") {
        out << renkalo::JournalFileTool::usage();
        return 0;
    }
    if (renkalo::JournalBackupTool::handles(arguments))
        return renkalo::JournalBackupTool::run(arguments, out, err);
    return renkalo::JournalFileTool::run(arguments, out, err);
}
