/*
 * Reads a server password from the process's terminal and connects with it. A file-wide flag, set
 * by setAlwaysAsk, decides whether connect asks before the first attempt; in any case read is
 * handed to PgDatabase::connect as the callback to ask with, given the journal's shown name. Each
 * read opens /dev/tty afresh, turns echo off for the typed line and puts the saved settings back
 * before closing. When the server rejects the password and no terminal opens, connect rethrows
 * with advice on where else to keep it.
 */
#include "TerminalPassword.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace renkalo {

namespace {

// Set only by setAlwaysAsk; read by alwaysAsk and connect.
bool asked = false;

void writeAll(int fd, const QByteArray &text)
{
    qsizetype done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.constData() + done, static_cast<size_t>(text.size() - done));
        // A failed or zero-byte write ends the loop, dropping the rest of the text instead of
        // retrying forever.
        if (n <= 0)
            return;
        done += n;
    }
}

} // namespace

void TerminalPassword::setAlwaysAsk(bool ask)
{
    asked = ask;
}

bool TerminalPassword::alwaysAsk()
{
    return asked;
}

bool TerminalPassword::available()
{
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    // Opening succeeds only when the process has a controlling terminal; the descriptor is closed
    // at once.
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

std::optional<QString> TerminalPassword::read(const QString &journal)
{
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    writeAll(fd, QStringLiteral("Password for %1: ").arg(journal).toUtf8());
    termios before{};
    // Echo is turned off only when the settings could be read, so that `before` holds exactly what
    // is put back afterwards.
    const bool quiet = ::tcgetattr(fd, &before) == 0;
    if (quiet) {
        termios silent = before;
        silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(fd, TCSANOW, &silent);
    }
    QByteArray line;
    bool ended = false;
    char ch = 0;
    // One byte at a time up to the newline, which is not kept; end of input or a read error also
    // ends the line, leaving `ended` false.
    while (::read(fd, &ch, 1) == 1) {
        if (ch == '\n') {
            ended = true;
            break;
        }
        line += ch;
    }
    if (quiet)
        ::tcsetattr(fd, TCSANOW, &before);
    // The user's Enter was not echoed, so a newline is written to move the terminal on.
    writeAll(fd, "\n");
    ::close(fd);
    if (line.endsWith('\r'))
        line.chop(1);
    QString password = QString::fromUtf8(line);
    line.fill('\0');
    // End of input with nothing typed is no answer; an empty line ended with Enter is an empty
    // password.
    if (!ended && password.isEmpty())
        return std::nullopt;
    return password;
}

PgDatabase TerminalPassword::connect(const QString &name)
{
    QString password;
    // With -W the password is asked before connecting; without an answer it stays empty.
    if (asked) {
        if (const std::optional<QString> typed = read(PgDatabase::displayName(name)))
            password = *typed;
    }
    try {
        return PgDatabase::connect(name, &password, [](const QString &journal, const QString &) { return read(journal); });
    } catch (const PgError &e) {
        // 28P01 is PostgreSQL's code for a rejected password; any other error, or one where a
        // terminal could have been asked, goes up unchanged.
        if (e.sqlState() != "28P01" || available())
            throw;
        throw PgError(e.message() + QStringLiteral(" (no terminal to ask for the password on: keep it in ~/.pgpass "
                                                   "or give it in PGPASSWORD)"),
                      e.sqlState(), false);
    }
}

} // namespace renkalo
