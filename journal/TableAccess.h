#pragma once

#include "Errors.h"
#include "JournalSchema.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>
#include <vector>

class QObject;

namespace renkalo {

class JournalConnection;
class RowStore;

// A value in the journal that the program cannot read, as the reader met it.
struct UnreadableValue {
    QString key;
    QString column;
    QString text;
};

// A write refused because another workstation changed or deleted the row since
// it was read: which row, how, and what the journal holds for it now, so that
// the user can choose between her values and the stored ones. Its text stands
// for it where nobody asks (the tools).
class RowConflict : public Error {
public:
    enum class Kind { Changed, Deleted };
    enum class Verb { Update, Delete };

    RowConflict(const QString &message, Verb verb, Kind kind, qint32 key);

    Verb verb;
    Kind kind;
    qint32 key;
    // The row as stored now (Changed), with which of its values the program cannot read.
    std::vector<QVariant> stored;
    std::vector<bool> storedUnreadable;
    // For a deleted row of a detail: whether the row it belongs to is still there
    // (a day's patient, an hour's day), so that it can be written again.
    bool ownerExists = false;
};

// One table of the journal, in a file or on a server (its failures told as the
// connection's userText, naming the journal): reading all its rows or a master's,
// and writing a row, each write in its own transaction with its checks (the row
// as it was read, the owner still there, what the journal made of the row). No
// state of its own beyond what the last read met; the data set keeps the rows.
class TableAccess {
public:
    virtual ~TableAccess() = default;

    // The table of the connection's kind of journal. `owner` names the data set in
    // messages.
    static std::unique_ptr<TableAccess> make(const TableSpec &table, JournalConnection *connection,
                                             const QObject *owner);

    // The table as the program expects it; the error text, or empty.
    virtual QString checkSchema() const = 0;

    // All rows, in the order of their keys.
    virtual void readAll(RowStore &store) = 0;
    // The rows whose link column holds `link` (none: the rows with an empty link),
    // in the order of their keys.
    virtual void readSlice(RowStore &store, std::optional<qint32> link) = 0;
    // What the last read could not read (up to a thousand, and how many in all).
    const QList<UnreadableValue> &unreadableFound() const { return m_unreadableFound; }
    int unreadableCount() const { return m_unreadableCount; }

    // Writing. Each leaves in `values` what the journal holds for the row after the
    // write and in `unreadable` which of those values the program cannot read; a
    // row of a detail is written only while its owner row in `owner` exists.
    virtual void insert(std::vector<QVariant> &values, std::vector<bool> &unreadable, const TableSpec *owner) = 0;
    // Writes over the row as it was read (held in `store`), only the values the
    // program could read there or the user set (`touched`).
    virtual void update(const RowStore &store, int storeRow, const std::vector<bool> &touched,
                        std::vector<QVariant> &values, std::vector<bool> &unreadable, const TableSpec *owner) = 0;
    virtual void remove(const RowStore &store, int storeRow) = 0;

protected:
    using Verb = RowConflict::Verb;
    // A change refused because another program changed or deleted the row since
    // it was read.
    static QString collisionText(Verb verb, const QString &journal);
    // The refusal of a change of the row `key`: `stored` is what the journal holds
    // now (empty when the row is gone).
    [[noreturn]] static void refuseChange(Verb verb, const QString &journal, qint32 key,
                                          std::vector<QVariant> stored, std::vector<bool> storedUnreadable,
                                          bool ownerExists);
    // A detail's row refused because another program deleted its owner.
    static QString ownerGoneText(const TableSpec &owner);
    void noteUnreadable(UnreadableValue value);
    void forgetUnreadable();

    static constexpr qsizetype MaxUnreadableReported = 1000;

    QList<UnreadableValue> m_unreadableFound;
    int m_unreadableCount = 0;
};

} // namespace renkalo
