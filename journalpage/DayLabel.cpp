/*
 * A plain-text date label that shows one field of its data source's current row and reads it again
 * whenever the table reports a change of state, of rows, of current row or of a value.
 */
#include "DayLabel.h"

#include "DataSource.h"
#include "RegionalFormats.h"
#include "SystemColors.h"
#include "TableDataSet.h"

namespace renkalo {

DayLabel::DayLabel(DataSource *source, const QString &field, QWidget *parent)
    : QLabel(parent), m_source(source), m_field(field)
{
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignCenter);
    setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    // Presses pass through to the widget beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    QPalette p = palette();
    p.setColor(QPalette::WindowText, QColor::fromRgb(SystemColors::clAqua));
    setPalette(p);

    TableDataSet *table = source->table();
    connect(table, &TableDataSet::stateChanged, this, &DayLabel::refresh);
    connect(table, &TableDataSet::rowsChanged, this, &DayLabel::refresh);
    connect(table, &TableDataSet::currentRowChanged, this, &DayLabel::refresh);
    connect(table, &TableDataSet::valueChanged, this, &DayLabel::refresh);
    refresh();
}

void DayLabel::refresh()
{
    const TableDataSet *table = m_source->table();
    // A closed table yields an invalid value, and so an empty text.
    const QVariant value = table->active() ? table->value(table->fieldIndex(m_field)) : QVariant();
    const QString text = value.isValid() ? RegionalFormats::dateText(value.toDouble()) : QString();
    // An unchanged text skips both setText and the resize.
    if (text == this->text())
        return;
    setText(text);
    // The width follows the text's advance, while the height and position stay; an empty text
    // keeps the last width.
    if (!text.isEmpty())
        resize(fontMetrics().horizontalAdvance(text), height());
}

} // namespace renkalo
