#pragma once

#include <QDate>
#include <QWidget>

class QCalendarWidget;
class QFrame;
class QLineEdit;
class QToolButton;

namespace renkalo {

// A date cell's editor: the date as editable text, with a button that drops down a
// month calendar carrying "Today" and "Clear". The text is read by its owner, so
// what cannot be read as a date stays as typed.
class DateEdit : public QWidget {
    Q_OBJECT
public:
    explicit DateEdit(QWidget *parent = nullptr);

    QLineEdit *lineEdit() const { return m_edit; }
    QString text() const;
    void setText(const QString &text);
    // How a picked date is written into the text.
    void setDateFormat(const QString &format) { m_format = format; }
    // The date the calendar opens on.
    void setCalendarDate(QDate date) { m_calendarDate = date; }

    void showPopup();
    void hidePopup();
    bool popupVisible() const;
    QCalendarWidget *calendar() const { return m_calendar; }
    QToolButton *todayButton() const { return m_today; }
    QToolButton *clearButton() const { return m_clear; }

signals:
    // The user changed the text: typed it, picked a date, Today or Clear.
    void textEdited(const QString &text);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void pick(const QString &text);

    QLineEdit *m_edit;
    QToolButton *m_drop;
    QFrame *m_popup;
    QCalendarWidget *m_calendar;
    QToolButton *m_today;
    QToolButton *m_clear;
    QString m_format = QStringLiteral("dd.MM.yyyy");
    QDate m_calendarDate;
};

} // namespace renkalo
