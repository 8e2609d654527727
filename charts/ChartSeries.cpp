/*
 * Holds a line series' points and extents: append adds points in any order, finish sorts them once
 * by X and takes their extents, and segments collects the pieces that forEachSegment yields, with
 * clip cutting each piece to a zoomed or scrolled box. Extents stay empty after clear, and after
 * finish on an empty series, so callers must finish before reading them.
 */
#include "ChartSeries.h"

namespace renkalo {

void ChartSeries::clear()
{
    m_points.clear();
    m_extents.reset();
}

void ChartSeries::finish()
{
    const auto byX = [](const ChartPoint &a, const ChartPoint &b) { return a.x < b.x; };
    // Rows mostly come in order of entry, which is often the order of time.
    if (!std::is_sorted(m_points.begin(), m_points.end(), byX))
        std::stable_sort(m_points.begin(), m_points.end(), byX);
    m_extents.reset();
    if (m_points.empty())
        return;
    // Once sorted, the X extents are just the first and last points; Y needs a full scan, and null
    // points count with their Y of 0.
    ChartBox box{m_points.front().x, m_points.back().x, m_points.front().y, m_points.front().y};
    for (const ChartPoint &p : m_points) {
        box.minY = std::min(box.minY, p.y);
        box.maxY = std::max(box.maxY, p.y);
    }
    m_extents = box;
}

std::vector<ChartSegment> ChartSeries::segments(const ChartBox *box) const
{
    std::vector<ChartSegment> result;
    forEachSegment(box, [&](const ChartSegment &s) { result.push_back(s); });
    return result;
}

bool ChartSeries::clip(ChartSegment &s, const ChartBox &box)
{
    // Liang-Barsky: the part of the piece, as t from 0 to 1, that lies on the
    // inner side of all four edges.
    const double dx = s.x2 - s.x1;
    const double dy = s.y2 - s.y1;
    double t0 = 0;
    double t1 = 1;
    // p is the piece's movement against an edge, q the start's distance inside it; a piece
    // parallel to an edge (p == 0) is kept only if it starts on the inner side.
    const auto edge = [&](double p, double q) {
        if (p == 0)
            return q >= 0;
        const double t = q / p;
        if (p < 0) {
            if (t > t1)
                return false;
            t0 = std::max(t0, t);
        } else {
            if (t < t0)
                return false;
            t1 = std::min(t1, t);
        }
        return true;
    };
    if (!edge(-dx, s.x1 - box.minX) || !edge(dx, box.maxX - s.x1) || !edge(-dy, s.y1 - box.minY) ||
        !edge(dy, box.maxY - s.y1))
        return false;
    // Both ends are cut from the uncut piece: a piece from x 0 to 10 in a box from 2 to 5 gives t0
    // 0.2 and t1 0.5, so it becomes 2 to 5.
    const ChartSegment whole = s;
    if (t0 > 0) {
        s.x1 = whole.x1 + t0 * dx;
        s.y1 = whole.y1 + t0 * dy;
    }
    if (t1 < 1) {
        s.x2 = whole.x1 + t1 * dx;
        s.y2 = whole.y1 + t1 * dy;
    }
    return true;
}

} // namespace renkalo
