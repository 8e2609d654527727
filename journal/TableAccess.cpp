/*
 * Creates the table access that matches the connection's kind (PgTable for a server, TableFile
 * otherwise) and holds the parts shared by both. These are the Russian texts for refused writes,
 * the throwing of a RowConflict that carries the row as the journal now holds it, and a capped
 * tally of unreadable values that readers add to through noteUnreadable and clear through
 * forgetUnreadable.
 */
#include "TableAccess.h"

#include "JournalConnection.h"
#include "PgTable.h"
#include "TableFile.h"

namespace renkalo {

// `connection` must not be null; the table kind is chosen once, when the access is made.
std::unique_ptr<TableAccess> TableAccess::make(const TableSpec &table, JournalConnection *connection,
                                               const QObject *owner)
{
    if (connection->isServer())
        return std::make_unique<PgTable>(table, connection, owner);
    return std::make_unique<TableFile>(table, connection, owner);
}

RowConflict::RowConflict(const QString &message, Verb verb, Kind kind, qint32 key)
    : Error(message), verb(verb), kind(kind), key(key)
{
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

// The kind comes from `stored` alone: an empty row means the row was deleted, anything else means
// it was changed. That kind and the verb pick one of four messages. The function always ends by
// throwing the filled conflict.
void TableAccess::refuseChange(Verb verb, const QString &journal, qint32 key, std::vector<QVariant> stored,
                               std::vector<bool> storedUnreadable, bool ownerExists)
{
    const RowConflict::Kind kind = stored.empty() ? RowConflict::Kind::Deleted : RowConflict::Kind::Changed;
    const QString text =
        kind == RowConflict::Kind::Deleted
            ? (verb == Verb::Update ? QStringLiteral("Запись не сохранена: другая рабочая станция удалила её из "
                                                     "журнала «%1».")
                                    : QStringLiteral("Запись уже удалена другой рабочей станцией из журнала «%1»."))
            : (verb == Verb::Update ? QStringLiteral("Запись не сохранена: другая рабочая станция изменила её в "
                                                     "журнале «%1» после того, как программа её прочитала.")
                                    : QStringLiteral("Запись не удалена: другая рабочая станция изменила её в "
                                                     "журнале «%1» после того, как программа её прочитала."));
    RowConflict conflict(text.arg(journal), verb, kind, key);
    conflict.stored = std::move(stored);
    conflict.storedUnreadable = std::move(storedUnreadable);
    conflict.ownerExists = ownerExists;
    throw conflict;
}

// Only an owner table named "fio" gets the patient text; every other owner gets the day text.
QString TableAccess::ownerGoneText(const TableSpec &owner)
{
    return qstrcmp(owner.name, "fio") == 0
               ? QStringLiteral("Больной, к которому относится эта запись, удалён другой программой. "
                                "Запись не сохранена.")
               : QStringLiteral("День, к которому относится эта запись, удалён другой программой. "
                                "Запись не сохранена.");
}

// Details are kept for the first MaxUnreadableReported values, but every value is counted. For
// example, 1500 unreadable values leave 1000 entries and a count of 1500.
void TableAccess::noteUnreadable(UnreadableValue value)
{
    if (m_unreadableFound.size() < MaxUnreadableReported)
        m_unreadableFound.append(std::move(value));
    ++m_unreadableCount;
}

// Clears the tally so that the next read reports only what it meets itself.
void TableAccess::forgetUnreadable()
{
    m_unreadableFound.clear();
    m_unreadableCount = 0;
}

} // namespace renkalo
