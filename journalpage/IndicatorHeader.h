#pragma once

#include <QHeaderView>

namespace renkalo {

class DataGrid;

// The grid's indicator column: the current row's mark (browsed, edited, inserted),
// and a press on a row's indicator making that row current.
class IndicatorHeader : public QHeaderView {
public:
    static constexpr int Width = 12;

    explicit IndicatorHeader(DataGrid *grid);

    QSize sizeHint() const override { return {Width, QHeaderView::sizeHint().height()}; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override { mousePressEvent(event); }
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;

private:
    DataGrid *m_grid;
};

} // namespace renkalo
