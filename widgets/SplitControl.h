#pragma once

#include <QWidget>

namespace renkalo {

// Two panes side by side divided by a vertical bar that the user drags with the
// left mouse button. While dragging, an inverted bar follows the pointer and the
// panes stay; on release the bar takes that place and the panes are laid out again.
// The bar may go anywhere from the left edge to the right edge less its width, so
// either pane can vanish.
//
// Each pane offers a client area 3 pixels narrower and lower than the pane, at the
// pane's top left: leftPane() and rightPane() are these client widgets, for the
// owner to fill.
class SplitControl : public QWidget {
    Q_OBJECT
public:
    static constexpr int BarWidth = 3;
    static constexpr int PaneMargin = 3;
    static constexpr int StartPosition = 169;

    explicit SplitControl(QWidget *parent = nullptr);

    QWidget *leftPane() const { return m_leftClient; }
    QWidget *rightPane() const { return m_rightClient; }

    // The bar's left edge, within [0, width - BarWidth]. A position beyond the
    // right edge is kept and shown at the edge, so that the bar comes back if the
    // control grows again.
    int position() const;
    void setPosition(int position);

    // The bar's rectangle as it stands, and the inverted bar's while dragging
    // (null otherwise).
    QRect barRect() const;
    QRect dragBarRect() const;
    bool isDragging() const { return m_dragging; }

signals:
    void positionChanged(int position);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void layOut();
    int dragLeft(int pointerX) const;

    int m_position = StartPosition;
    QWidget *m_leftClient;
    QWidget *m_rightClient;
    // Under the bar, for the horizontal-split pointer; it passes the mouse on.
    QWidget *m_bar;
    // The inverted bar shown while dragging, drawn over everything.
    QWidget *m_dragBar;
    bool m_dragging = false;
    // Where in the bar the drag took hold.
    int m_grabOffset = 0;
};

} // namespace renkalo
