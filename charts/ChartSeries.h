#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <vector>

namespace renkalo {

// One point of a chart's line: X a day number, Y a volume. A null point (a row
// without a volume) is not drawn and no line leads to or from it, but it is a
// point of the series all the same: its Y of 0 counts for the ranges.
struct ChartPoint {
    double x = 0;
    double y = 0;
    bool null = false;

    bool operator==(const ChartPoint &) const = default;
};

// A rectangle in the chart's own units: days across, volumes up.
struct ChartBox {
    double minX = 0;
    double maxX = 0;
    double minY = 0;
    double maxY = 0;

    bool operator==(const ChartBox &) const = default;
};

// One piece of the line, between two neighbouring points with volumes.
struct ChartSegment {
    double x1 = 0;
    double y1 = 0;
    double x2 = 0;
    double y2 = 0;

    bool operator==(const ChartSegment &) const = default;
};

// The points of a line series in X order. A build appends the rows in the order
// they are walked and sorts once at the end: inserting each point at its place
// would cost quadratic time on a long journal.
class ChartSeries {
public:
    void clear();
    void reserve(std::size_t count) { m_points.reserve(count); }
    // A point no axis could place (a value not finite) is left out.
    void append(double x, double y, bool null)
    {
        if (std::isfinite(x) && std::isfinite(y))
            m_points.push_back({x, y, null});
    }
    // Orders the points by X, keeping rows of equal X in the order appended, and
    // takes their extents.
    void finish();

    const std::vector<ChartPoint> &points() const { return m_points; }
    int count() const { return static_cast<int>(m_points.size()); }
    bool isEmpty() const { return m_points.empty(); }
    // The smallest and largest X and Y over all points, null points included; none
    // for an empty series. Valid after finish().
    std::optional<ChartBox> extents() const { return m_extents; }

    // The pieces of the line in X order. With a box (the view zoomed or scrolled),
    // only what lies inside it, each piece cut at its edges; without one, all of them.
    template <typename Visit> void forEachSegment(const ChartBox *box, Visit visit) const;
    std::vector<ChartSegment> segments(const ChartBox *box = nullptr) const;

    // Cuts a piece to the box; false when nothing of it is inside.
    static bool clip(ChartSegment &segment, const ChartBox &box);

private:
    std::vector<ChartPoint> m_points;
    std::optional<ChartBox> m_extents;
};

template <typename Visit> void ChartSeries::forEachSegment(const ChartBox *box, Visit visit) const
{
    const std::size_t n = m_points.size();
    std::size_t from = 0;
    if (box) {
        // Pieces that end left of the box cannot reach into it.
        const auto first = std::lower_bound(m_points.begin(), m_points.end(), box->minX,
                                            [](const ChartPoint &p, double x) { return p.x < x; });
        from = first == m_points.begin() ? 0 : static_cast<std::size_t>(first - m_points.begin()) - 1;
    }
    for (std::size_t i = from; i + 1 < n; ++i) {
        const ChartPoint &a = m_points[i];
        if (box && a.x > box->maxX)
            break;
        const ChartPoint &b = m_points[i + 1];
        if (a.null || b.null)
            continue;
        ChartSegment s{a.x, a.y, b.x, b.y};
        if (box && !clip(s, *box))
            continue;
        visit(s);
    }
}

} // namespace renkalo
