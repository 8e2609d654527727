#pragma once

// renkalo-db run as its entry dispatches, in the test's process.

#include "JournalBackupTool.h"
#include "JournalFileTool.h"

#include <QString>
#include <QStringList>
#include <QTextStream>

namespace renkalo::test {

// The exit status; the output and the errors together in `output`.
inline int run(const QStringList &arguments, QString *output = nullptr)
{
    QString out, err;
    QTextStream o(&out), e(&err);
    const QStringList all = QStringList{QStringLiteral("renkalo-db")} + arguments;
    const int code =
        JournalBackupTool::handles(all) ? JournalBackupTool::run(all, o, e) : JournalFileTool::run(all, o, e);
    o.flush();
    e.flush();
    if (output)
        *output = out + err;
    return code;
}

} // namespace renkalo::test
