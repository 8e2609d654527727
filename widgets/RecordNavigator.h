#pragma once

#include <QList>
#include <QWidget>

#include <array>

class QAbstractButton;

namespace renkalo {

// A row of flat record-navigator buttons with drawn pictures and no captions. It
// knows nothing of data sets: whoever binds it enables the buttons and acts on
// clicked(). The visible buttons share the width equally and always stand in the
// order of Button; they take no keyboard focus and answer the left mouse button only.
class RecordNavigator : public QWidget {
    Q_OBJECT
public:
    enum Button { First, Prior, Next, Last, Insert, Delete, Edit, Post, Cancel, Refresh };
    Q_ENUM(Button)
    static constexpr int ButtonCount = Refresh + 1;

    explicit RecordNavigator(QWidget *parent = nullptr);

    // Shows these buttons, in the fixed order whatever the list's order. All ten are
    // shown at first.
    void setVisibleButtons(const QList<Button> &buttons);
    QList<Button> visibleButtons() const;
    void setButtonEnabled(Button button, bool enabled);
    bool isButtonEnabled(Button button) const;
    // The button itself, named after its enumerator ("First" ... "Refresh").
    QAbstractButton *button(Button button) const;

    // What a screen reader calls the button: its action ("Следующая запись").
    static QString actionName(Button button);
    // Names the buttons after their action and the list they move in, "Следующая
    // запись (больные)", so that the buttons of several navigators in one window
    // keep names of their own. Empty: the action alone.
    void setListName(const QString &list);

    // Where the visible button number `index` of `count` stands in a navigator
    // `width` pixels wide: button i spans [i * width / count, (i + 1) * width / count),
    // so the pixels that do not divide evenly go one each to buttons spread along
    // the row and the buttons fill the width exactly.
    static int buttonLeft(int index, int count, int width);

    QSize sizeHint() const override;

signals:
    void clicked(renkalo::RecordNavigator::Button button);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void layOut();

    std::array<QAbstractButton *, ButtonCount> m_buttons{};
    std::array<bool, ButtonCount> m_visible{};
};

} // namespace renkalo
