/*
 * A data set over one journal table. m_store holds the rows read, m_view maps screen positions to
 * store rows (newRow for a row being inserted), and m_current indexes m_view. Edits live in
 * m_pending, m_touched and m_pendingUnreadable until post writes them through m_file and then into
 * m_store. A detail registered with a master reads the slice for the master's current key. Each
 * change of the current row calls followDetails, which makes details and aggregate queries follow.
 * Moves and closes first call checkBrowseMode, which posts or drops details' and then the set's
 * own pending edits. Notices sent while controls are disabled are held and sent once on enable.
 */
#include "TableDataSet.h"

#include "AggregateQuery.h"
#include "ColumnRule.h"
#include "DataSource.h"
#include "DayNumberText.h"
#include "ErrorReporting.h"
#include "Errors.h"
#include "JournalConnection.h"

#include "SqliteStatement.h"
#include "SqliteTransaction.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include <QRegularExpression>

namespace renkalo {

// `this` is passed as the owner, and the access names the data set in its messages.
TableDataSet::TableDataSet(const TableSpec &table, JournalConnection *connection, QObject *parent)
    : QObject(parent), m_spec(table), m_connection(connection), m_file(TableAccess::make(table, connection, this)),
      m_store(table)
{
}

TableDataSet::~TableDataSet() = default;

void TableDataSet::setMasterSource(DataSource *master)
{
    // Registering as a follower is what makes the master's moves and closes reach followMaster
    // here.
    m_master = master ? master->table() : nullptr;
    if (m_master)
        m_master->addFollower(this);
}

void TableDataSet::addFollower(TableDataSet *detail)
{
    m_details.append(detail);
}

void TableDataSet::addFollower(AggregateQuery *query)
{
    m_queries.append(query);
}

// A detail may change rows only while its master shows a saved row: active, not inserting, and
// with a key. A master in Insert state therefore gives false.
bool TableDataSet::canModify() const
{
    if (!active() || m_connection->readOnly())
        return false;
    if (!m_master)
        return true;
    return m_master->active() && m_master->state() != DataSetState::Insert &&
           m_master->currentKey().isValid();
}

QString TableDataSet::fieldName(int column) const
{
    if (column < 0 || column >= fieldCount())
        return {};
    return QLatin1String(m_spec.columns[column].name);
}

int TableDataSet::displayWidth(int column) const
{
    if (column < 0 || column >= fieldCount())
        return 0;
    return m_spec.columns[column].displayWidth;
}

// Names are matched case-insensitively and the first match wins; -1 means no column has that name.
int TableDataSet::fieldIndex(const QString &name) const
{
    for (int c = 0; c < fieldCount(); ++c) {
        if (name.compare(fieldName(c), Qt::CaseInsensitive) == 0)
            return c;
    }
    return -1;
}

QVariant TableDataSet::value(int column) const
{
    return m_current < 0 ? QVariant() : value(m_current, column);
}

// `row` is a screen position. While editing, the current row reads from m_pending so that widgets
// see unsaved values. This also keeps the newRow entry of an inserted row from ever being looked
// up in the store.
QVariant TableDataSet::value(int row, int column) const
{
    if (row < 0 || row >= recordCount() || column < 0 || column >= fieldCount())
        return {};
    if (row == m_current && editing())
        return m_pending[column];
    return m_store.value(static_cast<int>(m_view[row]), column);
}

QVariant TableDataSet::fieldByName(const QString &name) const
{
    const int column = fieldIndex(name);
    if (column < 0)
        throw Error(QStringLiteral("%1: Field '%2' not found").arg(objectName(), name));
    return value(column);
}

QVariant TableDataSet::currentKey() const
{
    return value(0);
}

void TableDataSet::setFieldByName(const QString &name, const QVariant &value)
{
    const int column = fieldIndex(name);
    if (column < 0)
        throw Error(QStringLiteral("%1: Field '%2' not found").arg(objectName(), name));
    setValue(column, value);
}

QString TableDataSet::valueError(int column, const QVariant &value) const
{
    QVariant normal;
    return checked(column, value, normal);
}

// `normal` receives ColumnRule's normalised value. An empty result means the value is accepted.
// Column 0 is always refused because the journal assigns keys.
QString TableDataSet::checked(int column, const QVariant &value, QVariant &normal) const
{
    normal = QVariant();
    if (column < 0 || column >= fieldCount())
        return QStringLiteral("Таблица %1: нет столбца с номером %2")
            .arg(QLatin1String(m_spec.name))
            .arg(column);
    if (column == 0)
        return QStringLiteral("Столбец %1 не изменяется: ключ записи даёт сам журнал").arg(fieldName(0));
    return ColumnRule(m_spec.columns[column], fieldName(column)).check(value, normal);
}

void TableDataSet::setValue(int column, const QVariant &value)
{
    QString error;
    if (!trySetValue(column, value, &error))
        throw Error(error);
}

// The checks run in order: the set is open, a row is being edited, and the column rule accepts the
// value. On success the normalised value is stored, not the one given, and the column is marked
// touched. That mark makes update write it and makes unreadable() report false for it.
bool TableDataSet::trySetValue(int column, const QVariant &value, QString *error)
{
    QString problem;
    QVariant normal;
    if (!active())
        problem = closedText();
    else if (!editing())
        problem = QStringLiteral("Таблица %1: запись не редактируется, значение не задать")
                      .arg(QLatin1String(m_spec.name));
    else
        problem = checked(column, value, normal);
    if (!problem.isEmpty()) {
        if (error)
            *error = problem;
        return false;
    }
    m_pending[static_cast<std::size_t>(column)] = normal;
    m_touched[static_cast<std::size_t>(column)] = true;
    m_modified = true;
    if (m_disabled)
        m_currentWhileDisabled = true;
    else
        emit valueChanged(column);
    return true;
}

// Only the first refusal made during one request is kept.
void TableDataSet::refuseUpdate(const QString &message)
{
    if (m_refusal.isEmpty())
        m_refusal = message;
}

// Widgets connected to updateRecordRequested write their edits through setValue or object through
// refuseUpdate. A refusal is thrown only after every widget has been asked. std::exchange clears
// m_refusal so that the next request starts empty.
void TableDataSet::askWidgetsForEdits()
{
    m_refusal.clear();
    emit updateRecordRequested();
    if (!m_refusal.isEmpty()) {
        const QString message = std::exchange(m_refusal, QString());
        throw Error(message);
    }
}

// A bookmark stores the store row, not the screen position, so it survives a reordered view. With
// no current row it holds newRow.
Bookmark TableDataSet::bookmark() const
{
    Bookmark mark;
    mark.storeRow = m_current < 0 ? newRow : m_view[static_cast<std::size_t>(m_current)];
    mark.bof = m_bof;
    mark.eof = m_eof;
    return mark;
}

void TableDataSet::gotoBookmark(const Bookmark &mark)
{
    if (!active())
        return;
    const int at = mark.storeRow == newRow ? -1 : position(mark.storeRow);
    const int before = m_current;
    // While editing, only the current row itself is accepted. A bookmark to a row that is gone
    // sends a browsing set back to its first row. Details follow only when the position actually
    // changed.
    if (at >= 0 && (!editing() || at == m_current)) {
        m_current = at;
        m_bof = mark.bof;
        m_eof = mark.eof;
    } else if (!editing()) {
        m_current = m_view.empty() ? -1 : 0;
        m_bof = true;
        m_eof = m_view.empty();
    }
    if (m_current != before) {
        notifyCurrent();
        followDetails();
    }
}

QString TableDataSet::closedText() const
{
    return QStringLiteral("Таблица %1 журнала не открыта: действие невозможно")
        .arg(QLatin1String(m_spec.name));
}

void TableDataSet::requireActive() const
{
    if (!active())
        throw Error(closedText());
}

QString TableDataSet::readOnlyReason() const
{
    return m_connection->readOnly() ? m_connection->readOnlyReason() : QString();
}

void TableDataSet::requireModifiable() const
{
    requireActive();
    if (m_connection->readOnly())
        throw Error(m_connection->readOnlyReason());
    // The message depends on the master table: "fio" asks to save the patient first; any other
    // master asks to save the day.
    if (!canModify())
        throw Error(
            m_master && qstrcmp(m_master->definition().name, "fio") == 0
                ? QStringLiteral(
                      "Сначала сохраните больного: записи добавляются только к сохранённому больному")
                : QStringLiteral("Сначала сохраните день: записи добавляются только к сохранённому дню"));
}

// ---- reading -------------------------------------------------------------

void TableDataSet::load()
{
    // The schema is checked on every load, even for a detail, which reads nothing here.
    const QString problem = m_file->checkSchema();
    if (!problem.isEmpty())
        throw Error(problem);
    // A detail reads its master's rows as it selects them.
    if (m_master)
        return;
    // Rows read before are still exactly those in the file when no other
    // connection has committed since: this connection's own writes are applied to
    // them as they are made.
    const qint64 version = m_connection->dataVersion();
    if (m_loaded && m_loadedGeneration == m_connection->generation() && m_loadedVersion == version) {
        m_rowsReadLastTime = 0;
        return;
    }
    m_loaded = false;
    try {
        m_file->readAll(m_store);
    } catch (...) {
        m_store.clear();
        throw;
    }
    m_loaded = true;
    m_loadedGeneration = m_connection->generation();
    m_loadedVersion = version;
    m_rowsReadLastTime = m_store.size();
    reportUnreadable();
}

void TableDataSet::readSlice(std::optional<qint32> key)
{
    // The rows held for this master row are reused while the file is unchanged.
    const qint64 version = m_connection->dataVersion();
    // The cached slice is reused only for the same master key. An empty link (nullopt) is a
    // different slice from any key.
    if (m_loaded && m_loadedKey == key && m_loadedGeneration == m_connection->generation() &&
        m_loadedVersion == version) {
        m_rowsReadLastTime = 0;
        return;
    }
    m_loaded = false;
    try {
        m_file->readSlice(m_store, key);
    } catch (...) {
        m_store.clear();
        throw;
    }
    m_loaded = true;
    m_loadedKey = key;
    m_loadedGeneration = m_connection->generation();
    m_loadedVersion = version;
    m_rowsReadLastTime = m_store.size();
    reportUnreadable();
}

void TableDataSet::reportUnreadable()
{
    // An empty notice means there is nothing to report.
    const QString notice = m_unreadableNotice.take(m_file->unreadableFound(), m_file->unreadableCount(),
                                                   QLatin1String(m_spec.name), m_connection->filePath());
    if (!notice.isEmpty())
        reportError(notice);
}

bool TableDataSet::unreadable(int row, int column) const
{
    if (row < 0 || row >= recordCount() || column < 0 || column >= fieldCount())
        return false;
    // While editing, a value the user has set is no longer unreadable. The inserted row has no
    // store marks and so reports none.
    if (row == m_current && editing())
        return !m_touched[static_cast<std::size_t>(column)] &&
               m_pendingUnreadable[static_cast<std::size_t>(column)];
    const std::uint32_t storeRow = m_view[static_cast<std::size_t>(row)];
    return storeRow != newRow && m_store.isUnreadable(static_cast<int>(storeRow), column);
}

// Returns nullopt when there is no master, when the master is closed, or when its current row has
// no key, such as a row being inserted.
std::optional<qint32> TableDataSet::masterKey() const
{
    if (!m_master || !m_master->active())
        return std::nullopt;
    const QVariant id = m_master->currentKey();
    if (!id.isValid())
        return std::nullopt;
    return id.toInt();
}

void TableDataSet::select(std::optional<qint32> key)
{
    // A top-level table keeps whatever load left in m_store; a detail reads its slice here. The
    // view is rebuilt as store order, which is key order, and any inserted row disappears from it.
    m_selectedMasterOpen = m_master && m_master->active();
    if (m_master && !m_selectedMasterOpen) {
        // A master that is closed, or failed to open, has no rows to show.
        m_store.clear();
        m_loaded = false;
    } else if (m_master) {
        readSlice(key);
    }
    m_view.resize(static_cast<std::size_t>(m_store.size()));
    for (int r = 0; r < m_store.size(); ++r)
        m_view[static_cast<std::size_t>(r)] = static_cast<std::uint32_t>(r);
    m_selectedKey = key;
    m_selected = true;
    ++m_rowsVersion;
    m_current = m_view.empty() ? -1 : 0;
    m_bof = true;
    m_eof = m_view.empty();
}

// This is a linear search over the view, so it costs time in proportion to the row count.
int TableDataSet::position(std::uint32_t storeRow) const
{
    const auto it = std::find(m_view.begin(), m_view.end(), storeRow);
    return it == m_view.end() ? -1 : static_cast<int>(it - m_view.begin());
}

void TableDataSet::open()
{
    if (active())
        return;
    // Opening the connection and loading run inside the connection's onFile. If they fail, the set
    // stays inactive and no notice is sent.
    m_connection->onFile([this] {
        m_connection->ensureOpen();
        load();
    });
    select(masterKey());
    m_state = DataSetState::Browse;
    notifyState();
    notifyRows();
    notifyCurrent();
    followDetails();
}

void TableDataSet::close()
{
    if (!active())
        return;
    // Details settle first, so their pending edits are posted or dropped. This set's own pending
    // values are dropped by becomeClosed without being posted.
    settleDetails();
    becomeClosed();
}

// The store is kept and not cleared. Each active detail then sees a closed master in followMaster
// and empties its rows.
void TableDataSet::becomeClosed()
{
    ++m_rowsVersion;
    m_state = DataSetState::Inactive;
    m_view.clear();
    m_current = -1;
    m_bof = m_eof = true;
    m_pending.clear();
    m_modified = false;
    m_selected = false;
    notifyState();
    notifyRows();
    notifyCurrent();
    for (TableDataSet *detail : std::as_const(m_details))
        detail->followMaster();
    for (AggregateQuery *query : std::as_const(m_queries))
        query->followMaster();
}

void TableDataSet::refresh()
{
    // A closed set that has a reopen hook is reopened through it instead of failing.
    if (!active() && m_reopen) {
        m_reopen();
        return;
    }
    requireActive();
    checkBrowseMode();
    const QVariant key = currentKey();
    const int before = m_current;
    const std::optional<qint32> master = masterKey();
    // The rows' order on screen, to keep when the same rows are read again.
    std::vector<qint32> shownKeys;
    // The screen order is kept only when the same master row is shown again. Otherwise shownKeys
    // stays empty, which counts as sorted, and key order is used.
    if (m_selected && master == m_selectedKey) {
        shownKeys.reserve(m_view.size());
        for (const std::uint32_t r : m_view)
            if (r != newRow && !m_store.isNull(static_cast<int>(r), 0))
                shownKeys.push_back(m_store.intValue(static_cast<int>(r), 0));
    }
    try {
        load();
        select(master);
    } catch (...) {
        // The rows in memory are gone: the data set closes rather than show them.
        becomeClosed();
        throw;
    }
    keepOrder(shownKeys);
    if (key.isValid()) {
        const int row = m_store.findKey(key.toInt());
        int at = row < 0 ? -1 : position(static_cast<std::uint32_t>(row));
        // A row another program deleted meanwhile gives its place to its
        // neighbour, as a delete made here does, rather than sending the user back
        // to the first row.
        if (at < 0 && before >= 0 && !m_view.empty())
            at = std::min(before, recordCount() - 1);
        if (at >= 0) {
            m_current = at;
            m_bof = m_eof = false;
        }
    }
    notifyRows();
    notifyCurrent();
    followDetails();
}

void TableDataSet::keepOrder(const std::vector<qint32> &shownKeys)
{
    // Read rows come in the order of their keys; a row inserted here stays where
    // it was inserted until the user reads the list afresh. Nothing to do while
    // the screen showed the rows in key order too.
    if (std::is_sorted(shownKeys.begin(), shownKeys.end()))
        return;
    // The rows still there, in their order on screen, by their place in the store
    // (which is the order of their keys).
    std::vector<std::uint32_t> kept;
    kept.reserve(shownKeys.size());
    std::vector<bool> isKept(static_cast<std::size_t>(m_store.size()), false);
    for (const qint32 key : shownKeys) {
        const int row = m_store.findKey(key);
        // A key shown twice is kept only once.
        if (row >= 0 && !isKept[static_cast<std::size_t>(row)]) {
            isKept[static_cast<std::size_t>(row)] = true;
            kept.push_back(static_cast<std::uint32_t>(row));
        }
    }
    // The longest run of them in key order is the backbone the rows of others are
    // merged into, each before the first backbone row with a larger key; the rows
    // placed out of that order stay where the user saw them.
    std::vector<std::size_t> tails, previous(kept.size(), SIZE_MAX);
    for (std::size_t i = 0; i < kept.size(); ++i) {
        const auto at = std::lower_bound(tails.begin(), tails.end(), kept[i],
                                         [&](std::size_t t, std::uint32_t v) { return kept[t] < v; });
        if (at != tails.begin())
            previous[i] = *(at - 1);
        if (at == tails.end())
            tails.push_back(i);
        else
            *at = i;
    }
    std::vector<bool> backbone(kept.size(), false);
    // Walking back from the last tail marks the rows of one longest run.
    for (std::size_t i = tails.empty() ? SIZE_MAX : tails.back(); i != SIZE_MAX; i = previous[i])
        backbone[i] = true;
    std::vector<std::uint32_t> order;
    order.reserve(static_cast<std::size_t>(m_store.size()));
    std::uint32_t next = 0;
    // `next` only moves forward, so each row that was not kept is added exactly once, before the
    // first backbone row above it.
    const auto addNewUpTo = [&](std::uint32_t limit) {
        for (; next < limit; ++next)
            if (!isKept[next])
                order.push_back(next);
    };
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (backbone[i])
            addNewUpTo(kept[i]);
        order.push_back(kept[i]);
    }
    addNewUpTo(static_cast<std::uint32_t>(m_store.size()));
    m_view = std::move(order);
}

