/*
 * Shows a DialogRequest as a modal Qt box and turns what the user did into a DialogButton. A
 * password request gets a QInputDialog with hidden echo, and on OK its text goes to request.reply.
 * Every other kind becomes a QMessageBox built from the request's icon, title, text, optional
 * detail and buttons. Both boxes are sized and centred on the primary screen before exec. A map
 * from buttons to answers translates the click back, and a box closed without a button gives the
 * request's closed answer.
 */
#include "MessageBoxPresenter.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QHash>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

namespace renkalo {

namespace {

QString caption(DialogButton button)
{
    switch (button) {
    // The ampersand makes the following letter the mnemonic, so Alt+Y and Alt+N press these
    // buttons.
    case DialogButton::Yes: return QStringLiteral("&Yes");
    case DialogButton::No: return QStringLiteral("&No");
    case DialogButton::Ok: return QStringLiteral("OK");
    case DialogButton::Cancel: return QStringLiteral("Cancel");
    case DialogButton::None: break;
    }
    return {};
}

QMessageBox::ButtonRole role(DialogButton button)
{
    switch (button) {
    case DialogButton::Yes: return QMessageBox::YesRole;
    case DialogButton::No: return QMessageBox::NoRole;
    case DialogButton::Ok: return QMessageBox::AcceptRole;
    case DialogButton::Cancel: return QMessageBox::RejectRole;
    case DialogButton::None: break;
    }
    return QMessageBox::InvalidRole;
}

} // namespace

DialogButton presentMessageBox(const DialogRequest &request)
{
    if (request.kind == DialogKind::PasswordBox) {
        QInputDialog box;
        box.setWindowTitle(request.title);
        box.setLabelText(request.text);
        box.setTextEchoMode(QLineEdit::Password);
        box.setInputMode(QInputDialog::TextInput);
        box.setOkButtonText(caption(DialogButton::Ok));
        box.setCancelButtonText(caption(DialogButton::Cancel));
        box.setWindowModality(Qt::ApplicationModal);
        box.adjustSize();
        if (QScreen *screen = QGuiApplication::primaryScreen()) {
            QRect frame = box.frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            box.move(frame.topLeft());
        }
        // Esc and the close box reject the dialog, which gives Cancel.
        const bool accepted = box.exec() == QDialog::Accepted;
        // With no reply pointer the typed text is dropped; only the answer is returned.
        if (accepted && request.reply)
            *request.reply = box.textValue();
        return accepted ? DialogButton::Ok : DialogButton::Cancel;
    }
    // Stop gives the critical icon; every other icon gives the question icon.
    QMessageBox box(request.icon == DialogIcon::Stop ? QMessageBox::Critical : QMessageBox::Question,
                    request.title, request.text);
    // Plain text, so that characters such as < or & in a stored value show literally.
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    if (!request.detail.isEmpty()) {
        box.setInformativeText(request.detail);
        // Plain text too: a stored value is shown as it is, and can be copied.
        if (auto *label = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel")))
            label->setTextFormat(Qt::PlainText);
        box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    }
    QHash<QAbstractButton *, DialogButton> answers;
    for (qsizetype i = 0; i < request.buttons.size(); ++i) {
        const DialogButton b = request.buttons[i];
        // A non-empty caption at the same index wins, else the standard one: buttons {Yes, No}
        // with texts {"Delete"} give "Delete" and "&No".
        const QString text = i < request.buttonTexts.size() && !request.buttonTexts[i].isEmpty()
                                 ? request.buttonTexts[i]
                                 : caption(b);
        QPushButton *button = box.addButton(text, role(b));
        answers.insert(button, b);
        // If a button kind appears twice, the last one becomes the default, and likewise for the
        // escape button.
        if (b == request.defaultButton)
            box.setDefaultButton(button);
        if (b == request.escapeButton)
            box.setEscapeButton(button);
    }
    // The size is settled first, so the frame used for centring is final.
    box.adjustSize();
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame = box.frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        box.move(frame.topLeft());
    }
    box.exec();
    // A box closed without a button matches no entry, so the request's closed answer is returned.
    const auto found = answers.constFind(box.clickedButton());
    if (found != answers.constEnd())
        return *found;
    return request.closedAnswer();
}

} // namespace renkalo
