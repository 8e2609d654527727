/*
 * Paints the back of a box-like chart frame. The left wall and the floor are drawn as
 * parallelograms that recede up and to the right by the depth. Grid lines run across them at the
 * given row and column pixels, then the outlines of both faces and of the back plane are drawn.
 * The fills go first without a pen, so the grid and edges lie on top of them.
 */
#include "ChartWalls.h"

#include <QPainter>
#include <QPolygonF>

namespace renkalo {

void ChartWalls::paint(QPainter &painter, const std::vector<double> &rows, const std::vector<double> &columns,
                       const Style &style) const
{
    const double d = m_depth;
    const double L = m_left, R = m_right, T = m_top, B = m_bottom;
    const QPolygonF leftWall({{L, T}, {L, B}, {L + d, B - d}, {L + d, T - d}});
    const QPolygonF floor({{L, B}, {R, B}, {R + d, B - d}, {L + d, B - d}});

    painter.setPen(Qt::NoPen);
    painter.setBrush(style.leftWall);
    painter.drawPolygon(leftWall);
    painter.setBrush(style.floor);
    painter.drawPolygon(floor);

    painter.setPen(style.grid);
    for (const double y : rows) {
        // Qt's y grows downward, so receding by d moves right by d and up by d; each row line runs
        // back along the wall and then across the back plane.
        painter.drawLine(QPointF(L, y), QPointF(L + d, y - d));
        painter.drawLine(QPointF(L + d, y - d), QPointF(R + d, y - d));
    }
    for (const double x : columns) {
        painter.drawLine(QPointF(x, B), QPointF(x + d, B - d));
        painter.drawLine(QPointF(x + d, B - d), QPointF(x + d, T - d));
    }

    painter.setPen(style.edges);
    painter.setBrush(Qt::NoBrush);
    painter.drawPolygon(leftWall);
    painter.drawPolygon(floor);
    // The back plane is the front rectangle shifted by the depth.
    painter.drawRect(QRectF(L + d, T - d, R - L, B - T));
}

} // namespace renkalo