// ---- following -------------------------------------------------------------

void TableDataSet::followMaster()
{
    if (!active())
        return;
    // Own edits settle before the rows change beneath them.
    checkBrowseMode();
    const std::optional<qint32> key = masterKey();
    // No reread happens when the master key and the master's open state are both unchanged.
    if (m_selected && key == m_selectedKey && (m_master && m_master->active()) == m_selectedMasterOpen)
        return;
    try {
        select(key);
    } catch (...) {
        becomeClosed();
        throw;
    }
    notifyRows();
    notifyCurrent();
    followDetails();
}

void TableDataSet::followDetails()
{
    if (m_disabled) {
        m_followWhileDisabled = true;
        return;
    }
    // Queries follow after the details.
    for (TableDataSet *detail : std::as_const(m_details))
        detail->followMaster();
    for (AggregateQuery *query : std::as_const(m_queries))
        query->followMaster();
}

// ---- settling ---------------------------------------------------------------

void TableDataSet::settleDetails()
{
    // Details settle before their master, so a detail's pending row is written while its owner is
    // still the master's current row.
    for (TableDataSet *detail : std::as_const(m_details))
        detail->checkBrowseMode();
}

void TableDataSet::checkBrowseMode()
{
    if (!active())
        return;
    settleDetails();
    settleOwn();
}

