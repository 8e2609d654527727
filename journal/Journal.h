#pragma once

#include <QObject>
#include <QString>

#include <functional>

namespace renkalo {

class AggregateQuery;
class RowConflict;
enum class ConflictChoice;
class DataSource;
class JournalAvailability;
class JournalConnection;
class TableDataSet;

// The journal's data components, owned by the main window: the connection, the
// patient, day and hour tables chained master to detail, the patient count and
// the hourly sum, the five data sources, and the record rules bound to them (the
// save and delete questions, the aggregates running again, the two re-reads).
class Journal : public QObject {
    Q_OBJECT
public:
    // The file name is resolved against the working directory when the connection
    // opens.
    explicit Journal(QObject *parent = nullptr, const QString &fileName = QStringLiteral("Renkalo.mdb"));
    ~Journal() override;

    JournalConnection *ADOConnection1;
    TableDataSet *ADOTable1;   // fio, patients
    TableDataSet *ADOTable2;   // SUT, days of the current patient
    TableDataSet *ADOTable3;   // VREMIA, hours of the current day
    AggregateQuery *ADOQuery1; // patient count
    AggregateQuery *ADOQuery2; // hourly sum of the current day
    DataSource *DataSource1;   // ADOTable1
    DataSource *DataSource2;   // ADOTable2
    DataSource *DataSource3;   // ADOTable3
    DataSource *DataSource4;   // ADOQuery2
    DataSource *DataSource5;   // ADOQuery1
    // Whether the journal can be worked with now; the retries while it cannot.
    JournalAvailability *availability;

    // Start-up: connects and opens the five data sets in order; every failure is
    // shown in the standard error box, once for each cause, and the opening goes
    // on. When the file cannot be opened at all, the data sets are not tried.
    void open();
    // The start-up of the window: the same, without waiting for a server, which
    // is connected to in the background (the journal meanwhile connecting). A
    // failure is shown once, as at start-up; a server that does not answer is
    // then tried again in the background.
    void openInBackground();
    // Whether the user is in the middle of something (a pending row, an open
    // editor, a box): the background attempts wait for the user to settle.
    void setBusyCheck(std::function<bool()> busy) { m_busy = std::move(busy); }
    // Whether the journal could not be opened (at start, or a step closed the
    // patients): the journal tab would stay empty.
    bool needsOpening() const;
    // Opens again what is closed, as at start-up: when the user comes back to the
    // journal tab, or presses a navigator's Refresh while its table is closed.
    void reopen();

    // Before the exit question: offers the pending rows the user changed (hours,
    // days, patients) for saving, each with the save question: Yes saves the row,
    // No drops it; unchanged ones stay pending, as closing drops them anyway.
    // False when the user answered Cancel or Esc, or a save failed (its error
    // already shown): the window is to stay open, the row still pending.
    bool settlePendingRows();

    // Another program saved or deleted rows: the patients, the current patient's
    // days and the current day's hours are read again, each keeping its current
    // row by its key (or the row now in its place), and the count and the sum run
    // again. Only while browsing: a pending row is never touched, so the caller
    // waits until the rows are settled (false then, nothing read).
    bool showChangesElsewhere();

    // A click on a patient cell: days and hours read afresh. Raises
    // renkalo::SilentAbort when a save question is refused (nothing closed then).
    void DBGrid1CellClick();
    // The pointer entering the daily grid or one of its parts: hours read afresh.
    void cxGrid1MouseEnter();

    void ADOTable1BeforePost();
    void ADOTable1AfterPost();
    void ADOTable1BeforeDelete();
    void ADOTable1AfterDelete();
    void ADOTable2BeforePost();
    void ADOTable2BeforeDelete();
    void ADOTable3BeforePost();
    void ADOTable3AfterPost();
    void ADOTable3BeforeDelete();
    void ADOTable3AfterDelete();

signals:
    // The journal came back by itself (a lock gone, the server back): what is
    // shown is to be read again, as after another program's change.
    void cameBack();

private:
    // Opens what is closed; false when something failed (told unless `quiet`).
    bool openClosed(bool quiet = false);
    void lockWasRefused();
    void connectionLost();
    void openingFinished(bool ok, const QString &text, bool retry);
    void retry();
    void retryOpening();
    bool somethingClosed() const;
    void askSave();
    static void askDelete(const TableDataSet &table);
    // Another workstation changed or deleted the row being saved or deleted: her
    // values beside the stored ones, and her choice.
    static ConflictChoice askConflict(const TableDataSet &table, const RowConflict &conflict);

    // Whether the last save question was answered No (rather than Cancel or Esc).
    bool m_saveDeclined = false;
    std::function<bool()> m_busy;
    // Whose connection in the background is awaited: the start-up's or a retry's.
    bool m_startingUp = false;
    bool m_retrying = false;
};

} // namespace renkalo
