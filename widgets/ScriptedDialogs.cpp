/*
 * For its lifetime, installs a Dialogs presenter that records each request and answers it from the
 * queue, then restores the saved presenter when destroyed. Nested instances therefore need to be
 * destroyed in reverse order. m_answers and m_typed are appended and taken from together, so their
 * lengths match.
 */
#include "ScriptedDialogs.h"

namespace renkalo {

ScriptedDialogs::ScriptedDialogs()
{
    m_previous = Dialogs::setPresenter([this](const DialogRequest &request) {
        m_asked.append(request);
        if (m_answers.isEmpty()) {
            ++m_unanswered;
            return request.closedAnswer();
        }
        // m_typed has an entry for each queued answer, so it is not empty here. The text reaches
        // the box only when the request carries a reply.
        const QString typed = m_typed.takeFirst();
        if (request.reply)
            *request.reply = typed;
        return m_answers.takeFirst();
    });
}

ScriptedDialogs::~ScriptedDialogs()
{
    Dialogs::setPresenter(std::move(m_previous));
}

ScriptedDialogs &ScriptedDialogs::answer(DialogButton button)
{
    return answer(button, QString());
}

ScriptedDialogs &ScriptedDialogs::answer(DialogButton button, const QString &typed)
{
    m_answers.append(button);
    m_typed.append(typed);
    return *this;
}

ScriptedDialogs &ScriptedDialogs::answer(std::initializer_list<DialogButton> buttons)
{
    for (DialogButton b : buttons)
        answer(b);
    return *this;
}

QStringList ScriptedDialogs::askedTexts() const
{
    QStringList texts;
    for (const DialogRequest &r : m_asked)
        texts.append(r.text);
    return texts;
}

// Only empties the queues and the record; the presenter stays installed.
void ScriptedDialogs::clear()
{
    m_answers.clear();
    m_typed.clear();
    m_asked.clear();
    m_unanswered = 0;
}

} // namespace renkalo
