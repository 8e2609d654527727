#pragma once

#include <QByteArrayView>
#include <QString>

namespace renkalo {

// A stored value as a line of renkalo-db's output shows it: a control character
// (a NUL, a tab, a line break) and a byte that is no UTF-8 as \xNN, so that the
// line stays one line and a terminal shows what is there; cut after `longest`
// characters with an ellipsis.
inline QString visibleText(QByteArrayView stored, qsizetype longest = 80)
{
    const auto escaped = [](uint value) {
        return QStringLiteral("\\x%1").arg(value, 2, 16, QLatin1Char('0'));
    };
    QString shown;
    qsizetype characters = 0;
    const bool utf8 = stored.isValidUtf8();
    const QString text = utf8 ? QString::fromUtf8(stored) : QString();
    const qsizetype size = utf8 ? text.size() : stored.size();
    for (qsizetype i = 0; i < size; ++i) {
        if (characters == longest) {
            shown += QChar(0x2026);
            break;
        }
        ++characters;
        if (!utf8) {
            const auto byte = static_cast<unsigned char>(stored[i]);
            shown += byte < 0x20 || byte >= 0x7f ? escaped(byte) : QString(QChar(byte));
            continue;
        }
        const QChar c = text[i];
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            shown += escaped(c.unicode());
        else
            shown += c;
        // A character beyond the first plane stays whole.
        if (c.isHighSurrogate() && i + 1 < size)
            shown += text[++i];
    }
    return shown;
}

} // namespace renkalo
