/*
 * Picks the Russian noun form for a count from its last two digits; russianCount joins the count
 * and that noun with a space.
 */
#include "RussianPlural.h"

namespace renkalo {

RussianPluralForm russianPluralForm(qint64 count)
{
    // The last two digits decide; the sign does not (-1 запись).
    const qint64 n = (count < 0 ? -(count % 100) : count % 100);
    // Tested before the last digit, since 12 would otherwise fall under Few.
    if (n >= 11 && n <= 14)
        return RussianPluralForm::Many;
    switch (n % 10) {
    case 1:
        return RussianPluralForm::One;
    case 2:
    case 3:
    case 4:
        return RussianPluralForm::Few;
    default:
        return RussianPluralForm::Many;
    }
}

QString russianCount(qint64 count, const QString &one, const QString &few, const QString &many)
{
    const RussianPluralForm form = russianPluralForm(count);
    const QString &noun = form == RussianPluralForm::One ? one : form == RussianPluralForm::Few ? few : many;
    return QString::number(count) + u' ' + noun;
}

} // namespace renkalo
