/*
 * Builds a date editor from a frameless line edit, a narrow arrow button beside it, and a
 * Qt::Popup frame holding a calendar above Today and Clear buttons. Every way of choosing (a
 * calendar click or activation, Today, Clear) goes through pick, which closes the popup, writes
 * the text and emits textEdited as typing does, so the owner hears one signal for every change by
 * the user. setText writes without emitting. The owner sets the calendar's opening date and the
 * format of picked dates beforehand; Alt+Down in the line edit opens the popup through an event
 * filter.
 */
#include "DateEdit.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

namespace renkalo {

DateEdit::DateEdit(QWidget *parent) : QWidget(parent)
{
    m_edit = new QLineEdit(this);
    m_edit->setFrame(false);
    m_drop = new QToolButton(this);
    m_drop->setArrowType(Qt::DownArrow);
    // NoFocus keeps the caret in the line edit when the arrow is clicked.
    m_drop->setFocusPolicy(Qt::NoFocus);
    m_drop->setAutoRaise(false);
    // Focus given to the whole widget passes on to the line edit.
    setFocusProxy(m_edit);
    setAutoFillBackground(true);

    // Qt::Popup makes the frame its own window that closes on a click outside it, so hidePopup is
    // not the only way it hides.
    m_popup = new QFrame(this, Qt::Popup);
    m_popup->setFrameStyle(QFrame::Box | QFrame::Plain);
    auto *column = new QVBoxLayout(m_popup);
    column->setContentsMargins(2, 2, 2, 2);
    column->setSpacing(2);
    m_calendar = new QCalendarWidget(m_popup);
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    m_calendar->setGridVisible(false);
    column->addWidget(m_calendar);
    auto *buttons = new QHBoxLayout;
    m_today = new QToolButton(m_popup);
    m_today->setText(QStringLiteral("Today"));
    m_clear = new QToolButton(m_popup);
    m_clear->setText(QStringLiteral("Clear"));
    buttons->addStretch();
    buttons->addWidget(m_today);
    buttons->addWidget(m_clear);
    buttons->addStretch();
    column->addLayout(buttons);

    connect(m_edit, &QLineEdit::textEdited, this, &DateEdit::textEdited);
    connect(m_drop, &QToolButton::clicked, this, [this] { popupVisible() ? hidePopup() : showPopup(); });
    connect(m_calendar, &QCalendarWidget::clicked, this,
            [this](QDate date) { pick(locale().toString(date, m_format)); });
    connect(m_calendar, &QCalendarWidget::activated, this,
            [this](QDate date) { pick(locale().toString(date, m_format)); });
    connect(m_today, &QToolButton::clicked, this,
            [this] { pick(locale().toString(QDate::currentDate(), m_format)); });
    // Clear writes an empty text and emits it like any other pick.
    connect(m_clear, &QToolButton::clicked, this, [this] { pick(QString()); });
    m_edit->installEventFilter(this);
}

QString DateEdit::text() const
{
    return m_edit->text();
}

void DateEdit::setText(const QString &text)
{
    m_edit->setText(text);
}

void DateEdit::showPopup()
{
    // Without a date set by the owner, the calendar opens on today.
    m_calendar->setSelectedDate(m_calendarDate.isValid() ? m_calendarDate : QDate::currentDate());
    // adjustSize first, so that the popup's size is known for the placement below.
    m_popup->adjustSize();
    QPoint at = mapToGlobal(QPoint(0, height()));
    if (const QScreen *screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        // x is kept between the screen's left edge and the last start that still fits; the max
        // keeps the bounds in order when the popup is wider than the screen.
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - m_popup->width())));
        // If it would run past the bottom, it opens above the editor instead: an editor at y 700,
        // 20 high, with a 250-high popup and a screen ending at 767 gives 970 past 767, so y
        // becomes 450.
        if (at.y() + m_popup->height() > area.bottom())
            at.setY(mapToGlobal(QPoint(0, 0)).y() - m_popup->height());
    }
    m_popup->move(at);
    m_popup->show();
    m_calendar->setFocus();
}

void DateEdit::hidePopup()
{
    m_popup->hide();
    // Focus goes back to the line edit so that typing carries on there.
    m_edit->setFocus();
}

bool DateEdit::popupVisible() const
{
    return m_popup->isVisible();
}

void DateEdit::pick(const QString &text)
{
    hidePopup();
    m_edit->setText(text);
    // The popup is closed first, then the text written; setText alone emits no textEdited, hence
    // the signal sent here.
    emit textEdited(text);
}

void DateEdit::resizeEvent(QResizeEvent *)
{
    // The arrow is as wide as the editor is high, up to 16 pixels, and the line edit takes the
    // rest, never less than 0: a 100x20 editor gives an 84-pixel edit and a 16-pixel arrow.
    const int button = std::min(height(), 16);
    m_edit->setGeometry(0, 0, std::max(0, width() - button), height());
    m_drop->setGeometry(width() - button, 0, button, height());
}

bool DateEdit::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_edit && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Alt+Down opens the calendar as on a drop-down list; returning true keeps the key from
        // the line edit.
        if (key->key() == Qt::Key_Down && (key->modifiers() & Qt::AltModifier)) {
            showPopup();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace renkalo
