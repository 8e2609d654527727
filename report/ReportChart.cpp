/*
 * Paints one journal chart into a rectangle measured in points. The border and a silver-to-colour
 * gradient fill the area, the title is centred at the top, and two axes fitted to the series'
 * extents give the ticks. Layout goes from the outside in: the title's height fixes the top, the
 * label height the bottom, the widest value label the left edge, and the 3D depth is a share of
 * the smaller plot side. ChartWalls draws walls and grid lines at the ticks, then the series is
 * drawn as a ribbon of quadrilaterals set back by the depth, and axis lines, ticks and labels go
 * on top.
 */
#include "ReportChart.h"

#include "ChartAxis.h"
#include "ChartWalls.h"
#include "SystemColors.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace renkalo {

namespace {

// All lengths are in the painter's units, typographic points.
constexpr double borderWidth = 2.5;
constexpr double tickLength = 3;
constexpr double labelGap = 1.5;
// The share of the smaller of plot width and height given to the depth of the 3D view; the same
// share of height is left out when the left ticks are counted.
constexpr double depthShare = 0.15;

} // namespace

QFont ReportChart::font(double points, const QPaintDevice *device)
{
    QFont font(QStringLiteral("Liberation Sans"));
    font.setStyleHint(QFont::SansSerif);
    // The painter maps points to the device's pixels already: the font's own
    // mapping is undone, so that it is not scaled twice.
    font.setPointSizeF(points * 72.0 / device->logicalDpiY());
    return font;
}

ReportChart::ReportChart(QString title, QColor gradientTop, QColor border)
    : m_title(std::move(title)), m_gradientTop(gradientTop), m_border(border)
{
}

