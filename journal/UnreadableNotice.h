#pragma once

#include "TableFile.h"

#include <QList>
#include <QSet>
#include <QString>

namespace renkalo {

// The notice of values in a table that the program cannot read: each value named
// once a run, so that a gesture reading the table again says nothing new.
class UnreadableNotice {
public:
    // The values are cut and the list stops here, so that the box fits the screen.
    static constexpr int MaxListed = 20;

    // The text naming the values not named before (total counts those found and
    // those beyond the list the file kept); empty when there are none.
    QString take(const QList<UnreadableValue> &found, int total, const QString &table,
                 const QString &filePath);

private:
    QSet<QString> m_reported;
};

} // namespace renkalo
