/*
 * All dialogs go through one replaceable function held in a function-local static. ask forwards a
 * request to it, and when none is installed it returns the request's closed answer, as if the box
 * were shut without a button. The factory functions only build DialogRequest values with fixed
 * titles, icons and buttons. askPassword builds a request, points its reply at a local string, and
 * returns that string only when the presenter answers Ok. setPresenter swaps presenters and hands
 * back the old one so a caller can restore it.
 */
#include "Dialogs.h"

#include "ApplicationTitle.h"

namespace renkalo {

namespace {
DialogPresenter &presenter()
{
    // A function-local static, so it exists on first use whatever the order of static
    // initialisation; it starts empty.
    static DialogPresenter current;
    return current;
}
} // namespace

DialogButton Dialogs::ask(const DialogRequest &request)
{
    // With no presenter installed, the answer is the Esc button, or Cancel when there is none.
    if (!presenter())
        return request.closedAnswer();
    return presenter()(request);
}

DialogPresenter Dialogs::setPresenter(DialogPresenter next)
{
    // The old presenter is moved out before the new one is moved in, so it is returned rather than
    // destroyed.
    DialogPresenter previous = std::move(presenter());
    presenter() = std::move(next);
    return previous;
}

DialogRequest Dialogs::errorDialog(const QString &text, QList<DialogButton> buttons, DialogButton defaultButton,
                                   DialogButton escapeButton)
{
    return {DialogKind::MessageDialog, QStringLiteral("Error"), text, DialogIcon::Stop, std::move(buttons),
            defaultButton, escapeButton};
}

DialogRequest Dialogs::confirmationDialog(const QString &text, QList<DialogButton> buttons,
                                          DialogButton defaultButton, DialogButton escapeButton)
{
    return {DialogKind::MessageDialog, QStringLiteral("Confirm"), text, DialogIcon::Question, std::move(buttons),
            defaultButton, escapeButton};
}

DialogRequest Dialogs::questionBox(const QString &caption, const QString &text)
{
    return {DialogKind::MessageBox,
            caption,
            text,
            DialogIcon::Question,
            {DialogButton::Yes, DialogButton::No, DialogButton::Cancel},
            DialogButton::Yes,
            DialogButton::Cancel};
}

DialogRequest Dialogs::standardErrorBox(const QString &text)
{
    return {DialogKind::MessageBox, applicationTitle(), text, DialogIcon::Stop, {DialogButton::Ok},
            DialogButton::Ok,       DialogButton::Ok};
}

std::optional<QString> Dialogs::askPassword(const QString &caption, const QString &text)
{
    QString typed;
    DialogRequest request{DialogKind::PasswordBox, caption, text, DialogIcon::Question,
                          {DialogButton::Ok, DialogButton::Cancel}, DialogButton::Ok, DialogButton::Cancel};
    // The presenter writes the typed text through this pointer; it points at a local, so it is
    // only valid during ask.
    request.reply = &typed;
    // Cancel, Esc, the close box and a missing presenter (closedAnswer gives Cancel here) all give
    // nullopt.
    if (ask(request) != DialogButton::Ok)
        return std::nullopt;
    return typed;
}

QString dialogButtonName(DialogButton button)
{
    switch (button) {
    case DialogButton::None: return QStringLiteral("None");
    case DialogButton::Yes: return QStringLiteral("Yes");
    case DialogButton::No: return QStringLiteral("No");
    case DialogButton::Ok: return QStringLiteral("OK");
    case DialogButton::Cancel: return QStringLiteral("Cancel");
    }
    // Reached only for a value outside the enumerators; the result is an empty string.
    return {};
}

} // namespace renkalo
