#pragma once

#include <QByteArray>

namespace renkalo {

// Gives a finished file its final name, never over an existing file: false, with
// errno set (EEXIST when the name is taken), when it cannot.
bool renameNoReplace(const QByteArray &from, const QByteArray &to);

} // namespace renkalo
