#include "ConnectionPassword.h"
#include "JournalBackupTool.h"
#include "JournalFileTool.h"
#include "ProgramInfo.h"
#include "TerminalPassword.h"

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
    QStringList arguments = QCoreApplication::arguments();
    // -W, --password: the server's password asked for on the terminal before
    // connecting, as psql asks.
    for (const QString &option : {QStringLiteral("-W"), QStringLiteral("--password")})
        if (arguments.indexOf(option, 1) > 0) {
            arguments.removeAll(option);
            renkalo::TerminalPassword::setAlwaysAsk(true);
        }
    if (renkalo::TerminalPassword::alwaysAsk() && !renkalo::TerminalPassword::available()) {
        err << "renkalo-db: -W asks for the password on a terminal, and there is none: keep it in ~/.pgpass "
               "or give it in PGPASSWORD\n";
        return 2;
    }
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
