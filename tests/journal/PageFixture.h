#pragma once

// The journal page over a real journal file in a temporary folder, built as the
// window builds it: the page first, then the data sets opened. Dialogs are
// answered from a script.

#include "DataGrid.h"
#include "Journal.h"
#include "JournalFixture.h"
#include "JournalPage.h"
#include "ScriptedDialogs.h"
#include "TableDataSet.h"

#include <QTest>
#include <QWidget>

namespace renkalo::test {

struct PageFixture {
    JournalFile file;
    ScriptedDialogs dialogs;
    // The journal outlives the page that shows it.
    Journal journal;
    QWidget sheet;
    JournalPage *page;
    OtherProgram other;

    explicit PageFixture(const QByteArray &rows = sampleRows)
        : file(rows), journal(nullptr, file.path), other(file.path)
    {
        sheet.resize(678, 333);
        page = new JournalPage(&sheet, &journal);
        journal.open();
        // Shown, as the program shows it: the grids' clicks and sizes are real.
        sheet.show();
        if (!QTest::qWaitForWindowExposed(&sheet))
            qWarning("the page was not shown");
    }

    TableDataSet *patients() const { return journal.ADOTable1; }
    TableDataSet *days() const { return journal.ADOTable2; }
    TableDataSet *hours() const { return journal.ADOTable3; }
    DataGrid *patientGrid() const { return page->DBGrid1; }
    DataGrid *dayGrid() const { return page->cxGrid1DBTableView1; }
    DataGrid *hourGrid() const { return page->cxGrid2DBTableView1; }
};

} // namespace renkalo::test
