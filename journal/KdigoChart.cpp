/*
 * Draws a series as a line chart with two dashed horizontal thresholds. setPoints stores and
 * finishes the series, sets both axes from its extents and schedules a repaint. paintEvent then
 * maps values to pixels through those axes, labels the ticks, and draws the thresholds and the
 * series' segments.
 */
#include "KdigoChart.h"

#include <QPainter>

#include <algorithm>

namespace renkalo {

KdigoChart::KdigoChart(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("KdigoChart"));
    setMinimumHeight(160);
}

void KdigoChart::setPoints(const ChartSeries &series)
{
    m_series = series;
    // The copy is finished before its extents and segments are read, here and in paintEvent.
    m_series.finish();
    // The thresholds stay in sight whatever the rates.
    double top = 1.0;
    double minX = 0;
    double maxX = 1;
    if (const auto box = m_series.extents()) {
        top = std::max(top, box->maxY);
        minX = box->minX;
        // When every point shares one x, say 3.0, the range becomes 3.0 to 3.0 + 1/24, so the
        // bottom axis never spans zero width.
        maxX = box->maxX > box->minX ? box->maxX : box->minX + 1.0 / 24;
    }
    m_left.setAutomatic(0, top);
    m_bottom.setAutomatic(minX, maxX);
    update();
}

void KdigoChart::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    const QFontMetrics metrics(font());
    // The left margin fits a tick label as wide as "00,00" plus 12 pixels. The bottom margin fits
    // one text line plus 10.
    const QRect plot = rect().adjusted(metrics.horizontalAdvance(QStringLiteral("00,00")) + 12, 8, -16,
                                       -(metrics.height() + 10));
    // A widget this small shows only the white background.
    if (plot.width() < 10 || plot.height() < 10)
        return;
    painter.setPen(Qt::black);
    painter.drawRect(plot);
    const auto xAt = [&](double x) { return m_bottom.toPixel(x, plot.left(), plot.right()); };
    // The y mapping runs from the plot's bottom to its top, so larger values are drawn higher.
    const auto yAt = [&](double y) { return m_left.toPixel(y, plot.bottom(), plot.top()); };
    for (const AxisTick &tick : m_left.ticks(4)) {
        const double y = yAt(tick.value);
        painter.drawText(QRectF(0, y - metrics.height(), plot.left() - 4, 2 * metrics.height()),
                         Qt::AlignRight | Qt::AlignVCenter, tick.label);
    }
    for (const AxisTick &tick : m_bottom.ticks(5)) {
        const double x = xAt(tick.value);
        painter.drawText(QRectF(x - 60, plot.bottom() + 4, 120, metrics.height()), Qt::AlignCenter,
                         tick.label);
    }
    painter.setRenderHint(QPainter::Antialiasing);
    for (const auto &[value, colour] :
         {std::pair{0.5, QColor(Qt::darkYellow)}, std::pair{0.3, QColor(Qt::red)}}) {
        painter.setPen(QPen(colour, 1, Qt::DashLine));
        painter.drawLine(QPointF(plot.left(), yAt(value)), QPointF(plot.right(), yAt(value)));
    }
    painter.setPen(QPen(Qt::blue, 2));
    for (const ChartSegment &s : m_series.segments())
        painter.drawLine(QPointF(xAt(s.x1), yAt(s.y1)), QPointF(xAt(s.x2), yAt(s.y2)));
}

} // namespace renkalo
