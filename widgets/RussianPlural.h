#pragma once

#include <QString>
#include <QtGlobal>

namespace renkalo {

// Russian counts agree with their noun in one of three forms: 1, 21, 101 запись;
// 2-4, 22-24 записи; 0, 5-20, 25-30, 111-114 записей.
enum class RussianPluralForm { One, Few, Many };

RussianPluralForm russianPluralForm(qint64 count);

// The count and its noun in the form that agrees with it: "1 запись", "5 записей".
QString russianCount(qint64 count, const QString &one, const QString &few, const QString &many);

} // namespace renkalo
