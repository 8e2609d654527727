#pragma once

#include "ChartAxis.h"
#include "ChartSeries.h"
#include "TableDataSet.h"

#include <QColor>
#include <QLocale>
#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QTimer>
#include <QWidget>

namespace renkalo {

// A line chart bound to a data set: one series, X from a date-time column, Y from
// an integer column, drawn in an orthogonal 3D view over a vertical gradient. It
// keeps a copy of the points, built at once when the data set opens or enters
// browsing after it last asked its widgets for their edits (a save or a
// settling), and cleared when the data set closes. Whenever else the rows shown
// change (the master moved to another row or inserted one, a row deleted, the rows
// read again) the copy follows once the event queue is idle, so that a burst of
// moves (a held arrow key) costs one build; a data set in the middle of an edit is
// read once it is browsing again. Moves within the data set leave it as it is.
//
// The left button dragged down and right zooms into the rectangle, dragged up or
// left goes back to automatic scaling; the right button scrolls.
class DBChart : public QWidget {
    Q_OBJECT
public:
    explicit DBChart(QWidget *parent = nullptr);
    ~DBChart() override;

    void setTitle(const QString &title);
    QString title() const { return m_title; }
    // The background: `start` at the bottom edge, `end` at the top.
    void setGradient(QColor start, QColor end);
    // The colour of the 3-pixel border.
    void setChartColor(QColor color);

    // Binds the line series to a data set: X from xColumn (date-time), Y from
    // yColumn (integer). Builds at once when the data set is open.
    void setDataSet(TableDataSet *dataSet, int xColumn, int yColumn, const QString &seriesName);
    TableDataSet *dataSet() const { return m_dataSet; }
    QString seriesName() const { return m_seriesName; }

    // Whether the chart was built since the data set last opened and last asked
    // its widgets for their edits.
    bool upToDate() const { return m_upToDate; }
    // Walks the data set's rows into the series; nothing when a build is already
    // running or the data set is closed.
    void build();
    // Whether the rows shown changed since the last build, and a build is due once
    // the event queue is idle.
    bool followPending() const;

signals:
    // The series was built again from the data set.
    void built();

public:

    const ChartSeries &series() const { return m_series; }
    const ChartAxis &leftAxis() const { return m_left; }
    const ChartAxis &bottomAxis() const { return m_bottom; }
    bool zoomed() const { return !m_left.automatic() || !m_bottom.automatic(); }
    // Back to the ranges of the points.
    void undoZoom();
    // The front face of the plot, where the axes' values map to pixels.
    QRect plotRect() const;
    // How deep the 3D view is, in pixels.
    int depth() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // What a screen reader reads of the chart beside its title: the dates (or the
    // times, within one day) its points span and the last volume.
    QString accessibleSummary() const { return describe(m_series); }
    static QString describe(const ChartSeries &series, const QLocale &locale = QLocale::system());

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    struct Layout;

    void dataSetStateChanged();
    void dataSetRowsChanged();
    // The rows shown, read without moving the data set: the follow-up build.
    void follow();
    void addPoint(const QVariant &x, const QVariant &y);
    void finishBuild();
    void clearSeries();
    void scaleToPoints();
    Layout plotLayout() const;
    void paintGradient(QPainter &painter, const QRect &area) const;
    void paintFrame(QPainter &painter) const;
    void paintPlot(QPainter &painter, const Layout &l) const;

    QString m_title;
    QColor m_gradientStart;
    QColor m_gradientEnd;
    QColor m_chartColor;
    QFont m_titleFont;
    QFont m_labelFont;

    QPointer<TableDataSet> m_dataSet;
    int m_xColumn = -1;
    int m_yColumn = -1;
    QString m_seriesName;
    bool m_upToDate = false;
    bool m_building = false;
    // The data set's rows version the series was built from.
    quint64 m_builtVersion = 0;
    QTimer *m_followTimer;

    ChartSeries m_series;
    ChartAxis m_left{ChartAxis::Kind::Value};
    ChartAxis m_bottom{ChartAxis::Kind::DateTime};

    enum class Drag { None, Zoom, Scroll };
    Drag m_drag = Drag::None;
    QPoint m_dragStart;
    QPoint m_dragNow;
};

} // namespace renkalo
