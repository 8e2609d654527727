#pragma once

#include "JournalSchema.h"
#include "RowStore.h"
#include "TableAccess.h"
#include "UnreadableNotice.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace renkalo {

class AggregateQuery;
class DataSource;
class JournalConnection;

enum class DataSetState { Inactive, Browse, Edit, Insert };

// What the user chose when another workstation changed or deleted the row she
// was saving or deleting: her values written over the version just read (or, for
// a row gone, written again as a new row; for a delete, the row deleted as it is
// now), the stored row taken in their place, or nothing done yet (her values stay
// pending).
enum class ConflictChoice { KeepMine, TakeStored, Leave };

// A remembered position of a data set: the row and its beginning / end flags, to
// go back to after a walk through the rows.
struct Bookmark {
    std::uint32_t storeRow = UINT32_MAX;
    bool bof = true;
    bool eof = true;
};

// One table of the journal, read whole into memory when it opens, with a current
// row, the states closed / browsing / editing / inserting, and the pending row of
// the last two. A detail data set follows its master's current row: it shows the
// rows whose link column holds the master's `ID`.
//
// Every operation settles first what it must: the pending rows of the details
// (hours before days), then, for moves, insertions and re-reads, its own. Settling
// a changed pending row saves it, which asks the save question through the
// before-save handler; settling an unchanged one drops it. A refused question
// raises renkalo::SilentAbort and the whole step is abandoned; an engine failure
// raises renkalo::Error with a text for the standard error box, and the user's
// values stay pending.
class TableDataSet : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void()>;

    TableDataSet(const TableSpec &table, JournalConnection *connection, QObject *parent);
    ~TableDataSet() override;

    // Follow the master table of this data source.
    void setMasterSource(DataSource *master);
    TableDataSet *master() const { return m_master; }
    const TableSpec &definition() const { return m_spec; }

    void setBeforePost(Handler handler) { m_beforePost = std::move(handler); }
    void setAfterPost(Handler handler) { m_afterPost = std::move(handler); }
    void setBeforeDelete(Handler handler) { m_beforeDelete = std::move(handler); }
    void setAfterDelete(Handler handler) { m_afterDelete = std::move(handler); }
    // Asks what to do when a save or a delete meets another workstation's change
    // of the row; without one, the refusal is raised as it stands.
    using ConflictHandler = std::function<ConflictChoice(const RowConflict &)>;
    void setOnConflict(ConflictHandler handler) { m_onConflict = std::move(handler); }

    DataSetState state() const { return m_state; }
    bool active() const { return m_state != DataSetState::Inactive; }
    bool editing() const { return m_state == DataSetState::Edit || m_state == DataSetState::Insert; }
    // Rows shown, the pending new row included.
    int recordCount() const { return static_cast<int>(m_view.size()); }
    bool isEmpty() const { return m_view.empty(); }
    // Position of the current row among the rows shown; -1 when there is none.
    int currentRow() const { return m_current; }
    bool bof() const { return m_bof; }
    bool eof() const { return m_eof; }
    // Whether rows may be inserted, changed or deleted: the data set is open and,
    // for a detail, its master has a saved current row, so that no row is ever
    // written without an owner.
    bool canModify() const;
    // Why nothing may be changed, when the journal could be opened for reading
    // only (in Russian, for the user); empty otherwise.
    QString readOnlyReason() const;
    // Whether the rows may be read again: whenever the data set is open, and while
    // it is closed where a way to open it again is set.
    bool canRefresh() const { return active() || bool(m_reopen); }
    // How a Refresh opens the data set while it is closed (the journal could not be
    // opened at start, or a step closed it): the journal opens whatever is closed.
    void setReopen(Handler handler) { m_reopen = std::move(handler); }
    // Whether the user changed a value of the pending row.
    bool modified() const { return m_modified; }

    int fieldCount() const { return static_cast<int>(m_spec.columns.size()); }
    QString fieldName(int column) const;
    ColumnKind fieldKind(int column) const { return m_spec.columns[column].kind; }
    // Characters a column's values are shown in, for a grid column's width.
    int displayWidth(int column) const;
    // Column position by name, ignoring case; -1 when unknown.
    int fieldIndex(const QString &name) const;

    // Values: null as an invalid QVariant, integers as int, date-times as day
    // numbers (double), texts as QString. The current row shows its pending values.
    // A row or column out of range reads as null.
    QVariant value(int column) const;
    QVariant value(int row, int column) const;
    QVariant fieldByName(const QString &name) const;
    // Whether the file holds a value there that the journal cannot read (another
    // program wrote it): it reads as null, shows marked, and a save leaves it as
    // it is unless the user sets the value.
    bool unreadable(int row, int column) const;
    // The current row's `ID`, null for none or a new row.
    QVariant currentKey() const;
    // Sets a value of the pending row after checking that its column can hold it;
    // raises renkalo::Error when it cannot. An empty text, like an invalid QVariant,
    // is null in every kind of column.
    void setValue(int column, const QVariant &value);
    void setFieldByName(const QString &name, const QVariant &value);
    // The same without raising, for widgets: false, with the reason in `error`,
    // when the value is refused (nothing changes then).
    bool trySetValue(int column, const QVariant &value, QString *error = nullptr);
    // Why the column cannot hold the value; empty when it can.
    QString valueError(int column, const QVariant &value) const;
    // A bound widget answering updateRecordRequested refuses to write what the user
    // typed: the save or settling that asked stops with renkalo::Error(message),
    // and the row stays pending.
    void refuseUpdate(const QString &message);

    // Where the data set stands, and a way back there that neither settles nor
    // notifies (a walk runs between disableControls and enableControls). A row
    // that is gone meanwhile leaves the data set on its first row.
    Bookmark bookmark() const;
    void gotoBookmark(const Bookmark &mark);

    void open();
    // Closing does not settle this data set's own pending row (it is dropped), but
    // settles its details' first.
    void close();
    void first();
    void prior();
    void next();
    void last();
    void moveBy(int distance);
    // Makes the row at this position current (a click on a grid row); nothing
    // happens for the current row.
    void moveTo(int row);
    void insert();
    void append();
    void edit();
    void post();
    void cancel();
    // Deletes the current row (drops a new one).
    void remove();
    // Reads the rows again, keeping the current row where it still exists (and
    // where it does not, the row now in its place, or the last) and the order of
    // the rows on screen; while closed, opens the journal again where setReopen
    // says how.
    void refresh();
    // Settles the pending rows: the details', then this one's.
    void checkBrowseMode();
    // Saves the pending row if the user changed it (bound widgets write their
    // unsaved edits first), which asks the save question; an unchanged row stays
    // pending. True when it was saved.
    bool postIfModified();

    // Suspends the notices to bound widgets and to following data sets while a
    // walk goes through the rows; resuming tells them once.
    void disableControls();
    void enableControls();
    bool controlsDisabled() const { return m_disabled > 0; }

    // Following data sets register themselves here.
    void addFollower(TableDataSet *detail);
    void addFollower(AggregateQuery *query);

    // Memory held for the rows read.
    std::size_t bytesHeld() const;
    // The number of rows read from the file by the last open or refresh, 0 when
    // they were taken over unchanged from memory.
    int rowsReadLastTime() const { return m_rowsReadLastTime; }
    // Changes whenever the rows shown or their saved values change (a new
    // selection, a re-read, a row inserted, saved, dropped or deleted), and never
    // on a move: a widget that copies the rows tells by it whether its copy is
    // still the data set's.
    quint64 rowsVersion() const { return m_rowsVersion; }

