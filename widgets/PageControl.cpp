/*
 * Keeps a list of page widgets whose positions match the tab indexes of a QTabBar, which alone
 * holds the current index. The tab bar's currentChanged signal drives showCurrent, which hides
 * every page but the selected one, and the control then passes the signal on. layOut places the
 * pages inside the margin above the tab area and the tab bar along the bottom. It runs on each
 * resize and each added page. Shortcuts made by addSwitchKeys call step, which wraps round the
 * ends.
 */
#include "PageControl.h"

#include <QApplication>
#include <QPainter>
#include <QShortcut>

#include <utility>
#include <qdrawutil.h>
#include <QTabBar>

namespace renkalo {

PageControl::PageControl(QWidget *parent) : QWidget(parent), m_tabs(new QTabBar(this))
{
    m_tabs->setShape(QTabBar::RoundedSouth);
    m_tabs->setDrawBase(false);
    m_tabs->setExpanding(false);
    m_tabs->setUsesScrollButtons(false);
    // The new page is shown before the signal goes out, so listeners already find it visible.
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) {
        showCurrent();
        emit currentChanged(index);
    });
}

void PageControl::addPage(QWidget *page, const QString &caption)
{
    // Pages must come through here so that m_pages and the tabs keep the same indexes.
    page->setParent(this);
    m_pages.append(page);
    m_tabs->addTab(caption);
    layOut();
    // A page added after the first is not current, and the tab bar reports no change for it, so
    // this call is what hides it.
    showCurrent();
}

int PageControl::currentIndex() const
{
    return m_tabs->currentIndex();
}

void PageControl::setCurrentIndex(int index)
{
    m_tabs->setCurrentIndex(index);
}

void PageControl::addSwitchKeys(QWidget *area)
{
    for (const auto &[key, by] : {std::pair{Qt::Key_PageDown, 1}, std::pair{Qt::Key_PageUp, -1}}) {
        auto *shortcut = new QShortcut(QKeySequence(Qt::CTRL | key), area);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        shortcut->setAutoRepeat(false);
        connect(shortcut, &QShortcut::activated, this, [this, by = by] { step(by); });
    }
}

void PageControl::step(int by)
{
    if (m_pages.isEmpty())
        return;
    QWidget *left = currentPage();
    // The focus is sampled before the switch, because hiding the page can move the focus out of
    // it.
    const bool focusInside = left && left->isAncestorOf(QApplication::focusWidget());
    const int n = count();
    // The double modulo keeps a negative step in range: with n = 3 and current 0, a step of -1
    // gives (-1 % 3 + 3) % 3 = 2.
    setCurrentIndex(((currentIndex() + by) % n + n) % n);
    if (focusInside || (left && left->isAncestorOf(QApplication::focusWidget())))
        m_tabs->setFocus(Qt::ShortcutFocusReason);
}

void PageControl::resizeEvent(QResizeEvent *)
{
    layOut();
}

void PageControl::layOut()
{
    // With a height of 200: 200 - 8 - 18 = 174 pixels for each page.
    const int pageHeight = height() - 2 * Margin - TabAreaHeight;
    for (QWidget *page : std::as_const(m_pages))
        page->setGeometry(Margin, Margin, width() - 2 * Margin, pageHeight);
    // The tabs start 2 pixels above the tab area and run to the bottom edge. They are as wide as
    // their size hint, cut to the control's width less 2 pixels on each side.
    const int tabsTop = height() - TabAreaHeight - 2;
    m_tabs->setGeometry(2, tabsTop, qMin(m_tabs->sizeHint().width(), width() - 4), height() - tabsTop);
}

void PageControl::showCurrent()
{
    const int current = currentIndex();
    for (int i = 0; i < m_pages.size(); ++i)
        m_pages[i]->setVisible(i == current);
}

void PageControl::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect pane(0, 0, width(), height() - TabAreaHeight);
    qDrawShadePanel(&painter, pane, palette(), false, 2);
}

} // namespace renkalo
