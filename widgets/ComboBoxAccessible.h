#pragma once

#include <QAccessibleWidget>

class QComboBox;

namespace renkalo {

// What a screen reader is told of a drop-down list: its name (its accessible name,
// else its label's text, else its text), its text as the value, the drop-down list
// and the edit part as its children. Qt's own interface on Linux gives a list's
// text as its name, so that a reader says «35» where it should say «Частота
// дыхания(мин)».
class ComboBoxAccessible : public QAccessibleWidget {
public:
    explicit ComboBoxAccessible(QComboBox *box);

    // Every list asked about from now on is told so. Once for the program; later
    // calls change nothing.
    static void install();

    QString text(QAccessible::Text t) const override;
    QAccessible::State state() const override;
    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;

    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;
    QStringList keyBindingsForAction(const QString &actionName) const override;

private:
    QComboBox *box() const;
};

} // namespace renkalo