// Returns true when post was called. A widget still holding an unwritten edit makes the row
// modified when it is asked here.
bool TableDataSet::postIfModified()
{
    if (!editing())
        return false;
    // A widget may write a value just now.
    if (!m_modified)
        askWidgetsForEdits();
    if (!m_modified)
        return false;
    post();
    return true;
}

void TableDataSet::settleOwn()
{
    // An unmodified edit or insert is dropped instead of written, so an untouched new row leaves
    // no trace.
    if (!editing() || postIfModified())
        return;
    const bool wasInsert = m_state == DataSetState::Insert;
    dropPending();
    notifyState();
    if (wasInsert)
        notifyRows();
    notifyCurrent();
    followDetails();
}

void TableDataSet::dropPending()
{
    // Only an insert has a view entry to remove. For example, an insert at position 3 among 3 rows
    // leaves current 3 after the erase, which moves back to 2.
    if (m_state == DataSetState::Insert) {
        ++m_rowsVersion;
        m_view.erase(m_view.begin() + m_current);
        if (m_current >= recordCount())
            m_current = recordCount() - 1;
        if (m_view.empty())
            m_bof = m_eof = true;
    }
    m_state = DataSetState::Browse;
    m_pending.clear();
    m_modified = false;
}

// ---- moving -------------------------------------------------------------------

