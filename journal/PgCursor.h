#pragma once

#include "PgDatabase.h"

#include <QByteArray>

namespace renkalo {

// A query read through a cursor on the server, a batch of rows at a time, so that
// a table of any size comes over in bounded memory. The cursor lives in the
// transaction the caller has begun (a cursor without WITH HOLD needs one), and is
// closed with the object.
class PgCursor {
public:
    static constexpr int BatchRows = 4096;

    PgCursor(PgDatabase &db, QByteArray name, const QByteArray &sql, const PgParams &params = {},
             int batchRows = BatchRows);
    ~PgCursor();
    PgCursor(const PgCursor &) = delete;
    PgCursor &operator=(const PgCursor &) = delete;

    // The next rows; a result without rows once all are read.
    const PgResult &fetch();

private:
    PgDatabase &m_db;
    QByteArray m_name;
    QByteArray m_fetch;
    PgResult m_batch;
    bool m_done = false;
};

} // namespace renkalo
