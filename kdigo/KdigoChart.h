#pragma once

#include "ChartAxis.h"
#include "ChartSeries.h"

#include <QColor>
#include <QList>
#include <QWidget>

namespace renkalo {

// The urine output per kilogram by time, with the 0.5 and 0.3 ml/kg/h thresholds
// of the KDIGO stages, on the journal charts' series and axes.
class KdigoChart : public QWidget {
    Q_OBJECT
public:
    explicit KdigoChart(QWidget *parent = nullptr);

    // A threshold line as drawn and named in the legend.
    struct Threshold {
        double value;
        QColor colour;
        QString legend;
    };
    // The 0.5 and 0.3 ml/kg/h lines, their figures in the user's decimal separator.
    static QList<Threshold> thresholds();
    // The value axis' unit, written above its figures.
    static QString unit() { return QStringLiteral("мл/кг/ч"); }

    // X day numbers, Y ml/kg/h.
    void setPoints(const ChartSeries &series);
    const ChartSeries &series() const { return m_series; }
    const ChartAxis &leftAxis() const { return m_left; }

    QSize sizeHint() const override { return {600, 220}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ChartSeries m_series;
    ChartAxis m_left{ChartAxis::Kind::Value};
    ChartAxis m_bottom{ChartAxis::Kind::DateTime};
};

} // namespace renkalo
