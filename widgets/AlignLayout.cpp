/*
 * Places each child in the order added, cutting its strip off the rectangle still free, then gives
 * every Client child what is left. Each entry pairs a layout item with its side and fixed size.
 * addAligned wraps the widget in a QWidgetItem that the layout owns and deletes in its destructor,
 * while takeAt hands an item back to the caller. Items that arrive through addItem, as from
 * QLayout::addWidget, count as Client. The layout asks for no size at all, so it never holds its
 * parent open.
 */
#include "AlignLayout.h"

#include <QWidget>

#include <algorithm>

namespace renkalo {

AlignLayout::AlignLayout(QWidget *parent) : QLayout(parent)
{
    // The margins are the client area: a frame's or a caption's room is not taken
    // off twice.
    parent->setAttribute(Qt::WA_LayoutOnEntireRect);
    // No margins or spacing of its own: the strips touch each other and the edges of the client
    // area.
    setContentsMargins(0, 0, 0, 0);
    setSpacing(0);
    // Children may shrink to nothing when a split bar squeezes their parent.
    setSizeConstraint(QLayout::SetNoConstraint);
}

AlignLayout::~AlignLayout()
{
    // Each item is deleted, whether made by addAligned or passed to addItem; deleting a
    // QWidgetItem leaves its widget to the parent.
    for (const Entry &entry : std::as_const(m_entries))
        delete entry.item;
}

void AlignLayout::addAligned(QWidget *widget, Align align, int size)
{
    addChildWidget(widget);
    m_entries.append({new QWidgetItem(widget), align, size});
    // invalidate makes the layout run setGeometry again, so the new child gets its place.
    invalidate();
}

void AlignLayout::addItem(QLayoutItem *item)
{
    m_entries.append({item, Align::Client, 0});
}

QLayoutItem *AlignLayout::itemAt(int index) const
{
    // An index out of range gives null, which is how QLayout's walk over the items ends.
    return index >= 0 && index < m_entries.size() ? m_entries[index].item : nullptr;
}

QLayoutItem *AlignLayout::takeAt(int index)
{
    if (index < 0 || index >= m_entries.size())
        return nullptr;
    // The entry is dropped and its item returned; the caller then owns it.
    return m_entries.takeAt(index).item;
}

int AlignLayout::count() const
{
    return static_cast<int>(m_entries.size());
}

QSize AlignLayout::sizeHint() const
{
    return minimumSize();
}

QSize AlignLayout::minimumSize() const
{
    // Zero both ways lets a split bar squeeze the parent to nothing; sizeHint gives the same.
    return {0, 0};
}

void AlignLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    const QMargins m = contentsMargins();
    int left = rect.left() + m.left();
    int top = rect.top() + m.top();
    // right() and bottom() are the last pixels inside, so the +1 makes right and bottom exclusive
    // edges: a 100-pixel-wide rect at x 0 gives right 100.
    int right = rect.right() + 1 - m.right();
    int bottom = rect.bottom() + 1 - m.bottom();
    const auto place = [](QLayoutItem *item, int x, int y, int w, int h) {
        if (QWidget *widget = item->widget())
            widget->setGeometry(x, y, std::max(w, 0), std::max(h, 0));
    };
    // The aligned children first, in order; the filling ones take the rest.
    for (const Entry &e : std::as_const(m_entries)) {
        switch (e.align) {
        case Align::Top:
            // For a 200x100 rect, a Top child of size 20 and then a Left one of 30: the Top child
            // gets 0,0 200x20, the Left one 0,20 30x80, and a Client child 30,20 170x80.
            place(e.item, left, top, right - left, e.size);
            top += e.size;
            break;
        case Align::Bottom:
            // The edge moves first, so each Bottom child sits just above those placed before it.
            bottom -= e.size;
            place(e.item, left, bottom, right - left, e.size);
            break;
        case Align::Left:
            place(e.item, left, top, e.size, bottom - top);
            left += e.size;
            break;
        case Align::Right:
            right -= e.size;
            place(e.item, right, top, e.size, bottom - top);
            break;
        case Align::Client:
            break;
        }
    }
    // Every Client entry gets the same rectangle, so two of them overlap.
    for (const Entry &e : std::as_const(m_entries)) {
        if (e.align == Align::Client)
            place(e.item, left, top, right - left, bottom - top);
    }
}

} // namespace renkalo
