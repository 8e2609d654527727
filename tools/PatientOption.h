#pragma once

#include <QRegularExpression>
#include <QStringList>
#include <QTextStream>

#include <limits>
#include <optional>

namespace renkalo {

// The value after --patient at arguments[i + 1], read as a patient's key: `i` moves
// onto it. False, with the reason on `err`, when it is not a whole number, or one
// beyond the keys' 32 bits.
inline bool readPatientOption(const QStringList &arguments, qsizetype &i, std::optional<qint32> &patient,
                              QTextStream &err)
{
    bool ok = false;
    const int id = arguments[++i].toInt(&ok);
    static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]+$"));
    if (!ok && whole.match(arguments[i].trimmed()).hasMatch()) {
        err << "renkalo-db: --patient " << arguments[i] << " is too "
            << (arguments[i].trimmed().startsWith(u'-') ? "small" : "large") << ": a patient's ID is "
            << std::numeric_limits<qint32>::min() << " to " << std::numeric_limits<qint32>::max() << "\n";
        return false;
    }
    if (!ok) {
        err << "renkalo-db: --patient takes a patient's ID (a whole number), not '" << arguments[i] << "'\n";
        return false;
    }
    patient = id;
    return true;
}

} // namespace renkalo
