#pragma once

#include <QTimeEdit>

namespace renkalo {

// A time cell's editor: "HH:mm:ss" with up and down buttons. A time is typed as
// people write it: a colon ends the section being typed, also one that the last
// digit filled and left (08:30 is half past eight, not eight hours and thirty
// seconds), and what follows the colon starts at zero. Digits alone fill the
// sections one after another.
class TimeEdit : public QTimeEdit {
    Q_OBJECT
public:
    explicit TimeEdit(QWidget *parent = nullptr);

    // The time its text shows, also while a section is still being typed (a lone
    // "1" in the hours), before the editor has taken it as its value.
    QTime typedTime() const;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    // Set when the last digit filled its section and the editor moved on to the
    // next one.
    bool m_movedOn = false;
};

} // namespace renkalo
