#include "AggregateQuery.h"

#include "DataSource.h"
#include "Errors.h"
#include "JournalConnection.h"
#include "PgSchema.h"
#include "SqliteStatement.h"
#include "TableDataSet.h"

#include <sqlite3.h>

namespace renkalo {

AggregateQuery::AggregateQuery(JournalConnection *connection, const QStringList &lines, QObject *parent)
    : QObject(parent), m_connection(connection), m_lines(lines)
{
}

QString AggregateQuery::commandText() const
{
    QString text;
    for (const QString &line : m_lines)
        text += line + QStringLiteral("\r\n");
    return text;
}

QByteArray AggregateQuery::sentText() const
{
    QString text = commandText();
    text.replace(QStringLiteral(":ID"), QStringLiteral("?"));
    return text.toUtf8();
}

void AggregateQuery::setDataSource(DataSource *master)
{
    m_master = master ? master->table() : nullptr;
    if (m_master)
        m_master->addFollower(this);
}

void AggregateQuery::open()
{
    if (m_active)
        return;
    m_connection->onFile([this] { m_connection->ensureOpen(); });
    if (m_master && m_master->active())
        m_parameter = m_master->currentKey();
    if (m_connection->isServer()) {
        m_value = runOnServer();
        m_active = true;
        emit changed();
        return;
    }
    // A lock held too long is told in the program's words, naming the file.
    m_value = m_connection->onFile([this] {
        SqliteStatement query(m_connection->handle(), sentText());
        if (sqlite3_bind_parameter_count(query.handle()) > 0) {
            bool ok = false;
            const qint64 id = m_parameter.toLongLong(&ok);
            if (m_parameter.isNull() || !ok)
                query.bindNull(1);
            else
                query.bindInt(1, id);
        }
        return query.step() ? query.columnValue(0) : QVariant();
    });
    m_active = true;
    emit changed();
}

QVariant AggregateQuery::runOnServer()
{
    const QByteArray sql = PgSchema::numbered(sentText());
    PgParams params;
    if (sql.contains("$1")) {
        bool ok = false;
        const qint64 id = m_parameter.toLongLong(&ok);
        params.push_back(m_parameter.isNull() || !ok ? std::nullopt : std::optional(QByteArray::number(id)));
    }
    const PgResult result =
        m_connection->onFile([&] { return m_connection->server().query(sql, params); });
    if (result.rows() == 0 || result.columns() == 0 || result.isNull(0, 0))
        return {};
    // Integers (a sum of integers is a bigint) as numbers, as the file gives them.
    switch (result.type(0)) {
    case 20: // int8
    case 21: // int2
    case 23: // int4
        return result.string(0, 0).toLongLong();
    case 700:  // float4
    case 701:  // float8
    case 1700: // numeric
        return result.string(0, 0).toDouble();
    default:
        return result.string(0, 0);
    }
}

void AggregateQuery::close()
{
    if (!m_active)
        return;
    m_active = false;
    m_value = QVariant();
    emit changed();
}

QVariant AggregateQuery::fieldByName(const QString &name) const
{
    if (name.compare(resultName(), Qt::CaseInsensitive) != 0)
        throw Error(QStringLiteral("%1: Field '%2' not found").arg(objectName(), name));
    return m_value;
}

void AggregateQuery::followMaster()
{
    // A query that is not open, not yet or after a failure, is left alone, as a
    // closed table data set is: it runs when it is opened.
    if (!m_active || !m_master)
        return;
    // A master that is closed, or failed to open, has no current row: nothing to
    // sum. The parameter stays for the next run.
    if (!m_master->active()) {
        if (m_value.isValid()) {
            m_value = QVariant();
            emit changed();
        }
        return;
    }
    close();
    open();
}

} // namespace renkalo
