/*
 * Intercepts key presses so that a plain colon moves to the following section and zeroes what
 * comes after it, while every other key goes to the base editor. keyPressEvent and focusInEvent
 * share m_movedOn: it is recomputed after each key the base editor handles, and cleared on focus,
 * so a colon can tell a section it must close from one the editor already entered.
 */
#include "TimeEdit.h"

#include <QKeyEvent>

namespace renkalo {

namespace {

// A section's index here is its place in typing order; indexOf gives -1 for any other section.
constexpr QDateTimeEdit::Section TypingOrder[] = {QDateTimeEdit::HourSection, QDateTimeEdit::MinuteSection,
                                               QDateTimeEdit::SecondSection};

int indexOf(QDateTimeEdit::Section section)
{
    for (int i = 0; i < 3; ++i)
        if (TypingOrder[i] == section)
            return i;
    return -1;
}

} // namespace

TimeEdit::TimeEdit(QWidget *parent) : QTimeEdit(parent)
{
    setDisplayFormat(QStringLiteral("HH:mm:ss"));
    setTimeRange(QTime(0, 0, 0), QTime(23, 59, 59));
    setButtonSymbols(QAbstractSpinBox::UpDownArrows);
}

QTime TimeEdit::typedTime() const
{
    // A half-typed section may not parse, so the editor's committed value stands in.
    const QDateTime typed = dateTimeFromText(text());
    return typed.isValid() ? typed.time() : time();
}

void TimeEdit::keyPressEvent(QKeyEvent *event)
{
    // Shift pressed on its own for the colon, or any other modifier, is no key of
    // the time's.
    switch (event->key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
        QTimeEdit::keyPressEvent(event);
        return;
    default:
        break;
    }
    const QString typed = event->text();
    const bool plain = !(event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier));
    if (plain && typed == u":") {
        event->accept();
        const int current = indexOf(currentSection());
        // The colon closes the section the last digit filled, which is the one
        // before the editor's current section then.
        const int next = m_movedOn ? current : current + 1;
        m_movedOn = false;
        // A colon typed in the seconds, or in an unknown section, is swallowed and changes
        // nothing.
        if (current < 0 || next > 2)
            return;
        const QTime now = typedTime();
        setTime(QTime(now.hour(), next > 1 ? now.minute() : 0, 0));
        setCurrentSection(TypingOrder[next]);
        setSelectedSection(TypingOrder[next]);
        return;
    }
    const Section before = currentSection();
    QTimeEdit::keyPressEvent(event);
    m_movedOn = plain && typed.size() == 1 && typed.at(0).isDigit() && currentSection() != before;
}

void TimeEdit::focusInEvent(QFocusEvent *event)
{
    m_movedOn = false;
    QTimeEdit::focusInEvent(event);
}

} // namespace renkalo