void TableDataSet::first()
{
    requireActive();
    checkBrowseMode();
    // `moved` is computed before the move. Details are only told when the row actually changed.
    const bool moved = m_current > 0;
    m_current = m_view.empty() ? -1 : 0;
    m_bof = true;
    m_eof = m_view.empty();
    notifyCurrent();
    if (moved)
        followDetails();
}

void TableDataSet::last()
{
    requireActive();
    checkBrowseMode();
    // An empty view gives -1 with both bof and eof set.
    const int lastRow = recordCount() - 1;
    const bool moved = m_current != lastRow;
    m_current = lastRow;
    m_eof = true;
    m_bof = m_view.empty();
    notifyCurrent();
    if (moved)
        followDetails();
}

void TableDataSet::prior()
{
    moveBy(-1);
}

void TableDataSet::next()
{
    moveBy(1);
}

void TableDataSet::moveBy(int distance)
{
    requireActive();
    // Settling happens before the distance check, so even moveBy(0) posts or drops a pending edit.
    checkBrowseMode();
    const int count = recordCount();
    if (count == 0) {
        m_bof = m_eof = true;
        notifyCurrent();
        return;
    }
    if (distance == 0)
        return;
    // Computing in qint64 keeps a large distance from overflowing. Stepping prior from row 0 gives
    // target -1, which sets bof and leaves the row at 0.
    const qint64 target = qint64(m_current) + distance;
    const int clamped = static_cast<int>(std::clamp<qint64>(target, 0, count - 1));
    m_bof = target < 0;
    m_eof = target > count - 1;
    const bool moved = clamped != m_current;
    m_current = clamped;
    notifyCurrent();
    if (moved)
        followDetails();
}

