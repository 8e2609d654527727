#pragma once

#include "ChartSeries.h"

#include <QColor>
#include <QLocale>
#include <QRectF>
#include <QString>

class QFont;
class QPaintDevice;
class QPainter;

namespace renkalo {

// A journal chart as the report draws it: the look of the page's charts (the
// gradient, the border, the walls in an orthogonal 3D view, the red ribbon) at any
// resolution, in the painter's units, with the same axes and point lists.
class ReportChart {
public:
    ReportChart(QString title, QColor gradientTop, QColor border);

    // The points: X a day number (a date or a time of day), Y a volume.
    ChartSeries &series() { return m_series; }

    // Paints into `area`; one unit is one typographic point.
    void paint(QPainter &painter, const QRectF &area, const QLocale &locale = QLocale::system()) const;

    // A Liberation Sans of `points` for a painter that draws in points on `device`.
    static QFont font(double points, const QPaintDevice *device);

private:
    QString m_title;
    QColor m_gradientTop;
    QColor m_border;
    ChartSeries m_series;
};

} // namespace renkalo
