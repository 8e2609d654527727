#pragma once

#include "JournalSchema.h"

#include <QString>
#include <QVariant>

#include <utility>

namespace renkalo {

// The record rules of one column: which values it takes, the form they are stored
// in, and the Russian text that refuses any other.
class ColumnRule {
public:
    ColumnRule(const ColumnSpec &column, QString name) : m_column(column), m_name(std::move(name)) {}

    // An empty text when the column takes the value, with its stored form in
    // normal (null for an emptied cell); otherwise why it does not.
    QString check(const QVariant &value, QVariant &normal) const;

private:
    const ColumnSpec &m_column;
    QString m_name;
};

} // namespace renkalo
