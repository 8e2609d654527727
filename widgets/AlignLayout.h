#pragma once

#include <QLayout>
#include <QList>

namespace renkalo {

// Lays out a widget's children the way the window's stored description aligns
// them: in the order added, a top-aligned child takes the full width at the top of
// what is left, a bottom-aligned one at the bottom (so bottom children stack
// upwards), a left- or right-aligned one the full height at its side, and a
// filling child takes what is left after all the others. Sizes across the aligned
// direction come from the child's size when added. The contents margins are the
// parent's client area (a group box's caption and frame, a panel's edge).
class AlignLayout : public QLayout {
    Q_OBJECT
public:
    enum class Align { Top, Bottom, Left, Right, Client };

    explicit AlignLayout(QWidget *parent);
    ~AlignLayout() override;

    // `size` is the child's height (Top, Bottom) or width (Left, Right); ignored
    // for Client.
    void addAligned(QWidget *widget, Align align, int size = 0);

    void addItem(QLayoutItem *item) override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    int count() const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

private:
    struct Entry {
        QLayoutItem *item;
        Align align;
        int size;
    };
    QList<Entry> m_entries;
};

} // namespace renkalo
