#include "PgCursor.h"

namespace renkalo {

PgCursor::PgCursor(PgDatabase &db, QByteArray name, const QByteArray &sql, const PgParams &params, int batchRows)
    : m_db(db), m_name(std::move(name)), m_fetch("FETCH " + QByteArray::number(batchRows) + " FROM " + m_name)
{
    m_db.queryOnce("DECLARE " + m_name + " NO SCROLL CURSOR FOR " + sql, params);
}

PgCursor::~PgCursor()
{
    // A failed transaction has dropped the cursor already; the caller's rollback
    // ends it then.
    if (!m_db.isOpen())
        return;
    try {
        m_db.queryOnce("CLOSE " + m_name);
    } catch (const Error &) {
    }
}

const PgResult &PgCursor::fetch()
{
    if (m_done && m_batch.rows() == 0)
        return m_batch;
    m_batch = m_db.queryOnce(m_fetch);
    m_done = m_batch.rows() == 0;
    return m_batch;
}

} // namespace renkalo
