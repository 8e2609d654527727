#include "TableAccess.h"

#include "JournalConnection.h"
#include "PgTable.h"
#include "TableFile.h"

namespace renkalo {

std::unique_ptr<TableAccess> TableAccess::make(const TableSpec &table, JournalConnection *connection,
                                               const QObject *owner)
{
    if (connection->isServer())
        return std::make_unique<PgTable>(table, connection, owner);
    return std::make_unique<TableFile>(table, connection, owner);
}

QString TableAccess::collisionText(Verb verb, const QString &journal)
{
    return (verb == Verb::Update
                ? QStringLiteral(
                      "Запись не сохранена: после того как программа её прочитала, другая программа "
                      "изменила или удалила её в журнале «%1». Обновите данные и повторите.")
                : QStringLiteral("Запись не удалена: после того как программа её прочитала, другая программа "
                                 "изменила или удалила её в журнале «%1». Обновите данные и повторите."))
        .arg(journal);
}

QString TableAccess::ownerGoneText(const TableSpec &owner)
{
    return qstrcmp(owner.name, "fio") == 0
               ? QStringLiteral("Больной, к которому относится эта запись, удалён другой программой. "
                                "Запись не сохранена.")
               : QStringLiteral("День, к которому относится эта запись, удалён другой программой. "
                                "Запись не сохранена.");
}

void TableAccess::noteUnreadable(UnreadableValue value)
{
    if (m_unreadableFound.size() < MaxUnreadableReported)
        m_unreadableFound.append(std::move(value));
    ++m_unreadableCount;
}

void TableAccess::forgetUnreadable()
{
    m_unreadableFound.clear();
    m_unreadableCount = 0;
}

} // namespace renkalo