signals:
    void stateChanged();
    // The rows shown changed as a whole (opened, closed, filtered, a row added or
    // removed, a row saved).
    void rowsChanged();
    void currentRowChanged();
    // A value of the current row changed.
    void valueChanged(int column);
    // Bound widgets are to write their unsaved edits into the pending row now: the
    // first step of every save and every settling.
    void updateRecordRequested();
    // A delete took the current row away (or dropped a new one); sent before the
    // notices of the state and rows that follow it.
    void rowRemoved();
    void controlsSuspended();
    void controlsResumed();

private:
    static constexpr std::uint32_t newRow = UINT32_MAX;

    QString closedText() const;
    void requireActive() const;
    void askWidgetsForEdits();
    void requireModifiable() const;
    void settleDetails();
    void settleOwn();
    void dropPending();
    void followMaster();
    void followDetails();
    std::optional<qint32> masterKey() const;
    void select(std::optional<qint32> key);
    // After a re-read of the same rows: the rows still there keep their order on
    // screen, and rows new to it come where the order of keys puts them.
    void keepOrder(const std::vector<qint32> &shownKeys);
    void load();
    // A detail's rows for its master's row, read from the file unless held.
    void readSlice(std::optional<qint32> key);
    void startInsert(int position);
    // Tells the user, once a run for each, of values the last read could not read.
    void reportUnreadable();
    // Why the column cannot hold the value (empty when it can), and the value as
    // the column holds it.
    QString checked(int column, const QVariant &value, QVariant &normal) const;
    int position(std::uint32_t storeRow) const;
    // Drops a row from memory, keeping the view's other rows.
    void forgetStoreRow(std::uint32_t storeRow);
    void takeStored(const RowConflict &conflict);
    // Called inside the handler of the refusal: true to write again, false when
    // the row was settled with what the journal holds; raises SilentAbort when
    // the user leaves it pending.
    bool resolveConflict(const RowConflict &conflict);

    // Closed without settling: no rows, no pending row; the widgets and details told.
    void becomeClosed();
    void notifyState();
    void notifyRows();
    void notifyCurrent();

    const TableSpec &m_spec;
    JournalConnection *m_connection;
    TableDataSet *m_master = nullptr;
    QList<TableDataSet *> m_details;
    QList<AggregateQuery *> m_queries;
    Handler m_beforePost, m_afterPost, m_beforeDelete, m_afterDelete, m_reopen;
    ConflictHandler m_onConflict;

    std::unique_ptr<TableAccess> m_file;
    // The rows held: the whole table, or a detail's rows for its master's row.
    RowStore m_store;
    bool m_loaded = false;
    std::optional<qint32> m_loadedKey;
    quint64 m_loadedGeneration = 0;
    qint64 m_loadedVersion = 0;
    int m_rowsReadLastTime = 0;
    quint64 m_rowsVersion = 0;

    DataSetState m_state = DataSetState::Inactive;
    std::vector<std::uint32_t> m_view;
    std::optional<qint32> m_selectedKey;
    bool m_selected = false;
    bool m_selectedMasterOpen = false;
    int m_current = -1;
    bool m_bof = true;
    bool m_eof = true;
    std::vector<QVariant> m_pending;
    // Which pending values the user set, and which were unreadable in the file.
    std::vector<bool> m_touched;
    std::vector<bool> m_pendingUnreadable;
    bool m_modified = false;

    UnreadableNotice m_unreadableNotice;

    QString m_refusal;

    int m_disabled = 0;
    // Notices held back while the controls are disabled.
    bool m_stateWhileDisabled = false;
    bool m_rowsWhileDisabled = false;
    bool m_currentWhileDisabled = false;
    bool m_followWhileDisabled = false;
    std::uint32_t m_currentWhenDisabled = 0;
};

} // namespace renkalo