void TableDataSet::moveTo(int row)
{
    requireActive();
    if (row == m_current || row < 0 || row >= recordCount())
        return;
    // Settling may drop a new row above the target: find the target again after.
    const std::uint32_t target = m_view[row];
    checkBrowseMode();
    const int at = position(target);
    if (at < 0 || at == m_current)
        return;
    m_current = at;
    m_bof = m_eof = false;
    notifyCurrent();
    followDetails();
}

// ---- changing -------------------------------------------------------------------

void TableDataSet::insert()
{
    requireActive();
    checkBrowseMode();
    requireModifiable();
    // The new row goes before the current row, or first when there is none; append puts it at the
    // end.
    startInsert(std::max(m_current, 0));
}

void TableDataSet::append()
{
    requireActive();
    checkBrowseMode();
    requireModifiable();
    startInsert(recordCount());
}

void TableDataSet::startInsert(int position)
{
    ++m_rowsVersion;
    // The view entry is newRow until post gives the row its place in the store.
    m_view.insert(m_view.begin() + position, newRow);
    m_current = position;
    m_pending.assign(static_cast<std::size_t>(fieldCount()), QVariant());
    m_touched.assign(static_cast<std::size_t>(fieldCount()), false);
    m_pendingUnreadable.assign(static_cast<std::size_t>(fieldCount()), false);
    // The link to the master is the program's own filling: not a change.
    if (m_spec.linkColumn >= 0 && m_master)
        m_pending[m_spec.linkColumn] = m_master->currentKey();
    m_modified = false;
    m_state = DataSetState::Insert;
    m_bof = m_eof = false;
    notifyState();
    notifyRows();
    notifyCurrent();
    // Details of the new row see a master without a key and show no rows.
    followDetails();
}

