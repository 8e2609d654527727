#include "IndicatorHeader.h"

#include "DataGrid.h"

#include <QMouseEvent>
#include <QPainter>

namespace renkalo {

IndicatorHeader::IndicatorHeader(DataGrid *grid) : QHeaderView(Qt::Vertical, grid), m_grid(grid)
{
    setSectionsClickable(false);
    setHighlightSections(false);
}

// A press on a row's indicator makes that row current, as one on its cells.
void IndicatorHeader::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_grid->indicatorPressed(logicalIndexAt(event->position().toPoint()));
    event->accept();
}

void IndicatorHeader::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    // The section leaves its clip behind (an empty caption area in 12 pixels).
    painter->save();
    QHeaderView::paintSection(painter, rect, logicalIndex);
    painter->restore();
    const DataGrid::Mark mark = m_grid->indicatorMark(logicalIndex);
    if (mark == DataGrid::Mark::None)
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setPen(Qt::black);
    painter->setBrush(Qt::black);
    const QPoint c = rect.center();
    switch (mark) {
    case DataGrid::Mark::Browse: {
        // A solid arrowhead pointing at the row.
        const QPoint tip(c.x() + 2, c.y());
        const QPolygon arrow{QPoint(tip.x() - 4, tip.y() - 4), tip, QPoint(tip.x() - 4, tip.y() + 4)};
        painter->drawPolygon(arrow);
        break;
    }
    case DataGrid::Mark::Edit:
        // An I-beam: the row's text is being changed.
        painter->drawLine(c.x(), c.y() - 4, c.x(), c.y() + 4);
        painter->drawLine(c.x() - 2, c.y() - 5, c.x() + 2, c.y() - 5);
        painter->drawLine(c.x() - 2, c.y() + 5, c.x() + 2, c.y() + 5);
        break;
    case DataGrid::Mark::Insert:
        // An asterisk: a new row.
        painter->drawLine(c.x() - 3, c.y(), c.x() + 3, c.y());
        painter->drawLine(c.x(), c.y() - 3, c.x(), c.y() + 3);
        painter->drawLine(c.x() - 2, c.y() - 2, c.x() + 2, c.y() + 2);
        painter->drawLine(c.x() - 2, c.y() + 2, c.x() + 2, c.y() - 2);
        break;
    case DataGrid::Mark::None:
        break;
    }
    painter->restore();
}

void IndicatorHeader::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
}

void IndicatorHeader::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
}

} // namespace renkalo
