/*
 * Lays out two client widgets side by side, separated by a bar widget at position(). A press on
 * the bar reaches this widget, since a plain QWidget ignores it. It shows m_dragBar, which follows
 * the pointer and ignores the mouse itself, and the release commits the place through setPosition.
 * m_position is stored as set but read clamped to the current width.
 */
#include "SplitControl.h"

#include "SystemColors.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace renkalo {

SplitControl::SplitControl(QWidget *parent)
    : QWidget(parent), m_leftClient(new QWidget(this)), m_rightClient(new QWidget(this)),
      m_bar(new QWidget(this)), m_dragBar(new QWidget(this))
{
    m_bar->setCursor(Qt::SplitHCursor);
    m_dragBar->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_dragBar->installEventFilter(this);
    m_dragBar->hide();
    layOut();
}

int SplitControl::position() const
{
    // A value kept beyond the width comes back when the widget widens again. For example, 300 in a
    // 200-pixel widget reads as 200 - BarWidth.
    return std::clamp(m_position, 0, std::max(0, width() - BarWidth));
}

void SplitControl::setPosition(int position)
{
    const int before = this->position();
    // A negative position is stored as 0. The signal goes out only when the clamped value changes.
    m_position = std::max(0, position);
    layOut();
    if (this->position() != before)
        emit positionChanged(this->position());
}

QRect SplitControl::barRect() const
{
    return QRect(position(), 0, BarWidth, height());
}

QRect SplitControl::dragBarRect() const
{
    return m_dragging ? m_dragBar->geometry() : QRect();
}

void SplitControl::layOut()
{
    const int bar = position();
    // Each client is PaneMargin short of its pane in both width and height; a client with no area
    // is hidden.
    const int clientHeight = std::max(0, height() - PaneMargin);
    const auto place = [clientHeight](QWidget *client, int left, int paneWidth) {
        const int clientWidth = std::max(0, paneWidth - PaneMargin);
        client->setGeometry(left, 0, clientWidth, clientHeight);
        // A vanished pane's content takes neither the pointer nor the focus.
        client->setVisible(clientWidth > 0 && clientHeight > 0);
    };
    place(m_leftClient, 0, bar);
    // The right pane starts just past the bar and takes the rest of the width.
    place(m_rightClient, bar + BarWidth, width() - bar - BarWidth);
    m_bar->setGeometry(barRect());
    // Keeps the bar above the clients so it still takes the press.
    m_bar->raise();
    update();
}

int SplitControl::dragLeft(int pointerX) const
{
    // The grab offset keeps the spot pressed under the pointer: with a press 3 pixels into the
    // bar, pointer x gives a left edge of x - 3, clamped like position().
    return std::clamp(pointerX - m_grabOffset, 0, std::max(0, width() - BarWidth));
}

void SplitControl::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgb(SystemColors::clBtnFace));
}

void SplitControl::resizeEvent(QResizeEvent *)
{
    layOut();
}

void SplitControl::mousePressEvent(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    // A second press during a drag is ignored, as is any press off the bar.
    if (event->button() != Qt::LeftButton || m_dragging || !barRect().contains(at)) {
        event->ignore();
        return;
    }
    m_dragging = true;
    m_grabOffset = at.x() - position();
    m_dragBar->setGeometry(barRect());
    m_dragBar->show();
    m_dragBar->raise();
}

void SplitControl::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging) {
        event->ignore();
        return;
    }
    m_dragBar->move(dragLeft(event->position().toPoint().x()), 0);
}

void SplitControl::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_dragging || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_dragging = false;
    m_dragBar->hide();
    // The clients move only now; during the drag only the inverted bar moves.
    setPosition(dragLeft(event->position().toPoint().x()));
}

bool SplitControl::eventFilter(QObject *watched, QEvent *event)
{
    // The dragged bar inverts what lies under it, so it shows on any colour.
    if (watched == m_dragBar && event->type() == QEvent::Paint) {
        QPainter painter(m_dragBar);
        painter.setCompositionMode(QPainter::CompositionMode_Difference);
        painter.fillRect(m_dragBar->rect(), Qt::white);
        // Returning true stops the default paint of the drag bar.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace renkalo
