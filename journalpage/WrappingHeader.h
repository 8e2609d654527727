#pragma once

#include <QHeaderView>

namespace renkalo {

// A header whose captions may wrap within their column; the height follows.
class WrappingHeader : public QHeaderView {
public:
    WrappingHeader(QWidget *parent, bool wrap);

    // Sets the height that the longest wrapped caption needs.
    void fitHeight();

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;

private:
    bool m_wrap;
};

} // namespace renkalo