void TableDataSet::edit()
{
    requireActive();
    if (editing())
        return;
    settleDetails();
    requireModifiable();
    // An empty table starts an insert instead, so there is always a row to edit.
    if (m_view.empty()) {
        startInsert(0);
        return;
    }
    m_pending = m_store.row(static_cast<int>(m_view[m_current]));
    m_touched.assign(static_cast<std::size_t>(fieldCount()), false);
    m_pendingUnreadable.assign(static_cast<std::size_t>(fieldCount()), false);
    for (int c = 0; c < fieldCount(); ++c)
        m_pendingUnreadable[static_cast<std::size_t>(c)] =
            m_store.isUnreadable(static_cast<int>(m_view[m_current]), c);
    m_modified = false;
    m_state = DataSetState::Edit;
    notifyState();
    followDetails();
}

void TableDataSet::post()
{
    requireActive();
    if (!editing())
        return;
    // The bound widgets write their edits first, then the details settle.
    askWidgetsForEdits();
    settleDetails();
    // The hook runs after widgets and details have settled and before anything is written; if it
    // throws, nothing is written.
    if (m_beforePost)
        m_beforePost();
    std::vector<QVariant> values;
    std::vector<bool> unreadableAfter;
    // `values` is copied again from m_pending on every attempt. The journal's result for the row
    // replaces the copy, so m_pending is not changed by a failed write. Errors other than
    // RowConflict propagate and leave the row in editing.
    for (;;) {
        values = m_pending;
        unreadableAfter.assign(values.size(), false);
        try {
            if (m_state == DataSetState::Insert) {
                m_file->insert(values, unreadableAfter, m_master ? &m_master->definition() : nullptr);
                // On insert, the new store row replaces the newRow entry at the same screen
                // position.
                m_view[m_current] = static_cast<std::uint32_t>(m_store.appendRow(values));
            } else {
                const int storeRow = static_cast<int>(m_view[m_current]);
                m_file->update(m_store, storeRow, m_touched, values, unreadableAfter,
                              m_master ? &m_master->definition() : nullptr);
                m_store.setRow(storeRow, values);
            }
            break;
        } catch (const RowConflict &conflict) {
            // Her values stay pending unless she takes the stored ones; keeping
            // hers writes them over the version just read, compared again.
            if (!resolveConflict(conflict))
                return;
        }
    }
    // Unreadable marks are set only after setRow, because set clears them.
    for (int c = 0; c < fieldCount(); ++c)
        if (unreadableAfter[static_cast<std::size_t>(c)])
            m_store.setUnreadable(static_cast<int>(m_view[m_current]), c, true);
    ++m_rowsVersion;
    m_state = DataSetState::Browse;
    m_pending.clear();
    m_modified = false;
    notifyState();
    notifyRows();
    notifyCurrent();
    followDetails();
    if (m_afterPost)
        m_afterPost();
}

