#include "ColumnRule.h"

#include "DayNumberText.h"
#include "ErrorReporting.h"
#include "RussianPlural.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace renkalo {

namespace {

// An emptied cell, whatever its column, is null.
bool isEmptyValue(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return true;
    return value.metaType().id() == QMetaType::QString && value.toString().trimmed().isEmpty();
}

} // namespace

QString ColumnRule::check(const QVariant &value, QVariant &normal) const
{
    const ColumnSpec &definition = m_column;
    const QString &name = m_name;
    normal = QVariant();
    if (definition.kind != ColumnKind::Text && isEmptyValue(value))
        return {};
    if (definition.kind == ColumnKind::Text &&
        (!value.isValid() || value.isNull() || value.toString().isEmpty()))
        return {};
    switch (definition.kind) {
    case ColumnKind::Integer: {
        bool ok = false;
        qint64 v = 0;
        const auto type = value.metaType().id();
        if (type == QMetaType::Double || type == QMetaType::Float) {
            const double d = value.toDouble();
            ok = std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < 9.0e18;
            v = ok ? static_cast<qint64>(d) : 0;
        } else if (type == QMetaType::QString) {
            v = value.toString().trimmed().toLongLong(&ok);
        } else {
            v = value.toLongLong(&ok);
        }
        // A whole number beyond 64 bits is still a whole number, only too large.
        static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]+$"));
        const QString typed = type == QMetaType::QString ? value.toString().trimmed() : QString();
        const bool wholeNumber = ok || whole.match(typed).hasMatch();
        if (!wholeNumber)
            return QStringLiteral("«%1» — не целое число, а столбец %2 хранит целые числа")
                .arg(quotedText(value.toString()), name);
        if (!ok || v < std::numeric_limits<qint32>::min() || v > std::numeric_limits<qint32>::max()) {
            const bool negative = ok ? v < 0 : typed.startsWith(u'-');
            return QStringLiteral("Число %1 слишком %2 для столбца %3: допустимы целые числа от %4 до %5")
                .arg(ok ? QString::number(v) : quotedText(typed),
                     negative ? QStringLiteral("мало") : QStringLiteral("велико"))
                .arg(name)
                .arg(std::numeric_limits<qint32>::min())
                .arg(std::numeric_limits<qint32>::max());
        }
        normal = static_cast<int>(v);
        return {};
    }
    case ColumnKind::DateTime: {
        bool ok = false;
        const double d = value.toDouble(&ok);
        // Years 1 to 9999, as the text form holds them, judged on the value as it
        // will be stored: a moment before midnight of 31.12.9999 rounds into 10000.
        const double stored = ok && std::isfinite(d) ? DayNumberText::rounded(d) : 0.0;
        if (!ok || !std::isfinite(d) || stored < -693593.0 || stored >= 2958466.0)
            return QStringLiteral("«%1» — не дата и время, которые хранит столбец %2 (годы от 1 до 9999)")
                .arg(quotedText(value.toString()), name);
        normal = DayNumberText::normalized(d);
        return {};
    }
    case ColumnKind::Text: {
        const QString text = value.toString();
        // A lone surrogate would be stored as "?" and the row never found again.
        if (!text.isValidUtf16())
            return QStringLiteral(
                       "Текст для столбца %1 содержит недопустимые знаки (непарный суррогат Юникода)")
                .arg(name);
        if (definition.maxLength > 0 && text.size() > definition.maxLength)
            return QStringLiteral("Текст для столбца %1 длиннее допустимого: не более %2")
                .arg(name, russianCount(definition.maxLength, QStringLiteral("знака"),
                                        QStringLiteral("знаков"), QStringLiteral("знаков")));
        normal = text;
        return {};
    }
    }
    return {};
}

} // namespace renkalo
