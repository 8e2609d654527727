/*
 * Draws a horizontal table header whose captions can word-wrap inside their sections; with
 * wrapping off it paints and sizes exactly as the stock header. With wrapping on, every section
 * resize calls fitHeight, which measures each caption at its section's width. paintSection draws
 * the caption with the same side margins, so the measured text and the painted text agree.
 * fitHeight does nothing until a model is set.
 */
#include "WrappingHeader.h"

#include <QPainter>
#include <QStyleOptionHeader>

#include <algorithm>

namespace renkalo {

WrappingHeader::WrappingHeader(QWidget *parent, bool wrap) : QHeaderView(Qt::Horizontal, parent), m_wrap(wrap)
{
    // Without wrapping the height never depends on the widths, so no refit is hooked.
    if (m_wrap)
        connect(this, &QHeaderView::sectionResized, this, [this] { fitHeight(); });
}

void WrappingHeader::fitHeight()
{
    if (!m_wrap || !model())
        return;
    const QFontMetrics fm(font());
    int height = fm.height();
    for (int s = 0; s < count(); ++s) {
        const QString caption = model()->headerData(s, Qt::Horizontal).toString();
        // The 6 taken off matches the 3-pixel margin on each side in paintSection, and max(1, …)
        // keeps a very narrow section from giving an empty or negative width; the 1000-pixel
        // height only bounds the measuring.
        const QRect r = fm.boundingRect(QRect(0, 0, std::max(1, sectionSize(s) - 6), 1000),
                                        Qt::AlignCenter | Qt::TextWordWrap, caption);
        height = std::max(height, r.height());
    }
    // At least one line of the font, plus 6 pixels; captions needing two 15-pixel lines give 36.
    setFixedHeight(height + 6);
}

void WrappingHeader::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    if (!m_wrap) {
        QHeaderView::paintSection(painter, rect, logicalIndex);
        return;
    }
    // The section without its caption, then the caption wrapped inside it.
    QStyleOptionHeader option;
    initStyleOption(&option);
    option.rect = rect;
    option.section = logicalIndex;
    // Ascending order is shown with the SortDown arrow and descending with SortUp.
    if (isSortIndicatorShown() && sortIndicatorSection() == logicalIndex)
        option.sortIndicator = sortIndicatorOrder() == Qt::AscendingOrder ? QStyleOptionHeader::SortDown
                                                                          : QStyleOptionHeader::SortUp;
    // Saving and restoring keeps the pen set below from carrying over to later sections.
    painter->save();
    style()->drawControl(QStyle::CE_HeaderSection, &option, painter, this);
    // The arrow is drawn on its own because CE_HeaderSection paints only the section itself, not
    // its label or arrow.
    if (option.sortIndicator != QStyleOptionHeader::None) {
        QStyleOptionHeader arrow = option;
        arrow.rect = style()->subElementRect(QStyle::SE_HeaderArrow, &option, this);
        style()->drawPrimitive(QStyle::PE_IndicatorHeaderArrow, &arrow, painter, this);
    }
    painter->setPen(palette().color(QPalette::ButtonText));
    painter->drawText(rect.adjusted(3, 1, -3, -1), Qt::AlignCenter | Qt::TextWordWrap,
                      model()->headerData(logicalIndex, Qt::Horizontal).toString());
    painter->restore();
}

} // namespace renkalo