void TableDataSet::cancel()
{
    requireActive();
    if (!editing())
        return;
    settleDetails();
    const bool wasInsert = m_state == DataSetState::Insert;
    dropPending();
    notifyState();
    notifyRows();
    if (wasInsert)
        notifyCurrent();
    followDetails();
}

// While inserting, only the unsaved row is dropped; the journal is not called.
void TableDataSet::remove()
{
    requireActive();
    settleDetails();
    if (m_state == DataSetState::Insert) {
        dropPending();
        emit rowRemoved();
        notifyState();
        notifyRows();
        notifyCurrent();
        followDetails();
        return;
    }
    requireModifiable();
    if (m_view.empty())
        throw Error(QStringLiteral("Таблица %1 пуста: удалять нечего").arg(QLatin1String(m_spec.name)));
    if (m_beforeDelete)
        m_beforeDelete();
    for (;;) {
        try {
            m_file->remove(m_store, static_cast<int>(m_view[m_current]));
            break;
        } catch (const RowConflict &conflict) {
            // Gone already: what she asked for is done.
            if (conflict.kind == RowConflict::Kind::Deleted)
                break;
            if (!resolveConflict(conflict))
                return;
        }
    }
    // The store row goes first, then its view entry. forgetStoreRow shifts every higher view index
    // down by one.
    forgetStoreRow(m_view[m_current]);
    m_view.erase(m_view.begin() + m_current);
    if (m_current >= recordCount())
        m_current = recordCount() - 1;
    m_bof = m_eof = m_view.empty();
    m_state = DataSetState::Browse;
    m_pending.clear();
    m_modified = false;
    emit rowRemoved();
    notifyState();
    notifyRows();
    notifyCurrent();
    followDetails();
    if (m_afterDelete)
        m_afterDelete();
}

// ---- another workstation's change ------------------------------------------------

void TableDataSet::forgetStoreRow(std::uint32_t storeRow)
{
    m_store.removeRow(static_cast<int>(storeRow));
    ++m_rowsVersion;
    for (std::uint32_t &r : m_view) {
        if (r != newRow && r > storeRow)
            --r;
    }
}

// m_pending and m_touched are left alone, so the next update is compared against this stored
// version and writes her touched values over it.
void TableDataSet::takeStored(const RowConflict &conflict)
{
    const int storeRow = static_cast<int>(m_view[m_current]);
    m_store.setRow(storeRow, conflict.stored);
    for (int c = 0; c < fieldCount(); ++c)
        m_store.setUnreadable(storeRow, c, conflict.storedUnreadable[static_cast<std::size_t>(c)]);
    ++m_rowsVersion;
}

