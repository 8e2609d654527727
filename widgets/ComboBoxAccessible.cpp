/*
 * Gives QComboBox a screen reader interface of its own, registered by install as a factory that Qt
 * asks for an object's interface. The value is the current text, and the name falls back to it
 * only when the widget's own name is empty. The popup view is child 0 and, while the box is
 * editable, its line edit is child 1; both actions toggle the popup. Every query reads the box as
 * it is at that moment, so no state is kept besides the widget that QAccessibleWidget holds.
 */
#include "ComboBoxAccessible.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>

#include <utility>

namespace renkalo {

namespace {

QAccessibleInterface *namedListFactory(const QString &className, QObject *object)
{
    auto *box = qobject_cast<QComboBox *>(object);
    // Null for any other class name or object lets Qt fall back to its other interfaces.
    if (className != QLatin1String("QComboBox") || !box)
        return nullptr;
    return new ComboBoxAccessible(box);
}

} // namespace

ComboBoxAccessible::ComboBoxAccessible(QComboBox *box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

void ComboBoxAccessible::install()
{
    static bool installed = false;
    // std::exchange gives back the old flag, so the factory is installed on the first call only.
    if (!std::exchange(installed, true))
        QAccessible::installFactory(namedListFactory);
}

QComboBox *ComboBoxAccessible::box() const
{
    // The widget is the QComboBox given to the constructor, so the static cast holds.
    return static_cast<QComboBox *>(widget());
}

QString ComboBoxAccessible::text(QAccessible::Text t) const
{
    if (t == QAccessible::Value)
        return box()->isEditable() ? box()->lineEdit()->text() : box()->currentText();
    const QString own = QAccessibleWidget::text(t);
    // A list named neither by itself nor by a label's buddy is known by its text.
    if (t == QAccessible::Name && own.isEmpty())
        return text(QAccessible::Value);
    return own;
}

QAccessible::State ComboBoxAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.expandable = true;
    // Expanded follows the popup view's visibility, so it changes as the list opens and closes.
    state.expanded = box()->view()->isVisible();
    state.editable = box()->isEditable();
    return state;
}

int ComboBoxAccessible::childCount() const
{
    // Must agree with child and indexOfChild: the view is always 0, the line edit is 1 only while
    // the box is editable.
    return box()->isEditable() ? 2 : 1;
}

QAccessibleInterface *ComboBoxAccessible::child(int index) const
{
    if (index == 0)
        return QAccessible::queryAccessibleInterface(box()->view());
    if (index == 1 && box()->isEditable())
        return QAccessible::queryAccessibleInterface(box()->lineEdit());
    return nullptr;
}

int ComboBoxAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    if (!child)
        return -1;
    if (child->object() == box()->view())
        return 0;
    if (box()->isEditable() && child->object() == box()->lineEdit())
        return 1;
    return -1;
}

QAccessibleInterface *ComboBoxAccessible::childAt(int x, int y) const
{
    QLineEdit *edit = box()->isEditable() ? box()->lineEdit() : nullptr;
    // x and y are screen coordinates, so the line edit's rectangle is mapped to the screen first;
    // only a visible line edit is hit, and the popup view is never found here.
    if (edit && edit->isVisible() && QRect(edit->mapToGlobal(QPoint(0, 0)), edit->size()).contains(x, y))
        return QAccessible::queryAccessibleInterface(edit);
    return nullptr;
}

QStringList ComboBoxAccessible::actionNames() const
{
    return {showMenuAction(), pressAction()};
}

void ComboBoxAccessible::doAction(const QString &actionName)
{
    // Both names do the same thing, so pressing an open list closes it.
    if (actionName != showMenuAction() && actionName != pressAction())
        return;
    if (box()->view()->isVisible())
        box()->hidePopup();
    else
        box()->showPopup();
}

QStringList ComboBoxAccessible::keyBindingsForAction(const QString &) const
{
    // No key binding is reported for either action.
    return {};
}

} // namespace renkalo
