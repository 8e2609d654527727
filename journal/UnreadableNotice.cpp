/*
 * Builds the message naming unreadable values not named before by this object, one line per key
 * and column pair. At most MaxListed lines are listed. A closing line counts the values beyond
 * them together with those total counts beyond the list the caller passed.
 */
#include "UnreadableNotice.h"

#include "ErrorReporting.h"

#include <QStringList>

namespace renkalo {

QString UnreadableNotice::take(const QList<UnreadableValue> &found, int total, const QString &table,
                               const QString &filePath)
{
    QStringList lines;
    int more = 0;
    for (const UnreadableValue &u : found) {
        const QString id = u.key + u'\x1f' + u.column;
        if (m_reported.contains(id))
            continue;
        m_reported.insert(id);
        if (lines.size() < MaxListed)
            lines << QStringLiteral("таблица %1, запись с ID %2, поле %3: «%4»")
                         .arg(table, quotedText(u.key), u.column, quotedText(u.text));
        else
            ++more;
    }
    // For a total of 25 with 20 values passed, 5 were never passed in.
    const int notListed = total - static_cast<int>(found.size());
    // When nothing is new there is no message, even when notListed is positive.
    if (lines.isEmpty())
        return {};
    if (more + notListed > 0)
        lines << QStringLiteral("и ещё %1").arg(more + notListed);
    return QStringLiteral("В журнале «%1» есть значения, которые программа не может прочитать (их записала "
                          "другая программа). Они показаны пустыми и отмечены, в файле остаются как есть; "
                          "остальные записи работают как обычно:\r\n")
               .arg(filePath) +
           lines.join(QStringLiteral("\r\n"));
}

} // namespace renkalo
