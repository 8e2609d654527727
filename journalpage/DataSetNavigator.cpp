#include "DataSetNavigator.h"

#include "DataSource.h"
#include "Dialogs.h"
#include "ErrorReporting.h"
#include "RowText.h"
#include "TableDataSet.h"

#include <QShortcut>

namespace renkalo {

DataSetNavigator::DataSetNavigator(RecordNavigator *navigator, DataSource *source)
    : QObject(navigator), m_navigator(navigator), m_source(source)
{
    connect(navigator, &RecordNavigator::clicked, this, &DataSetNavigator::act);
    if (TableDataSet *dataSet = table()) {
        for (auto notice : {&TableDataSet::stateChanged, &TableDataSet::rowsChanged,
                            &TableDataSet::currentRowChanged, &TableDataSet::controlsResumed})
            connect(dataSet, notice, this, &DataSetNavigator::updateButtons);
        // Whether a detail can be modified depends on its master's current row.
        if (TableDataSet *master = dataSet->master()) {
            for (auto notice : {&TableDataSet::stateChanged, &TableDataSet::currentRowChanged,
                                &TableDataSet::controlsResumed})
                connect(master, notice, this, &DataSetNavigator::updateButtons);
        }
    }
    updateButtons();
}

TableDataSet *DataSetNavigator::table() const
{
    return m_source ? m_source->table() : nullptr;
}

bool DataSetNavigator::confirmDelete(const TableDataSet &table)
{
    DialogRequest question =
        Dialogs::confirmationDialog(QStringLiteral("Delete record?"), {DialogButton::Ok, DialogButton::Cancel},
                                    DialogButton::Ok, DialogButton::Cancel);
    question.detail = RowText::describe(table, table.currentRow());
    return Dialogs::ask(question) == DialogButton::Ok;
}

void DataSetNavigator::updateButtons()
{
    const TableDataSet *dataSet = table();
    // A walk through the rows is under way: its end tells again.
    if (dataSet &&
        (dataSet->controlsDisabled() || (dataSet->master() && dataSet->master()->controlsDisabled())))
        return;
    const bool open = dataSet && dataSet->active();
    const bool atBeginning = !open || dataSet->bof();
    const bool atEnd = !open || dataSet->eof();
    const bool modifiable = open && dataSet->canModify();
    const bool editing = open && dataSet->editing();
    using B = RecordNavigator::Button;
    m_navigator->setButtonEnabled(B::First, !atBeginning);
    m_navigator->setButtonEnabled(B::Prior, !atBeginning);
    m_navigator->setButtonEnabled(B::Next, !atEnd);
    m_navigator->setButtonEnabled(B::Last, !atEnd);
    m_navigator->setButtonEnabled(B::Insert, modifiable);
    m_navigator->setButtonEnabled(B::Delete, modifiable && !dataSet->isEmpty());
    m_navigator->setButtonEnabled(B::Edit, modifiable && !editing);
    m_navigator->setButtonEnabled(B::Post, editing);
    m_navigator->setButtonEnabled(B::Cancel, editing);
    // A closed table's Refresh opens the journal again (one that could not be opened at start).
    m_navigator->setButtonEnabled(B::Refresh, dataSet && dataSet->canRefresh());
}

void DataSetNavigator::bindKeys(QWidget *grid)
{
    using B = RecordNavigator::Button;
    const auto bind = [this, grid](QKeySequence keys, B button) {
        auto *shortcut = new QShortcut(keys, grid);
        // Also inside an open cell editor, which writes its text as the save asks.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        shortcut->setAutoRepeat(false);
        connect(shortcut, &QShortcut::activated, this, [this, button] {
            if (m_navigator->isButtonEnabled(button))
                act(button);
        });
    };
    bind(QKeySequence(Qt::CTRL | Qt::Key_Return), B::Post);
    bind(QKeySequence(Qt::CTRL | Qt::Key_Enter), B::Post);
    // Also where the navigator shows no Refresh button (the patients): F5 is the
    // way to see what other workstations saved.
    bind(QKeySequence(Qt::Key_F5), B::Refresh);
}

void DataSetNavigator::act(RecordNavigator::Button button)
{
    runGuarded([&] { run(button); });
    // A failed step may leave the buttons behind the table's state.
    updateButtons();
}

void DataSetNavigator::run(RecordNavigator::Button button)
{
    TableDataSet *dataSet = table();
    using B = RecordNavigator::Button;
    if (!dataSet || (!dataSet->active() && button != B::Refresh))
        return;
    switch (button) {
    case B::First:
        dataSet->first();
        break;
    case B::Prior:
        dataSet->prior();
        break;
    case B::Next:
        dataSet->next();
        break;
    case B::Last:
        dataSet->last();
        break;
    case B::Insert:
        dataSet->insert();
        break;
    case B::Edit:
        dataSet->edit();
        break;
    case B::Post:
        dataSet->post();
        break;
    case B::Cancel:
        dataSet->cancel();
        break;
    case B::Refresh:
        dataSet->refresh();
        break;
    case B::Delete:
        if (confirmDelete(*dataSet))
            dataSet->remove();
        break;
    }
}

} // namespace renkalo
