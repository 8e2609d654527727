#pragma once

#include <QColor>
#include <QPen>

#include <vector>

class QPainter;

namespace renkalo {

// The box a three-dimensional chart stands in, shared by the page's chart and the
// report's: the left wall and the floor filled, the grid lines from each tick
// across its wall and along the back, then the walls' edges over them (a tick at
// the end of an axis puts its line on an edge, which stays solid). The back wall
// is left unfilled. The front face spans left..right and top..bottom; depth moves
// the back up and to the right.
class ChartWalls {
public:
    struct Style {
        QColor leftWall;
        QColor floor;
        QPen grid;
        QPen edges;
    };

    ChartWalls(double left, double top, double right, double bottom, double depth)
        : m_left(left), m_top(top), m_right(right), m_bottom(bottom), m_depth(depth)
    {
    }

    // The ticks as pixels: rows on the value axis, columns on the time axis.
    void paint(QPainter &painter, const std::vector<double> &rows, const std::vector<double> &columns,
               const Style &style) const;

private:
    double m_left;
    double m_top;
    double m_right;
    double m_bottom;
    double m_depth;
};

} // namespace renkalo
