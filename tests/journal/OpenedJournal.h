#pragma once

// The journal's data components opened over a real file in a temporary folder,
// with the dialogs answered from a script and a second connection standing for
// another program.

#include "ErrorReporting.h"
#include "Journal.h"
#include "JournalFixture.h"
#include "ScriptedDialogs.h"
#include "TableDataSet.h"

namespace renkalo::test {

struct OpenedJournal {
    JournalFile file;
    ScriptedDialogs dialogs;
    Journal journal;
    OtherProgram other;

    explicit OpenedJournal(const QByteArray &rows = sampleRows,
                           const QByteArray &schema = JournalSchema::createStatements())
        : file(rows, schema), journal(nullptr, file.path), other(file.path)
    {
        journal.open();
    }
    TableDataSet *patients() const { return journal.ADOTable1; }
    TableDataSet *days() const { return journal.ADOTable2; }
    TableDataSet *hours() const { return journal.ADOTable3; }
    qint64 fileMl(int id)
    {
        return other.scalar("SELECT ML FROM VREMIA WHERE ID = " + QByteArray::number(id)).toLongLong();
    }
    // Runs a step as the event loop runs a handler; the texts of the boxes it showed.
    template <typename F> QStringList step(F f)
    {
        const qsizetype before = dialogs.asked().size();
        runGuarded(f);
        return dialogs.askedTexts().mid(before);
    }
};

} // namespace renkalo::test
