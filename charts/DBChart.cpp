#include "DBChart.h"

#include "ChartWalls.h"
#include "ErrorReporting.h"
#include "RegionalFormats.h"
#include "SystemColors.h"
#include "TableDataSet.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <exception>

namespace renkalo {

namespace {

constexpr int bevelWidth = 4;
constexpr int borderWidth = 3;
constexpr int frameWidth = bevelWidth + borderWidth;
constexpr int tickLength = 4;
constexpr int labelGap = 2;
// A drag shorter than this either way is a click, not a zoom.
constexpr int minimumDrag = 4;
// The orthogonal view's depth, as a share of the plot's smaller side.
constexpr double depthShare = 0.15;

const QColor leftWallColor(255, 255, 128);
const QColor floorColor(Qt::white);
const QColor gridColor(128, 128, 128);

// Pixels beyond this, or not finite, belong to no screen: a range zoomed or
// scrolled out of all proportion maps its values there, and they are left out
// rather than rounded to integers.
constexpr double pixelLimit = 1 << 20;

bool drawable(double pixel)
{
    return std::isfinite(pixel) && std::abs(pixel) <= pixelLimit;
}

// A tick placed on its axis: the pixel, rounded once it is known to be drawable.
struct PlacedTick {
    int pixel = 0;
    QString label;
};

QFont chartFont()
{
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(11);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

// The walk's state is put back whatever happens: the pointer, and the chart ready
// for its next build.
class BuildScope {
public:
    explicit BuildScope(bool &building) : m_building(building)
    {
        m_building = true;
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~BuildScope()
    {
        QGuiApplication::restoreOverrideCursor();
        m_building = false;
    }
    BuildScope(const BuildScope &) = delete;
    BuildScope &operator=(const BuildScope &) = delete;

private:
    bool &m_building;
};

// Draws the ribbon's faces, level ones in the series colour, sloping ones
// darker. Pieces that stay within one pixel column are gathered into one face
// spanning their heights: a long journal then costs a face per column, not one
// per row.
class RibbonPainter {
public:
    RibbonPainter(QPainter &painter, double depth)
        : m_painter(painter), m_depth(depth), m_level(QColor::fromRgb(SystemColors::clRed)),
          m_sloping(QColor(191, 0, 0))
    {
        m_painter.setPen(Qt::NoPen);
    }

    void add(QPointF a, QPointF b, bool level)
    {
        const double column = std::floor(a.x());
        if (std::floor(b.x()) != column) {
            finish();
            face(a, b, level);
            return;
        }
        if (m_open && m_column == column && m_last == a) {
            m_top = std::min(m_top, b.y());
            m_bottom = std::max(m_bottom, b.y());
            m_last = b;
            m_allLevel = m_allLevel && level;
            ++m_count;
            return;
        }
        finish();
        m_open = true;
        m_column = column;
        m_first = a;
        m_last = b;
        m_top = std::min(a.y(), b.y());
        m_bottom = std::max(a.y(), b.y());
        m_allLevel = level;
        m_count = 1;
    }

    void finish()
    {
        if (!m_open)
            return;
        m_open = false;
        if (m_count == 1)
            face(m_first, m_last, m_allLevel);
        else
            face(QPointF(m_first.x(), m_bottom), QPointF(m_first.x(), m_top), m_allLevel);
    }

private:
    void face(QPointF a, QPointF b, bool level)
    {
        const QBrush *brush = level ? &m_level : &m_sloping;
        if (m_depth < 1) {
            m_painter.setPen(brush->color());
            m_painter.drawLine(a, b);
            return;
        }
        if (brush != m_brush) {
            m_painter.setBrush(*brush);
            m_brush = brush;
        }
        const QPointF back(m_depth, -m_depth);
        const QPointF corners[4] = {a, b, b + back, a + back};
        m_painter.drawConvexPolygon(corners, 4);
    }

    QPainter &m_painter;
    const double m_depth;
    const QBrush m_level;
    const QBrush m_sloping;
    const QBrush *m_brush = nullptr;

    bool m_open = false;
    double m_column = 0;
    QPointF m_first;
    QPointF m_last;
    double m_top = 0;
    double m_bottom = 0;
    bool m_allLevel = true;
    int m_count = 0;
};

} // namespace

struct DBChart::Layout {
    QRect inner;
    QRect title;
    // The front face of the plot; the back face lies `depth` pixels up and right.
    QRect front;
    int depth = 0;
    std::vector<AxisTick> leftTicks;
    std::vector<AxisTick> bottomTicks;

    double left() const { return front.left(); }
    double right() const { return front.left() + front.width(); }
    double top() const { return front.top(); }
    double bottom() const { return front.top() + front.height(); }
};

namespace {

// A chart reads as its title, with the span and the last value as its description.
class DBChartAccessible : public QAccessibleWidget {
public:
    explicit DBChartAccessible(DBChart *chart) : QAccessibleWidget(chart, QAccessible::Chart) {}

    QString text(QAccessible::Text t) const override
    {
        const auto *chart = static_cast<const DBChart *>(object());
        if (t == QAccessible::Name && chart->accessibleName().isEmpty())
            return chart->title();
        if (t == QAccessible::Description && chart->accessibleDescription().isEmpty())
            return chart->accessibleSummary();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface *chartAccessible(const QString &className, QObject *object)
{
    if (className == QLatin1String("renkalo::DBChart") && object && object->isWidgetType())
        return new DBChartAccessible(static_cast<DBChart *>(object));
    return nullptr;
}

} // namespace

QString DBChart::describe(const ChartSeries &series, const QLocale &locale)
{
    const std::optional<ChartBox> box = series.extents();
    if (series.isEmpty() || !box)
        return QStringLiteral("Нет данных");
    // Dates, unless the points are times of day on the date origin (the hours).
    const bool dates = box->minX >= 1 || std::floor(box->maxX) != std::floor(box->minX);
    const auto at = [&](double x) {
        return dates ? RegionalFormats::dateOf(x).toString(RegionalFormats::shortDate(locale))
                     : RegionalFormats::timeOf(x).toString(RegionalFormats::shortTime(locale));
    };
    QString text = box->minX == box->maxX
                       ? QStringLiteral("%1 %2").arg(dates ? QStringLiteral("Дата") : QStringLiteral("Время"),
                                                     at(box->minX))
                       : QStringLiteral("%1 с %2 по %3")
                             .arg(dates ? QStringLiteral("Даты") : QStringLiteral("Время"), at(box->minX),
                                  at(box->maxX));
    const auto &points = series.points();
    const auto last =
        std::find_if(points.rbegin(), points.rend(), [](const ChartPoint &p) { return !p.null; });
    if (last != points.rend())
        text += QStringLiteral("; последнее значение %1 мл (%2)")
                    .arg(locale.toString(last->y, 'f', 0), at(last->x));
    return text;
}

DBChart::DBChart(QWidget *parent)
    : QWidget(parent), m_gradientStart(QColor::fromRgb(SystemColors::clSilver)),
      m_gradientEnd(QColor::fromRgb(SystemColors::clSilver)),
      m_chartColor(QColor::fromRgb(SystemColors::clBtnFace)), m_titleFont(chartFont()),
      m_labelFont(chartFont()), m_followTimer(new QTimer(this))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    static const bool accessible = [] {
        QAccessible::installFactory(chartAccessible);
        return true;
    }();
    Q_UNUSED(accessible);
    // A zero timer times out once the events already queued have been handled: a
    // held arrow key's moves come as one build.
    m_followTimer->setSingleShot(true);
    m_followTimer->setInterval(0);
    connect(m_followTimer, &QTimer::timeout, this, &DBChart::follow);
}

DBChart::~DBChart() = default;

void DBChart::setTitle(const QString &title)
{
    m_title = title;
    update();
}

void DBChart::setGradient(QColor start, QColor end)
{
    m_gradientStart = start;
    m_gradientEnd = end;
    update();
}

void DBChart::setChartColor(QColor color)
{
    m_chartColor = color;
    update();
}

void DBChart::setDataSet(TableDataSet *dataSet, int xColumn, int yColumn, const QString &seriesName)
{
    if (m_dataSet)
        disconnect(m_dataSet, nullptr, this, nullptr);
    m_dataSet = dataSet;
    m_xColumn = xColumn;
    m_yColumn = yColumn;
    m_seriesName = seriesName;
    m_upToDate = false;
    m_followTimer->stop();
    clearSeries();
    if (!dataSet)
        return;
    connect(dataSet, &TableDataSet::stateChanged, this, &DBChart::dataSetStateChanged);
    // The first step of every save and settling: what the chart holds may be
    // about to change.
    connect(dataSet, &TableDataSet::updateRecordRequested, this, [this] { m_upToDate = false; });
    // A delete is followed once the queue is idle, like any change of the rows,
    // even when a refused save had dropped the mark: the browsing that follows it
    // at once is no reason to build twice.
    connect(dataSet, &TableDataSet::rowRemoved, this, [this] { m_upToDate = true; });
    connect(dataSet, &TableDataSet::rowsChanged, this, &DBChart::dataSetRowsChanged);
    build();
}

bool DBChart::followPending() const
{
    return m_dataSet && m_dataSet->active() && m_dataSet->rowsVersion() != m_builtVersion;
}

void DBChart::dataSetRowsChanged()
{
    // Rows the chart was just built from (an opening, a save) need nothing more.
    if (!m_building && followPending())
        m_followTimer->start();
}

void DBChart::follow()
{
    // An edit under way is read once it ends: its pending values are not yet the
    // file's, and reading by moves would settle them.
    if (m_building || !followPending() || m_dataSet->editing())
        return;
    TableDataSet *data = m_dataSet;
    m_upToDate = true;
    m_series.clear();
    // Browsing: every row shown is a stored one, read in place without a move, so
    // that neither the grids nor the details hear of it.
    const int rows = data->recordCount();
    m_series.reserve(static_cast<std::size_t>(rows));
    for (int r = 0; r < rows; ++r)
        addPoint(data->value(r, m_xColumn), data->value(r, m_yColumn));
    finishBuild();
}

void DBChart::addPoint(const QVariant &x, const QVariant &y)
{
    const bool null = !y.isValid() || y.isNull();
    m_series.append(x.isValid() && !x.isNull() ? x.toDouble() : 0, null ? 0 : y.toDouble(), null);
}

void DBChart::finishBuild()
{
    m_builtVersion = m_dataSet ? m_dataSet->rowsVersion() : 0;
    m_series.finish();
    scaleToPoints();
    update();
    emit built();
}

void DBChart::dataSetStateChanged()
{
    switch (m_dataSet->state()) {
    case DataSetState::Inactive:
        m_upToDate = false;
        clearSeries();
        break;
    case DataSetState::Browse:
        if (!m_upToDate)
            build();
        else if (followPending())
            m_followTimer->start();
        break;
    case DataSetState::Edit:
    case DataSetState::Insert:
        break;
    }
}

void DBChart::build()
{
    if (m_building || !m_dataSet || !m_dataSet->active())
        return;
    TableDataSet *data = m_dataSet;
    std::exception_ptr failure;
    {
        BuildScope scope(m_building);
        m_upToDate = true;
        m_series.clear();
        data->disableControls();
        const Bookmark mark = data->bookmark();
        try {
            m_series.reserve(static_cast<std::size_t>(data->recordCount()));
            data->first();
            while (!data->eof()) {
                addPoint(data->value(m_xColumn), data->value(m_yColumn));
                data->next();
            }
        } catch (const SilentAbort &) {
        } catch (...) {
            failure = std::current_exception();
        }
        // The widgets hear of the walk once, when the notices resume; an error
        // there is reported like one during the walk.
        try {
            data->gotoBookmark(mark);
        } catch (const SilentAbort &) {
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
        try {
            data->enableControls();
        } catch (const SilentAbort &) {
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
        finishBuild();
    }
    if (failure)
        reportException(failure);
}

void DBChart::clearSeries()
{
    m_followTimer->stop();
    m_series.clear();
    m_series.finish();
    scaleToPoints();
    update();
}

void DBChart::scaleToPoints()
{
    if (const auto box = m_series.extents()) {
        m_bottom.setAutomatic(box->minX, box->maxX);
        m_left.setAutomatic(box->minY, box->maxY);
    } else {
        m_bottom.reset();
        m_left.reset();
    }
}

void DBChart::undoZoom()
{
    scaleToPoints();
    update();
}

QSize DBChart::sizeHint() const
{
    return {328, 145};
}

QSize DBChart::minimumSizeHint() const
{
    return {0, 0};
}

QRect DBChart::plotRect() const
{
    return plotLayout().front;
}

int DBChart::depth() const
{
    return plotLayout().depth;
}

DBChart::Layout DBChart::plotLayout() const
{
    Layout l;
    const QFontMetrics titleMetrics(m_titleFont);
    const QFontMetrics labelMetrics(m_labelFont);
    l.inner = rect().adjusted(frameWidth, frameWidth, -frameWidth, -frameWidth);
    const int marginX = qRound(std::max(l.inner.width(), 0) * 0.03);
    const int marginY = qRound(std::max(l.inner.height(), 0) * 0.04);
    const int titleHeight = m_title.isEmpty() ? 0 : titleMetrics.height();
    l.title = QRect(l.inner.left(), l.inner.top() + 2, std::max(l.inner.width(), 0), titleHeight);
    const int top = m_title.isEmpty() ? l.inner.top() + marginY : l.title.top() + titleHeight + 4;
    const int bottom =
        l.inner.top() + l.inner.height() - marginY - labelMetrics.height() - tickLength - labelGap;
    const int boxHeight = bottom - top;

    // The left labels first: their widest decides where the plot begins. The
    // front face takes at least 85 % of the box's height.
    const int labelPitch = labelMetrics.height() + 8;
    l.leftTicks = m_left.ticks(static_cast<int>(boxHeight * (1 - depthShare)) / labelPitch);
    int labelWidth = 0;
    for (const AxisTick &t : l.leftTicks)
        labelWidth = std::max(labelWidth, labelMetrics.horizontalAdvance(t.label));
    const int left = l.inner.left() + marginX + labelWidth + tickLength + labelGap + 1;
    const int right = l.inner.left() + l.inner.width() - marginX;
    const int boxWidth = right - left;

    l.depth = std::max(0, qRound(depthShare * std::min(boxWidth, boxHeight)));
    l.front = QRect(left, top + l.depth, std::max(boxWidth - l.depth, 0), std::max(boxHeight - l.depth, 0));

    if (m_bottom.hasRange()) {
        const int sample =
            std::max(labelMetrics.horizontalAdvance(m_bottom.label(std::max(m_bottom.minimum(), 0.0))),
                     labelMetrics.horizontalAdvance(m_bottom.label(m_bottom.maximum())));
        l.bottomTicks = m_bottom.ticks(l.front.width() / (sample + 10));
    }
    return l;
}

void DBChart::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const Layout l = plotLayout();
    paintGradient(painter, l.inner);
    paintFrame(painter);
    if (!m_title.isEmpty() && !l.title.isEmpty()) {
        painter.setFont(m_titleFont);
        painter.setPen(Qt::white);
        painter.drawText(l.title, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, m_title);
    }
    if (l.front.width() > 0 && l.front.height() > 0)
        paintPlot(painter, l);
    if (m_drag == Drag::Zoom) {
        painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRect(m_dragStart, m_dragNow).normalized());
    }
}

void DBChart::paintGradient(QPainter &painter, const QRect &area) const
{
    const int height = area.height();
    if (height <= 0 || area.width() <= 0)
        return;
    // Bands from the bottom edge up, each component stepping linearly from the
    // start colour to the end colour.
    const int bands = std::min(height, 256);
    const auto component = [bands](int from, int to, int band) {
        return bands == 1 ? from : from + qRound(double(to - from) * band / (bands - 1));
    };
    const int bottom = area.top() + height;
    for (int band = 0; band < bands; ++band) {
        const int lower = bottom - height * band / bands;
        const int upper = bottom - height * (band + 1) / bands;
        const QColor colour(component(m_gradientStart.red(), m_gradientEnd.red(), band),
                            component(m_gradientStart.green(), m_gradientEnd.green(), band),
                            component(m_gradientStart.blue(), m_gradientEnd.blue(), band));
        painter.fillRect(QRect(area.left(), upper, area.width(), lower - upper), colour);
    }
}

void DBChart::paintFrame(QPainter &painter) const
{
    // The lowered bevel: shadow on the top and left edges, light on the others.
    const QColor shadow = QColor::fromRgb(SystemColors::clBtnShadow);
    const QColor light = QColor::fromRgb(SystemColors::clBtnHighlight);
    const int w = width();
    const int h = height();
    for (int i = 0; i < bevelWidth; ++i) {
        const int span = w - 2 * i;
        const int tall = h - 2 * i;
        if (span <= 0 || tall <= 0)
            break;
        painter.fillRect(QRect(i, h - 1 - i, span, 1), light);
        painter.fillRect(QRect(w - 1 - i, i, 1, tall), light);
        painter.fillRect(QRect(i, i, span, 1), shadow);
        painter.fillRect(QRect(i, i, 1, tall), shadow);
    }
    const QRect outer = rect().adjusted(bevelWidth, bevelWidth, -bevelWidth, -bevelWidth);
    if (outer.width() <= 0 || outer.height() <= 0)
        return;
    QRegion border(outer);
    border -= QRegion(rect().adjusted(frameWidth, frameWidth, -frameWidth, -frameWidth));
    for (const QRect &r : border)
        painter.fillRect(r, m_chartColor);
}

void DBChart::paintPlot(QPainter &painter, const Layout &l) const
{
    const double d = l.depth;
    const double L = l.left(), R = l.right(), T = l.top(), B = l.bottom();
    const auto px = [&](double x) { return m_bottom.toPixel(x, L, R); };
    const auto py = [&](double y) { return m_left.toPixel(y, B, T); };
    const auto place = [](const std::vector<AxisTick> &ticks, const auto &pixel) {
        std::vector<PlacedTick> placed;
        placed.reserve(ticks.size());
        for (const AxisTick &t : ticks) {
            const double p = pixel(t.value);
            if (drawable(p))
                placed.push_back({static_cast<int>(std::lround(p)), t.label});
        }
        return placed;
    };
    const std::vector<PlacedTick> leftTicks = place(l.leftTicks, py);
    const std::vector<PlacedTick> bottomTicks = place(l.bottomTicks, px);

    // The back wall is left unfilled, so that the gradient shows through it.
    std::vector<double> rows;
    std::vector<double> columns;
    for (const PlacedTick &t : leftTicks)
        rows.push_back(t.pixel);
    for (const PlacedTick &t : bottomTicks)
        columns.push_back(t.pixel);
    ChartWalls(L, T, R, B, d)
        .paint(painter, rows, columns,
               {leftWallColor, floorColor, QPen(gridColor, 1, Qt::DotLine), QPen(Qt::black)});

    // The ribbon, point to point; only a zoomed or scrolled view needs cutting to
    // the axes, as automatic ranges hold every point.
    const ChartBox view{m_bottom.minimum(), m_bottom.maximum(), m_left.minimum(), m_left.maximum()};
    RibbonPainter ribbon(painter, d);
    m_series.forEachSegment(zoomed() ? &view : nullptr, [&](const ChartSegment &s) {
        const QPointF a(px(s.x1), py(s.y1));
        const QPointF b(px(s.x2), py(s.y2));
        if (!drawable(a.x()) || !drawable(a.y()) || !drawable(b.x()) || !drawable(b.y())) {
            ribbon.finish();
            return;
        }
        ribbon.add(a, b, s.y1 == s.y2);
    });
    ribbon.finish();

    // The axes at the front, their ticks and labels.
    painter.setPen(Qt::black);
    painter.drawLine(QPointF(L, T), QPointF(L, B));
    painter.drawLine(QPointF(L, B), QPointF(R, B));
    painter.setFont(m_labelFont);
    const QFontMetrics metrics(m_labelFont);
    for (const PlacedTick &t : leftTicks) {
        const int y = t.pixel;
        painter.drawLine(QPointF(L - tickLength, y), QPointF(L, y));
        const int w = metrics.horizontalAdvance(t.label);
        const QRect box(l.front.left() - tickLength - labelGap - w, y - metrics.height() / 2, w,
                        metrics.height());
        painter.drawText(box, Qt::AlignRight | Qt::AlignVCenter, t.label);
    }
    for (const PlacedTick &t : bottomTicks) {
        const int x = t.pixel;
        painter.drawLine(QPointF(x, B), QPointF(x, B + tickLength));
        if (t.label.isEmpty())
            continue;
        const int w = metrics.horizontalAdvance(t.label);
        // Kept inside the frame at the ends of the axis.
        const int from = std::max(std::min(x - w / 2, l.inner.left() + l.inner.width() - w), l.inner.left());
        const QRect box(from, l.front.top() + l.front.height() + tickLength + 1, w, metrics.height());
        painter.drawText(box, Qt::AlignHCenter | Qt::AlignTop, t.label);
    }
}

void DBChart::mousePressEvent(QMouseEvent *event)
{
    if (m_drag != Drag::None)
        return;
    if (event->button() == Qt::LeftButton)
        m_drag = Drag::Zoom;
    else if (event->button() == Qt::RightButton)
        m_drag = Drag::Scroll;
    else
        return;
    m_dragStart = m_dragNow = event->position().toPoint();
}

void DBChart::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    if (m_drag == Drag::Zoom) {
        m_dragNow = at;
        update();
    } else if (m_drag == Drag::Scroll) {
        const QRect front = plotRect();
        if (m_series.isEmpty() || front.width() <= 0 || front.height() <= 0) {
            m_dragNow = at;
            return;
        }
        // The points follow the pointer.
        const double dx = (at.x() - m_dragNow.x()) * m_bottom.span() / front.width();
        const double dy = (at.y() - m_dragNow.y()) * m_left.span() / front.height();
        m_dragNow = at;
        if (dx != 0)
            m_bottom.setManual(m_bottom.minimum() - dx, m_bottom.maximum() - dx);
        if (dy != 0)
            m_left.setManual(m_left.minimum() + dy, m_left.maximum() + dy);
        update();
    }
}

void DBChart::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_drag == Drag::Scroll && event->button() == Qt::RightButton) {
        m_drag = Drag::None;
        return;
    }
    if (m_drag != Drag::Zoom || event->button() != Qt::LeftButton)
        return;
    m_drag = Drag::None;
    m_dragNow = event->position().toPoint();
    const int dx = m_dragNow.x() - m_dragStart.x();
    const int dy = m_dragNow.y() - m_dragStart.y();
    const Layout l = plotLayout();
    if (dx >= minimumDrag && dy >= minimumDrag) {
        if (!m_series.isEmpty() && l.front.width() > 0 && l.front.height() > 0) {
            const double x1 = m_bottom.fromPixel(m_dragStart.x(), l.left(), l.right());
            const double x2 = m_bottom.fromPixel(m_dragNow.x(), l.left(), l.right());
            const double y1 = m_left.fromPixel(m_dragNow.y(), l.bottom(), l.top());
            const double y2 = m_left.fromPixel(m_dragStart.y(), l.bottom(), l.top());
            m_bottom.setManual(x1, x2);
            m_left.setManual(y1, y2);
        }
    } else if ((dx < 0 || dy < 0) && std::max(std::abs(dx), std::abs(dy)) >= minimumDrag) {
        scaleToPoints();
    }
    update();
}

} // namespace renkalo
