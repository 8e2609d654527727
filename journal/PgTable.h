#pragma once

#include "TableAccess.h"

#include <QByteArray>

namespace renkalo {

class PgDatabase;
class PgResult;

// One table of a journal on a PostgreSQL server. The checks of a write are the
// file's: the row is locked (FOR UPDATE) and compared with the row as it was read,
// the owner row held (FOR KEY SHARE) until the write commits, and what the server
// made of the row is what the data set keeps. A lost connection is opened again at
// the next read or write.
class PgTable : public TableAccess {
public:
    PgTable(const TableSpec &table, JournalConnection *connection, const QObject *owner);

    QString checkSchema() const override;
    void readAll(RowStore &store) override;
    void readSlice(RowStore &store, std::optional<qint32> link) override;
    void insert(std::vector<QVariant> &values, std::vector<bool> &unreadable, const TableSpec *owner) override;
    void update(const RowStore &store, int storeRow, const std::vector<bool> &touched,
                std::vector<QVariant> &values, std::vector<bool> &unreadable, const TableSpec *owner) override;
    void remove(const RowStore &store, int storeRow) override;

    // A value in the server's text form as the data set holds it; false when the
    // column cannot hold it.
    static bool decode(const char *text, int length, ColumnKind kind, QVariant &value);
    // A value in the text form the server takes.
    static std::optional<QByteArray> encode(ColumnKind kind, const QVariant &value);

private:
    PgDatabase &db() const;
    QString name() const;
    int columnCount() const { return static_cast<int>(m_spec.columns.size()); }
    QByteArray columns() const;
    QByteArray table() const;
    QByteArray column(int c) const;
    void read(RowStore &store, const QByteArray &sql, const std::optional<QByteArray> &link);
    // `owner` tells, for a row gone, whether it could be written again.
    void checkUnchanged(const RowStore &store, int storeRow, Verb verb, const TableSpec *owner);
    void checkOwner(const std::vector<QVariant> &values, const TableSpec *owner);
    // Takes the row a statement returned as the data set's values.
    void takeRow(const PgResult &result, std::vector<QVariant> &values, std::vector<bool> &unreadable);

    // A write whose COMMIT went out but whose answer was lost with the connection:
    // it may or may not have been kept. The user's next save of the same row
    // learns which, so that nothing is written twice.
    enum class Write { Insert, Update, Delete };
    struct InDoubt {
        Write write;
        qint32 id;
        // The values the user asked to save, and the row as the server made it.
        std::vector<QVariant> asked;
        std::vector<QVariant> written;
    };
    void commit(class PgTransaction &transaction, Write write, const std::vector<QVariant> &asked,
                const std::vector<QVariant> &written);
    // Whether the write in doubt was kept, the row then read into `values`.
    bool keptEarlier(Write write, std::optional<qint32> id, std::vector<QVariant> &values,
                     std::vector<bool> &unreadable);

    const TableSpec &m_spec;
    JournalConnection *m_connection;
    const QObject *m_owner;
    std::optional<InDoubt> m_inDoubt;
};

} // namespace renkalo