bool TableDataSet::resolveConflict(const RowConflict &conflict)
{
    // The bare throw rethrows the conflict being handled. This works only because the method is
    // called from inside a catch block.
    if (!m_onConflict)
        throw;
    const ConflictChoice choice = m_onConflict(conflict);
    if (choice == ConflictChoice::Leave)
        throw SilentAbort{};
    const bool gone = conflict.kind == RowConflict::Kind::Deleted;
    // KeepMine returns true so the caller writes again. For a deleted row, the next write is an
    // insert with the key cleared.
    if (choice == ConflictChoice::KeepMine) {
        if (!gone) {
            // The next write goes over the version just read.
            takeStored(conflict);
        } else {
            // Written again as a new row: the journal gives it a new key.
            forgetStoreRow(m_view[m_current]);
            m_view[m_current] = newRow;
            m_pending[0] = QVariant();
            m_state = DataSetState::Insert;
            notifyState();
            notifyRows();
        }
        return true;
    }
    // The stored row, or its absence, is what the user sees now.
    if (gone) {
        forgetStoreRow(m_view[m_current]);
        m_view.erase(m_view.begin() + m_current);
        if (m_current >= recordCount())
            m_current = recordCount() - 1;
        m_bof = m_eof = m_view.empty();
    } else {
        takeStored(conflict);
    }
    m_state = DataSetState::Browse;
    m_pending.clear();
    m_modified = false;
    if (gone)
        emit rowRemoved();
    notifyState();
    notifyRows();
    notifyCurrent();
    followDetails();
    // The count and the sum follow the journal as it is now.
    if (gone && m_afterDelete)
        m_afterDelete();
    else if (!gone && m_afterPost)
        m_afterPost();
    return false;
}


// ---- notices -------------------------------------------------------------------

void TableDataSet::notifyState()
{
    // While controls are disabled, a notice is only remembered so that it can be sent once later.
    if (m_disabled)
        m_stateWhileDisabled = true;
    else
        emit stateChanged();
}

void TableDataSet::notifyRows()
{
    if (m_disabled)
        m_rowsWhileDisabled = true;
    else
        emit rowsChanged();
}

void TableDataSet::notifyCurrent()
{
    if (m_disabled)
        m_currentWhileDisabled = true;
    else
        emit currentRowChanged();
}

void TableDataSet::disableControls()
{
    // Calls nest; only the first one resets the flags and records the current store row. newRow -
    // 1 stands for "no row" and differs from newRow.
    if (m_disabled++ == 0) {
        m_stateWhileDisabled = m_rowsWhileDisabled = m_currentWhileDisabled = m_followWhileDisabled = false;
        m_currentWhenDisabled = m_current < 0 ? newRow - 1 : m_view[m_current];
        emit controlsSuspended();
    }
}

void TableDataSet::enableControls()
{
    // Only the call that matches the first disable resumes notices.
    if (m_disabled == 0 || --m_disabled > 0)
        return;
    emit controlsResumed();
    // Only the kinds of notice held back are sent, once each: a walk that comes
    // back to its row costs the widgets one look at the current row.
    const bool state = std::exchange(m_stateWhileDisabled, false);
    const bool rows = std::exchange(m_rowsWhileDisabled, false);
    const bool current = std::exchange(m_currentWhileDisabled, false);
    const bool follow = std::exchange(m_followWhileDisabled, false);
    if (state)
        emit stateChanged();
    if (rows)
        emit rowsChanged();
    // A rows notice also implies a current-row notice.
    if (current || rows)
        emit currentRowChanged();
    const std::uint32_t now = m_current < 0 ? newRow - 1 : m_view[m_current];
    // Details reread only when the current store row changed or the rows changed. A walk that
    // returns to its starting row therefore costs the details nothing.
    if (follow && (now != m_currentWhenDisabled || rows))
        followDetails();
}

// The view is counted by its capacity, one 32-bit entry per slot.
std::size_t TableDataSet::bytesHeld() const
{
    return m_store.bytesHeld() + m_view.capacity() * sizeof(std::uint32_t);
}

} // namespace renkalo
