#pragma once

#include "TableAccess.h"

namespace renkalo {

// One table of a journal file, through SQLite.
class TableFile : public TableAccess {
public:
    // `owner` names the data set in messages.
    TableFile(const TableSpec &table, JournalConnection *connection, const QObject *owner);

    QString checkSchema() const override;
    void readAll(RowStore &store) override;
    void readSlice(RowStore &store, std::optional<qint32> link) override;
    void insert(std::vector<QVariant> &values, std::vector<bool> &unreadable, const TableSpec *owner) override;
    void update(const RowStore &store, int storeRow, const std::vector<bool> &touched,
                std::vector<QVariant> &values, std::vector<bool> &unreadable, const TableSpec *owner) override;
    void remove(const RowStore &store, int storeRow) override;

private:
    QString name() const;
    int columnCount() const { return static_cast<int>(m_spec.columns.size()); }
    void read(RowStore &store, const QByteArray &where, std::optional<qint32> link);
    // Refuses a change of a row another program changed or deleted since it was read.
    // `owner` tells, for a row gone, whether it could be written again.
    void checkUnchanged(const RowStore &store, int storeRow, Verb verb, const TableSpec *owner);
    bool ownerExists(const QVariant &link, const TableSpec &owner);
    void checkOwner(const std::vector<QVariant> &values, const TableSpec *owner);
    void readBack(const QVariant &id, std::vector<QVariant> &values, std::vector<bool> &unreadable);

    const TableSpec &m_spec;
    JournalConnection *m_connection;
    const QObject *m_owner;
};

} // namespace renkalo
