/*
 * Paints a LedLabel as a grid of fixed-size LED cells and exposes it to screen readers. paintEvent
 * lays the text out with ledLayout, limited to the cells that fit. For each cell it draws an image
 * from a process-wide cache keyed by segment pattern. An accessibility factory, installed once
 * from the constructor, answers for renkalo::LedLabel objects with an interface that reads the
 * label's current text. setText repaints and, when accessibility is active, sends a text-update
 * event.
 */
#include "LedLabel.h"

#include "LedFont.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>

#include <utility>

namespace renkalo {

namespace {

QSize cellSize()
{
    // With the class's sizes 5, 4 and 1 this is (5 + 5) x (8 + 7) = 10 x 15 pixels.
    return ledCellSize(LedLabel::HorizontalSize, LedLabel::VerticalSize, LedLabel::Thickness);
}

// Displays repaint on every calculation, so each pattern is drawn once and kept; a
// program shows a few dozen patterns at most.
const QImage &cellImage(quint32 segments)
{
    // Shared by every LedLabel; images are only ever added, never removed.
    static QHash<quint32, QImage> cache;
    auto it = cache.constFind(segments);
    if (it == cache.constEnd())
        it = cache.insert(segments, ledCellImage(segments, LedLabel::HorizontalSize, LedLabel::VerticalSize,
                                                 LedLabel::Thickness));
    return *it;
}

// A screen reader reads the display as a read-only text field: its name (the
// caption), then its value, the text as shown; an empty display reads empty.
class LedLabelAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    // Reported with the editable-text role, but state() marks it read-only.
    explicit LedLabelAccessible(LedLabel *label) : QAccessibleWidget(label, QAccessible::EditableText) {}

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        // Reported as taking no keyboard focus, so the display is not a tab stop for assistive
        // tools.
        s.focusable = false;
        return s;
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return shown();
        return QAccessibleWidget::text(t);
    }

    // QAccessibleTextInterface: the shown text, with nothing selected.
    void selection(int, int *startOffset, int *endOffset) const override { *startOffset = *endOffset = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int startOffset, int endOffset) const override
    {
        // The offsets are passed straight to mid, which tolerates ranges past the end.
        return shown().mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return static_cast<int>(shown().size()); }
    QRect characterRect(int offset) const override
    {
        const QSize cell = cellSize();
        const QPoint origin = widget()->mapToGlobal(QPoint(0, 0));
        // Offsets are placed along the top row of cells: offset 3 starts 30 pixels right of the
        // widget's global origin.
        return QRect(origin + QPoint(offset * cell.width(), 0), cell);
    }
    int offsetAtPoint(const QPoint &point) const override
    {
        const int x = widget()->mapFromGlobal(point).x();
        // With 10-pixel cells, x = 25 gives offset 2; a point left of the widget or past the last
        // character gives -1.
        const int offset = x / cellSize().width();
        return x >= 0 && offset < characterCount() ? offset : -1;
    }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = 0;
        return {};
    }

private:
    // object() is the LedLabel given to the constructor, so the cast holds.
    QString shown() const { return static_cast<const LedLabel *>(object())->text(); }
};

QAccessibleInterface *ledLabelAccessible(const QString &className, QObject *object)
{
    // Matched by the namespaced class name from the metaobject, and only for widgets.
    if (className == QLatin1String("renkalo::LedLabel") && object && object->isWidgetType())
        return new LedLabelAccessible(static_cast<LedLabel *>(object));
    return nullptr;
}

} // namespace

void LedLabel::registerAccessible()
{
    // The static initialiser runs once, so the factory is installed once however many labels are
    // built.
    static const bool registered = [] {
        QAccessible::installFactory(ledLabelAccessible);
        return true;
    }();
    Q_UNUSED(registered);
}

LedLabel::LedLabel(QWidget *parent) : QWidget(parent)
{
    registerAccessible();
    // paintEvent fills its whole rectangle with the field colour, so Qt need not clear the
    // background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void LedLabel::setText(const QString &text)
{
    // The same text causes neither a repaint nor an announcement.
    if (text == m_text)
        return;
    const QString old = std::exchange(m_text, text);
    update();
    if (QAccessible::isActive()) {
        // Position 0 with the old and the new text reports the whole text as replaced.
        QAccessibleTextUpdateEvent changed(this, 0, old, m_text);
        QAccessible::updateAccessibility(&changed);
    }
}

QSize LedLabel::sizeHint() const
{
    // The hint is the current size, so with the Fixed policy layouts keep whatever size was set
    // from outside.
    return size();
}

void LedLabel::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), QColor::fromRgb(LedFieldColor));
    const QSize cell = cellSize();
    // Cells that start beyond the right or bottom edge cannot be seen; a cell that
    // starts inside is drawn and clipped at the edge.
    const int columns = (width() + cell.width() - 1) / cell.width();
    // Rounded up: a width of 25 with 10-pixel cells gives 3 columns, the third drawn partly.
    const int rows = (height() + cell.height() - 1) / cell.height();
    for (const LedCell &c : ledLayout(m_text, columns, rows)) {
        const QPoint at(c.column * cell.width(), c.row * cell.height());
        // Only cells that meet the rectangle being repainted are drawn.
        if (event->rect().intersects(QRect(at, cell)))
            painter.drawImage(at, cellImage(c.segments));
    }
}

} // namespace renkalo
