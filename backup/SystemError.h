#pragma once

#include <QString>

namespace renkalo {

// The reasons a backup or a restore fails, in words for the user (Russian): the
// system's error numbers and SQLite's result codes.
class SystemError {
public:
    static QString fromErrno(int error);
    // `code` is SQLite's result code; the engine's own text follows in brackets,
    // for whoever looks into the cause.
    static QString fromSqlite(int code, const QString &engineText);
};

} // namespace renkalo
