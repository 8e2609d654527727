#pragma once

#include "RecordNavigator.h"

#include <QObject>

namespace renkalo {

class DataSource;
class TableDataSet;

// Binds a record navigator to the table behind a data source: the buttons follow
// the table's state, and a click runs the table's operation as the event loop runs
// a handler (a refused question ends it quietly, an error shows in the standard
// error box). Owned by the navigator.
class DataSetNavigator : public QObject {
    Q_OBJECT
public:
    DataSetNavigator(RecordNavigator *navigator, DataSource *source);

    RecordNavigator *navigator() const { return m_navigator; }
    DataSource *dataSource() const { return m_source; }

    // The navigator's own confirmation before a delete: "Delete record?" with OK and
    // Cancel, the row to go beside it. True on OK.
    static bool confirmDelete(const TableDataSet &table);

    // Enables each button as the table's state allows.
    void updateButtons();

    // The keys in `grid` (and its cell editors) for the navigator's functions the
    // grid has no key of its own for: Ctrl+Enter saves the pending row (Post), F5
    // reads the rows again (Refresh, also where the navigator hides its button). A
    // key does what its button does, and only while the button is enabled.
    void bindKeys(QWidget *grid);

private:
    TableDataSet *table() const;
    void act(RecordNavigator::Button button);
    void run(RecordNavigator::Button button);

    RecordNavigator *m_navigator;
    DataSource *m_source;
};

} // namespace renkalo
