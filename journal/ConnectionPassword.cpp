#include "ConnectionPassword.h"

#include <QRegularExpression>

#include <algorithm>
#include <cstring>

namespace renkalo {

QList<std::pair<qsizetype, qsizetype>> ConnectionPassword::spans(const QString &text)
{
    // The user information runs to the last @ before the host's path; libpq's
    // messages quote a name in double quotes.
    static const QRegularExpression userInfo(
        QStringLiteral("postgres(?:ql)?://([^/?#\\s\"]*)@"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression parameter(
        QStringLiteral("(?:[?&]|\\b)password\\s*=\\s*('(?:[^'\\\\]|\\\\.)*'?|[^\\s&\"']*)"),
        QRegularExpression::CaseInsensitiveOption);
    QList<std::pair<qsizetype, qsizetype>> found;
    for (auto it = userInfo.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const qsizetype colon = text.indexOf(QLatin1Char(':'), m.capturedStart(1));
        if (colon >= 0 && colon < m.capturedEnd(1) && m.capturedEnd(1) > colon + 1)
            found.append({colon + 1, m.capturedEnd(1) - colon - 1});
    }
    for (auto it = parameter.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.capturedLength(1) > 0)
            found.append({m.capturedStart(1), m.capturedLength(1)});
    }
    std::sort(found.begin(), found.end());
    return found;
}

QString ConnectionPassword::masked(const QString &text)
{
    QString out = text;
    const auto found = spans(text);
    for (auto it = found.crbegin(); it != found.crend(); ++it)
        out.replace(it->first, it->second, QStringLiteral("***"));
    return out;
}

void ConnectionPassword::overwrite(char *argument)
{
    // The spans are counted in UTF-16 units; the argument is overwritten by the
    // bytes of each character.
    const QString text = QString::fromLocal8Bit(argument);
    const auto found = spans(text);
    if (found.isEmpty())
        return;
    for (const auto &[start, length] : found) {
        const qsizetype from = text.left(start).toLocal8Bit().size();
        const qsizetype bytes = text.mid(start, length).toLocal8Bit().size();
        if (from + bytes <= static_cast<qsizetype>(std::strlen(argument)))
            std::memset(argument + from, 'x', static_cast<std::size_t>(bytes));
    }
}

} // namespace renkalo
