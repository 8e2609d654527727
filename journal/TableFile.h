#pragma once

#include "JournalSchema.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <optional>
#include <vector>

class QObject;

namespace renkalo {

class JournalConnection;
class RowStore;

// A value in the file that the journal cannot read, as the reader met it.
struct UnreadableValue {
    QString key;
    QString column;
    QString text;
};

// One table of the journal file (its engine failures told as the connection's
// userText, naming the file): reading all its rows or a master's, and writing
// a row, each write in its own transaction with its checks (the row as it was
// read, the owner still there, what the file made of the row). No state of its
// own beyond what the last read met; the data set keeps the rows.
class TableFile {
public:
    // `owner` names the data set in messages.
    TableFile(const TableSpec &table, JournalConnection *connection, const QObject *owner);

    // The table as the program expects it; the error text, or empty.
    QString checkSchema() const;

    // All rows, in the order of their keys.
    void readAll(RowStore &store);
    // The rows whose link column holds `link` (none: the rows with an empty link),
    // in the order of their keys.
    void readSlice(RowStore &store, std::optional<qint32> link);
    // What the last read could not read (up to a thousand, and how many in all).
    const QList<UnreadableValue> &unreadableFound() const { return m_unreadableFound; }
    int unreadableCount() const { return m_unreadableCount; }

    // Writing. Each leaves in `values` what the file holds for the row after the
    // write and in `unreadable` which of those values the journal cannot read; a
    // row of a detail is written only while its owner row in `owner` exists.
    void insert(std::vector<QVariant> &values, std::vector<bool> &unreadable, const TableSpec *owner);
    // Writes over the row as it was read (held in `store`), only the values the
    // journal could read there or the user set (`touched`).
    void update(const RowStore &store, int storeRow, const std::vector<bool> &touched,
                std::vector<QVariant> &values, std::vector<bool> &unreadable, const TableSpec *owner);
    void remove(const RowStore &store, int storeRow);

private:
    QString name() const;
    int columnCount() const { return static_cast<int>(m_spec.columns.size()); }
    void read(RowStore &store, const QByteArray &where, std::optional<qint32> link);
    enum class Verb { Update, Delete };
    // Refuses a change of a row another program changed or deleted since it was read.
    void checkUnchanged(const RowStore &store, int storeRow, Verb verb);
    static QString collisionText(Verb verb, const QString &file);
    void checkOwner(const std::vector<QVariant> &values, const TableSpec *owner);
    void readBack(const QVariant &id, std::vector<QVariant> &values, std::vector<bool> &unreadable);

    static constexpr qsizetype MaxUnreadableReported = 1000;

    const TableSpec &m_spec;
    JournalConnection *m_connection;
    const QObject *m_owner;
    QList<UnreadableValue> m_unreadableFound;
    int m_unreadableCount = 0;
};

} // namespace renkalo
