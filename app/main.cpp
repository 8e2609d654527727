#include "Application.h"
#include "Opn.h"
#include "Program.h"
#include "ProgramInfo.h"
#include "VectorState.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

namespace {

// --help and --version are answered before QApplication, which needs a display.
bool answerCommandLine(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(
                "Usage: Renkalo [--help | --version]\n\n"
                "Starts Renkalo, a program for physicians who treat acute renal failure, in the current\n"
                "folder, where it reads and writes the journal Renkalo.mdb. The command `renkalo` starts\n"
                "it in its data folder and makes the journal there on the first start.\n",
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
    if (answerCommandLine(argc, argv))
        return 0;
    QGuiApplication::setDesktopFileName(QLatin1String(renkalo::ApplicationId));
    QApplication app(argc, argv);
    renkalo::setUpApplication(app);
    renkalo::clearUpperVectorState();
    return renkalo::runProgram(app, [] { return std::make_unique<TForm1>(); });
}
