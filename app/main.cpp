/*
 * Starts the program: `--help` and `--version` are answered on the console without a display;
 * otherwise every argument is copied into a QStringList and its raw buffer overwritten, then
 * JournalChoice parses the list, may remember the journal in the settings file, and chooses the
 * journal from the command line, `RENKALO_JOURNAL` and that file. Only after that is QApplication
 * made and set up, and runProgram gets it with a factory for the main window on the chosen
 * journal; its result is the exit status.
 */
#include "Application.h"
#include "ConnectionPassword.h"
#include "JournalChoice.h"
#include "Opn.h"
#include "Program.h"
#include "ProgramInfo.h"
#include "VectorState.h"

#include <QApplication>
#include <QStringList>

#include <cstdio>
#include <cstring>

using renkalo::JournalChoice;

namespace {

// --help and --version are answered before QApplication, which needs a display.
bool answerCommandLine(int argc, char *argv[])
{
    // Every argument is scanned, so `--help` or `--version` anywhere wins over the rest; the first
    // of the two met decides what is printed.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(
                "Usage: Renkalo [--journal NAME [--remember]] [--help | --version]\n\n"
                "Starts Renkalo, a program for physicians who treat acute renal failure, in the current\n"
                "folder, where it reads and writes the journal Renkalo.mdb. The command `renkalo` starts\n"
                "it in its data folder and makes the journal there on the first start.\n\n"
                "  --journal NAME  open this journal instead: a file, or a ward's journal on a\n"
                "                  PostgreSQL server named by a libpq URI or connection string\n"
                "                  (postgresql://ward-db/renkalo, \"host=ward-db dbname=renkalo\")\n"
                "  --remember      also write NAME into ~/.config/renkalo/renkalo.conf (journal=NAME),\n"
                "                  so that later starts open it; a name holding a password is refused\n\n"
                "Without --journal the journal is RENKALO_JOURNAL from the environment, else the\n"
                "journal= line of ~/.config/renkalo/renkalo.conf, else Renkalo.mdb. On a server, libpq's\n"
                "own settings hold (PGHOST, PGUSER, ~/.pgpass, sslmode); a password libpq lacks is asked\n"
                "for once a run and kept in memory only. Keep a password in ~/.pgpass, never in NAME on\n"
                "the command line, which other users of the machine can read.\n",
                stdout);
            return true;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("Renkalo %s\n", renkalo::ProgramVersion);
            return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
    // True means an answer was printed: the exit status is 0 and nothing else is parsed.
    if (answerCommandLine(argc, argv))
        return 0;
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        // The QString is a copy made before the overwrite below, so it keeps the argument's text
        // after the raw buffer changes.
        arguments << QString::fromLocal8Bit(argv[i]);
        // Read once: a password in the journal's name leaves the argument list
        // that `ps` shows.
        renkalo::ConnectionPassword::overwrite(argv[i]);
    }
    const JournalChoice::CommandLine asked = JournalChoice::parse(arguments);
    // A parse error ends the run with status 2 and a failure to remember with status 1, both
    // before any window exists.
    if (!asked.error.isEmpty()) {
        std::fprintf(stderr, "Renkalo: %s\n", qPrintable(asked.error));
        return 2;
    }
    const QString settings = JournalChoice::settingsFile();
    if (asked.remember) {
        QString error;
        if (!JournalChoice::remember(asked.journal, settings, &error)) {
            std::fprintf(stderr, "Renkalo: %s\n", qPrintable(error));
            return 1;
        }
    }
    // Runs after remember, so a name just written is also in the settings file read here.
    const QString journal =
        JournalChoice::choose(asked.journal, qEnvironmentVariable("RENKALO_JOURNAL"), settings);
    QGuiApplication::setDesktopFileName(QLatin1String(renkalo::ApplicationId));
    QApplication app(argc, argv);
    renkalo::setUpApplication(app);
    renkalo::clearUpperVectorState();
    // The factory captures `journal` by reference, which stays valid because `journal` lives until
    // main returns, after runProgram.
    return renkalo::runProgram(app, [&journal] { return std::make_unique<TForm1>(journal); });
}
