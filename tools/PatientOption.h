#pragma once

#include <QStringList>
#include <QTextStream>

#include <optional>

namespace renkalo {

// The value after --patient at arguments[i + 1], read as a patient's key: `i` moves
// onto it. False, with the reason on `err`, when it is not a whole number.
inline bool readPatientOption(const QStringList &arguments, qsizetype &i, std::optional<qint32> &patient,
                              QTextStream &err)
{
    bool ok = false;
    const int id = arguments[++i].toInt(&ok);
    if (!ok) {
        err << "renkalo-db: --patient takes a patient's ID (a whole number), not '" << arguments[i] << "'\n";
        return false;
    }
    patient = id;
    return true;
}

} // namespace renkalo
