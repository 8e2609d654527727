/*
 * Draws urine output per kilogram against time, with a dashed line at each KDIGO threshold and a
 * legend that names them. setPoints keeps a copy of the series, sizes both axes from its extents
 * and asks for a repaint. paintEvent then maps day numbers and ml/kg/h to pixels through the two
 * axes. It draws the frame, the tick labels, the threshold lines, the series' segments and, last,
 * the legend, and one thresholds() list feeds both the lines and the legend rows.
 */
#include "KdigoChart.h"

#include <QLocale>
#include <QPainter>

#include <algorithm>

namespace renkalo {

KdigoChart::KdigoChart(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("KdigoChart"));
    setMinimumHeight(160);
}

QList<KdigoChart::Threshold> KdigoChart::thresholds()
{
    const QLocale locale;
    return {
        {0.5, QColor(Qt::darkYellow),
         QStringLiteral("менее %1 %2: стадия 1 за 6 ч, стадия 2 за 12 ч").arg(locale.toString(0.5), unit())},
        {0.3, QColor(Qt::red),
         QStringLiteral("менее %1 %2: стадия 3 за 24 ч").arg(locale.toString(0.3), unit())}};
}

void KdigoChart::setPoints(const ChartSeries &series)
{
    m_series = series;
    m_series.finish();
    // The thresholds stay in sight whatever the rates.
    double top = 1.0;
    double minX = 0;
    double maxX = 1;
    if (const auto box = m_series.extents()) {
        top = std::max(top, box->maxY);
        minX = box->minX;
        // A single point, or several at one time, would give an empty time range, so the range is
        // widened by one hour, which is 1/24 of a day number. Example: rates all at 45000.5 give
        // an axis from 45000.5 to about 45000.542.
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
    // Room above the plot for the unit over the value axis.
    const QRect plot = rect().adjusted(metrics.horizontalAdvance(QStringLiteral("00,00")) + 12,
                                       metrics.height() + 8, -16, -(metrics.height() + 10));
    // When the widget is too small for a plot at least 10 pixels wide and high, only the white
    // background is painted.
    if (plot.width() < 10 || plot.height() < 10)
        return;
    painter.setPen(Qt::black);
    painter.drawRect(plot);
    painter.drawText(QRect(4, 2, width() - 8, metrics.height()), Qt::AlignLeft | Qt::AlignVCenter, unit());
    const auto xAt = [&](double x) { return m_bottom.toPixel(x, plot.left(), plot.right()); };
    // Pixels grow downwards, so the value axis maps from the plot's bottom to its top, and higher
    // rates are drawn higher.
    const auto yAt = [&](double y) { return m_left.toPixel(y, plot.bottom(), plot.top()); };
    for (const AxisTick &tick : m_left.ticks(4)) {
        const double y = yAt(tick.value);
        // Each value label sits in the margin left of the plot, right-aligned and centred on its
        // tick.
        painter.drawText(QRectF(0, y - metrics.height(), plot.left() - 4, 2 * metrics.height()),
                         Qt::AlignRight | Qt::AlignVCenter, tick.label);
    }
    for (const AxisTick &tick : m_bottom.ticks(5)) {
        const double x = xAt(tick.value);
        painter.drawText(QRectF(x - 60, plot.bottom() + 4, 120, metrics.height()), Qt::AlignCenter,
                         tick.label);
    }
    painter.setRenderHint(QPainter::Antialiasing);
    // One list serves both the dashed lines and the legend rows, so each row's colour and text
    // match its line.
    const QList<Threshold> lines = thresholds();
    for (const Threshold &line : lines) {
        painter.setPen(QPen(line.colour, 1, Qt::DashLine));
        painter.drawLine(QPointF(plot.left(), yAt(line.value)), QPointF(plot.right(), yAt(line.value)));
    }
    painter.setPen(QPen(Qt::blue, 2));
    // The curve is drawn after the threshold lines, so it lies over them.
    for (const ChartSegment &s : m_series.segments())
        painter.drawLine(QPointF(xAt(s.x1), yAt(s.y1)), QPointF(xAt(s.x2), yAt(s.y2)));

    // The legend in the plot's top right corner, over the curve: a sample of each
    // dashed line and what crossing it means.
    painter.setRenderHint(QPainter::Antialiasing, false);
    const int sample = 24;
    int textWidth = 0;
    for (const Threshold &line : lines)
        textWidth = std::max(textWidth, metrics.horizontalAdvance(line.legend));
    const int rowHeight = metrics.height() + 2;
    // The width is the 24-pixel sample, 12 pixels before the text, the widest legend and 8 pixels
    // of padding. The height is one row per threshold plus 6.
    QRect box(0, 0, sample + 12 + textWidth + 8, static_cast<int>(lines.size()) * rowHeight + 6);
    box.moveTopRight(plot.topRight() + QPoint(-4, 4));
    // When the plot is too narrow for the legend, the legend is left out; this return ends the
    // painting.
    if (box.left() <= plot.left())
        return;
    painter.setPen(Qt::gray);
    painter.setBrush(Qt::white);
    painter.drawRect(box);
    // Rows start 3 pixels inside the box. Each sample line is drawn at its row's middle, 6 pixels
    // from the box's left edge, with its text after it.
    int y = box.top() + 3;
    for (const Threshold &line : lines) {
        const int middle = y + rowHeight / 2;
        painter.setPen(QPen(line.colour, 1, Qt::DashLine));
        painter.drawLine(box.left() + 6, middle, box.left() + 6 + sample, middle);
        painter.setPen(Qt::black);
        painter.drawText(QRect(box.left() + sample + 12, y, textWidth + 4, rowHeight),
                         Qt::AlignLeft | Qt::AlignVCenter, line.legend);
        y += rowHeight;
    }
}

} // namespace renkalo
