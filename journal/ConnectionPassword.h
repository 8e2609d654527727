#pragma once

#include <QList>
#include <QString>

#include <utility>

namespace renkalo {

// A password inside a server journal's name (postgresql://user:password@host/...,
// ?password=..., password=... in a key=value string), wherever the name shows up:
// in what is printed, in libpq's messages that quote the name, in the process's
// argument list. Found by the text alone, so that a name libpq cannot read is
// covered as well.
class ConnectionPassword {
public:
    // Where the passwords are, as (start, length) in `text`.
    static QList<std::pair<qsizetype, qsizetype>> spans(const QString &text);
    // The text with each password replaced by ***.
    static QString masked(const QString &text);
    // Overwrites each password in a command-line argument in place with 'x', as
    // database clients do, so that `ps` and /proc no longer show it.
    static void overwrite(char *argument);
};

} // namespace renkalo