void ReportChart::paint(QPainter &painter, const QRectF &area, const QLocale &locale) const
{
    // Paired with the restore at both returns, so the caller's clip, pen, brush and font come back
    // unchanged.
    painter.save();
    painter.setClipRect(area);
    // The background from silver at the bottom to the chart's colour at the top,
    // inside the border.
    QLinearGradient gradient(area.bottomLeft(), area.topLeft());
    gradient.setColorAt(0, QColor::fromRgb(SystemColors::clSilver));
    gradient.setColorAt(1, m_gradientTop);
    painter.fillRect(area, m_border);
    const QRectF inner = area.adjusted(borderWidth, borderWidth, -borderWidth, -borderWidth);
    painter.fillRect(inner, gradient);

    const QFont titleFont = font(9, painter.device());
    const QFont labelFont = font(7.5, painter.device());
    const QFontMetricsF titleMetrics(titleFont, painter.device());
    const QFontMetricsF labelMetrics(labelFont, painter.device());
    painter.setFont(titleFont);
    painter.setPen(Qt::white);
    const QRectF titleBox(inner.left(), inner.top() + 2, inner.width(), titleMetrics.height());
    painter.drawText(titleBox, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, m_title);

    ChartAxis left(ChartAxis::Kind::Value);
    ChartAxis bottom(ChartAxis::Kind::DateTime);
    // With no points both axes stay without a range: no ticks are made and the walls are drawn
    // bare.
    if (const auto box = m_series.extents()) {
        bottom.setAutomatic(box->minX, box->maxX);
        left.setAutomatic(box->minY, box->maxY);
    }
    const double marginX = inner.width() * 0.03;
    const double marginY = inner.height() * 0.04;
    const double top = titleBox.bottom() + 4;
    const double boxBottom = inner.bottom() - marginY - labelMetrics.height() - tickLength - labelGap;
    const double boxHeight = boxBottom - top;
    // A tick every label height plus 8 points over the height left after the depth: a 200-point
    // box with 10-point labels gives 200 * 0.85 / 18 = 9.4, so 9 ticks.
    const std::vector<AxisTick> leftTicks =
        left.hasRange()
            ? left.ticks(static_cast<int>(boxHeight * (1 - depthShare) / (labelMetrics.height() + 8)), locale)
            : std::vector<AxisTick>();
    double labelWidth = 0;
    for (const AxisTick &t : leftTicks)
        labelWidth = std::max(labelWidth, labelMetrics.horizontalAdvance(t.label));
    const double L = inner.left() + marginX + labelWidth + tickLength + labelGap + 1;
    const double right = inner.right() - marginX;
    // With 400 points of width and 200 of height the depth is 0.15 * 200 = 30: the front face
    // loses 30 on the right and 30 at the top so the back face fits the same box.
    const double d = std::max(0.0, depthShare * std::min(right - L, boxHeight));
    const double R = right - d;
    const double T = top + d;
    const double B = boxBottom;
    // Too small an area keeps only the background and title.
    if (R <= L || B <= T) {
        painter.restore();
        return;
    }
    std::vector<AxisTick> bottomTicks;
    if (bottom.hasRange()) {
        // The label width is sampled at the range's ends, the lower end clamped at 0, and the tick
        // count is the width divided by that plus 8 points.
        const double sample =
            std::max(labelMetrics.horizontalAdvance(bottom.label(std::max(bottom.minimum(), 0.0), locale)),
                     labelMetrics.horizontalAdvance(bottom.label(bottom.maximum(), locale)));
        bottomTicks = bottom.ticks(static_cast<int>((R - L) / (sample + 8)), locale);
    }
    const auto px = [&](double x) { return bottom.toPixel(x, L, R); };
    // The value axis maps to the range from B to T, so larger volumes go up.
    const auto py = [&](double y) { return left.toPixel(y, B, T); };

    std::vector<double> rows;
    std::vector<double> columns;
    for (const AxisTick &t : leftTicks)
        rows.push_back(py(t.value));
    for (const AxisTick &t : bottomTicks)
        columns.push_back(px(t.value));
    ChartWalls(L, T, R, B, d)
        .paint(painter, rows, columns,
               {QColor(255, 255, 128), Qt::white, QPen(QColor(128, 128, 128), 0.5, Qt::DotLine),
                QPen(Qt::black, 0.5)});

    // The ribbon: level faces in red, sloping ones darker.
    painter.setPen(Qt::NoPen);
    // The back face sits d to the right and d up, matching the R and T taken from the front face.
    const QPointF back(d, -d);
    m_series.forEachSegment(nullptr, [&](const ChartSegment &s) {
        const QPointF a(px(s.x1), py(s.y1));
        const QPointF b(px(s.x2), py(s.y2));
        // Segments with equal ends are level and get the plain red; sloping ones the darker red.
        painter.setBrush(s.y1 == s.y2 ? QColor::fromRgb(SystemColors::clRed) : QColor(191, 0, 0));
        const QPointF corners[4] = {a, b, b + back, a + back};
        painter.drawConvexPolygon(corners, 4);
    });

    painter.setPen(QPen(Qt::black, 0.5));
    painter.drawLine(QPointF(L, T), QPointF(L, B));
    painter.drawLine(QPointF(L, B), QPointF(R, B));
    painter.setFont(labelFont);
    for (const AxisTick &t : leftTicks) {
        const double y = py(t.value);
        painter.drawLine(QPointF(L - tickLength, y), QPointF(L, y));
        const double w = labelMetrics.horizontalAdvance(t.label);
        painter.drawText(QRectF(L - tickLength - labelGap - w - 2, y - labelMetrics.height() / 2, w + 2,
                                labelMetrics.height()),
                         Qt::AlignRight | Qt::AlignVCenter, t.label);
    }
    for (const AxisTick &t : bottomTicks) {
        const double x = px(t.value);
        painter.drawLine(QPointF(x, B), QPointF(x, B + tickLength));
        // A tick without a label still gets its mark.
        if (t.label.isEmpty())
            continue;
        const double w = labelMetrics.horizontalAdvance(t.label) + 2;
        // A label is centred on its tick unless that would cross the inner area's left or right
        // edge, where it is moved back inside.
        const double from = std::max(std::min(x - w / 2, inner.right() - w), inner.left());
        painter.drawText(QRectF(from, B + tickLength + 1, w, labelMetrics.height()),
                         Qt::AlignHCenter | Qt::AlignTop, t.label);
    }
    painter.restore();
}

} // namespace renkalo
