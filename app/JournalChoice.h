#pragma once

#include <QString>
#include <QStringList>

namespace renkalo {

// Which journal the program opens: `--journal NAME` on the command line, else
// RENKALO_JOURNAL in the environment, else the `journal=` line of the user's
// settings file (~/.config/renkalo/renkalo.conf), else Renkalo.mdb in the current
// folder. NAME is a file or a server's journal (a postgresql:// URI or a libpq
// key=value string); libpq's own environment and ~/.pgpass apply to the latter.
class JournalChoice {
public:
    static QString defaultName() { return QStringLiteral("Renkalo.mdb"); }
    static QString environmentVariable() { return QStringLiteral("RENKALO_JOURNAL"); }
    static QString settingsKey() { return QStringLiteral("journal"); }

    // What the command line asks for. `error` says what is wrong with it.
    struct CommandLine {
        QString journal;
        bool remember = false;
        QString error;
    };
    // The arguments after the program's name; others than ours are left to Qt.
    static CommandLine parse(const QStringList &arguments);

    // The journal to open, by the order above; empty values count as none.
    static QString choose(const QString &commandLine, const QString &environment, const QString &settingsFile);
    // The user's settings file, where QSettings keeps organisation "renkalo",
    // application "renkalo" (~/.config/renkalo/renkalo.conf, or under
    // $XDG_CONFIG_HOME).
    static QString settingsFile();
    // The journal the settings file names; empty when none.
    static QString remembered(const QString &settingsFile);
    // Writes the name as the settings file's journal (a file's as its full path, so
    // that it holds from any folder). A name holding a password is refused: the
    // file is no place for one. False, with the reason, when not written.
    static bool remember(const QString &name, const QString &settingsFile, QString *error);

    // Whether a server's name carries a password (password=..., or user:password@
    // in a URI).
    static bool holdsPassword(const QString &name);
};

} // namespace renkalo
