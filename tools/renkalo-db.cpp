#include "JournalFileTool.h"
#include "ProgramInfo.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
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
               "       renkalo-db --help | --version\n\n"
               "Creates and checks the journal files of Renkalo, SQLite databases named Renkalo.mdb.\n"
               "Exit status: 0 success, 1 not created or not usable, 2 a wrong command line.\n";
        return 0;
    }
    return renkalo::JournalFileTool::run(arguments, out, err);
}
