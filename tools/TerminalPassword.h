#pragma once

#include "PgDatabase.h"

#include <QString>

#include <optional>

namespace renkalo {

// A server's password asked for on the terminal, as psql asks: when the server
// wants one libpq has not got (~/.pgpass, PGPASSWORD), or before connecting with
// -W/--password. Read from /dev/tty with echo off, so that it works with the
// output redirected; without a terminal nothing is asked.
class TerminalPassword {
public:
    // -W/--password: ask before connecting.
    static void setAlwaysAsk(bool ask);
    static bool alwaysAsk();
    // Whether the process has a terminal to ask on.
    static bool available();
    // The password typed after "Password for JOURNAL: "; none without a terminal.
    static std::optional<QString> read(const QString &journal);
    // Connects to the journal asking on the terminal as above.
    static PgDatabase connect(const QString &name);
};

} // namespace renkalo
