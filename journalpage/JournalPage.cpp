#include "JournalPage.h"

#include "AggregateQuery.h"
#include "AlignLayout.h"
#include "Controls.h"
#include "DataGrid.h"
#include "DataSetNavigator.h"
#include "DataSource.h"
#include "DayLabel.h"
#include "DBChart.h"
#include "ErrorReporting.h"
#include "Journal.h"
#include "JournalAvailability.h"
#include "JournalConnection.h"
#include "LedLabel.h"
#include "RecordNavigator.h"
#include "ReportActions.h"
#include "SplitControl.h"
#include "SystemColors.h"
#include "TableDataSet.h"

#include <QApplication>
#include <QEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QTimer>

#include <utility>

namespace renkalo {

namespace {

using Align = AlignLayout::Align;

AlignLayout *alignIn(QWidget *parent, QMargins margins)
{
    auto *layout = new AlignLayout(parent);
    layout->setContentsMargins(margins);
    return layout;
}

// A group box's client area: below its caption, inside its etched frame.
const QMargins GroupClient(2, 15, 2, 2);
// A panel's client area: inside its one-pixel edge.
const QMargins PanelClient(1, 1, 1, 1);

// The days' and the hours' navigators: no First and Last, and Refresh.
const QList<RecordNavigator::Button> DetailButtons{RecordNavigator::Prior,  RecordNavigator::Next,
                                                   RecordNavigator::Insert, RecordNavigator::Delete,
                                                   RecordNavigator::Edit,   RecordNavigator::Post,
                                                   RecordNavigator::Refresh};

RecordNavigator *makeNavigator(const char *name, QWidget *parent, DataSource *source,
                               const QList<RecordNavigator::Button> &buttons)
{
    auto *navigator = new RecordNavigator(parent);
    navigator->setObjectName(QLatin1String(name));
    navigator->setVisibleButtons(buttons);
    new DataSetNavigator(navigator, source);
    return navigator;
}

LedLabel *makeDisplay(const char *name, QWidget *parent, QRect geometry, AggregateQuery *query)
{
    auto *display = new LedLabel(parent);
    display->setObjectName(QLatin1String(name));
    display->setGeometry(geometry);
    // The value as text; nothing while there is none or the query is closed.
    const auto show = [display, query] {
        const QVariant value = query->active() ? query->value() : QVariant();
        display->setText(value.isValid() && !value.isNull() ? value.toString() : QString());
    };
    QObject::connect(query, &AggregateQuery::changed, display, show);
    show();
    return display;
}

DBChart *makeChart(const char *name, QWidget *parent, const QString &title, QRgb top, QRgb color,
                   TableDataSet *table, const char *x, const char *y, const QString &series)
{
    auto *chart = new DBChart(parent);
    chart->setObjectName(QLatin1String(name));
    chart->setTitle(title);
    chart->setGradient(QColor::fromRgb(SystemColors::clSilver), QColor::fromRgb(top));
    chart->setChartColor(QColor::fromRgb(color));
    chart->setDataSet(table, table->fieldIndex(QLatin1String(x)), table->fieldIndex(QLatin1String(y)), series);
    return chart;
}

// Liberation Sans runs a little wider than the window font the captions were
// fitted to: their letters stand closer, so that each keeps its box.
QLabel *tighten(QLabel *label)
{
    QFont font = label->font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, -0.4);
    label->setFont(font);
    return label;
}

QFrame *makeGridFrame(const char *name, QWidget *parent)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(QLatin1String(name));
    frame->setFrameStyle(QFrame::NoFrame);
    return frame;
}

} // namespace

JournalPage::JournalPage(QWidget *tabSheet, Journal *journal) : QFrame(tabSheet), m_journal(journal)
{
    setObjectName(QStringLiteral("Panel5"));
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
    setGeometry(0, 0, 678, 333);
    auto *sheet = alignIn(tabSheet, {});
    sheet->addAligned(this, Align::Client);

    LMD2PaneSplitCtrl1 = new SplitControl(this);
    LMD2PaneSplitCtrl1->setObjectName(QStringLiteral("LMD2PaneSplitCtrl1"));
    alignIn(this, PanelClient)->addAligned(LMD2PaneSplitCtrl1, Align::Client);
    LMD2PaneSplitCtrl1->setGeometry(1, 1, 676, 331);

    buildPatients(LMD2PaneSplitCtrl1->leftPane());

    QWidget *right = LMD2PaneSplitCtrl1->rightPane();
    auto *rightLayout = alignIn(right, {});
    Panel6 = makePanel("Panel6", right, QRect(0, 0, 501, 164));
    Panel7 = makePanel("Panel7", right, QRect(0, 164, 501, 164));
    rightLayout->addAligned(Panel6, Align::Top, 164);
    rightLayout->addAligned(Panel7, Align::Client);
    buildDays(Panel6);
    buildHours(Panel7);

    // Focus passes from the patients to the days and the hours.
    QWidget::setTabOrder(DBGrid1, cxGrid1DBTableView1);
    QWidget::setTabOrder(cxGrid1DBTableView1, cxGrid2DBTableView1);

    nameControls();

    connect(DBGrid1, &DataGrid::cellClicked, this, [this] { runGuarded([this] { m_journal->DBGrid1CellClick(); }); });
    // The diuresis report: the context menus of the patients and the charts, Ctrl+P.
    new ReportActions(this, m_journal, DBGrid1, DBChart1, DBChart2);
    // The pointer's comings and goings are watched for the whole program: the
    // grid's parts come and go (editors, scroll bars), and the pointer coming
    // onto any other control tells that it left the grid, also when the grid was
    // not told.
    qApp->installEventFilter(this);
    // A cell editor that opens under the resting pointer is not the pointer
    // coming onto it.
    connect(cxGrid1DBTableView1, &DataGrid::editorPlaced, this, [this](QWidget *editor) {
        if (editor->rect().contains(editor->mapFromGlobal(QCursor::pos())))
            m_dailyPart = editor;
    });

    // What other programs save or delete comes onto the page as they commit it.
    // While the user has a row pending, an editor open, a menu or a box up, it
    // waits: the retry finds the moment the user has settled.
    m_followRetry = new QTimer(this);
    m_followRetry->setInterval(followRetryMs);
    connect(m_followRetry, &QTimer::timeout, this, &JournalPage::followChangesElsewhere);
    JournalConnection *connection = m_journal->ADOConnection1;
    connect(connection, &JournalConnection::changedElsewhere, this, [this] {
        m_changedElsewhere = true;
        followChangesElsewhere();
    });
    for (TableDataSet *table : {m_journal->ADOTable1, m_journal->ADOTable2, m_journal->ADOTable3})
        connect(table, &TableDataSet::stateChanged, this, [this] {
            if (m_changedElsewhere)
                QTimer::singleShot(0, this, &JournalPage::followChangesElsewhere);
        });
    connection->watchChanges(true);

    // The journal's availability, where the user sees it, not in a box; the
    // background attempts wait while the user is busy, and what comes back is
    // shown as another program's change is.
    // Over the daily chart, a picture only: the lists and their navigators stay
    // in reach meanwhile.
    JournalStatus = new QLabel(GroupBox1);
    JournalStatus->setObjectName(QStringLiteral("JournalStatus"));
    JournalStatus->setGeometry(DBChart1->geometry().adjusted(4, 4, -4, -4));
    JournalStatus->setWordWrap(true);
    JournalStatus->setAlignment(Qt::AlignCenter);
    JournalStatus->setFrameStyle(QFrame::Box | QFrame::Plain);
    JournalStatus->setMargin(6);
    JournalStatus->setAutoFillBackground(true);
    JournalStatus->setBackgroundRole(QPalette::ToolTipBase);
    JournalStatus->setForegroundRole(QPalette::ToolTipText);
    JournalStatus->hide();
    m_journal->setBusyCheck([this] { return userIsBusy(); });
    connect(m_journal->availability, &JournalAvailability::changed, this, &JournalPage::showAvailability);
    connect(m_journal, &Journal::cameBack, this, [this] {
        m_changedElsewhere = true;
        followChangesElsewhere();
    });
    showAvailability();

    // Lay the page out at its stored size now, so that every control has its place
    // before the window is first shown.
    tabSheet->layout()->activate();
    layout()->activate();
    LMD2PaneSplitCtrl1->setPosition(SplitControl::StartPosition);
    for (QWidget *pane : {LMD2PaneSplitCtrl1->leftPane(), right, static_cast<QWidget *>(Panel6),
                          static_cast<QWidget *>(Panel7), static_cast<QWidget *>(GroupBox1),
                          static_cast<QWidget *>(GroupBox2), static_cast<QWidget *>(GroupBox3),
                          static_cast<QWidget *>(Panel8), static_cast<QWidget *>(Panel9),
                          static_cast<QWidget *>(cxGrid1), static_cast<QWidget *>(cxGrid2)})
        if (pane->layout())
            pane->layout()->activate();
}

void JournalPage::buildPatients(QWidget *pane)
{
    GroupBox3 = makeGroupBox("GroupBox3", pane, QStringLiteral("Больной"), QRect(0, 0, 166, 328));
    alignIn(pane, {})->addAligned(GroupBox3, Align::Client);

    auto *box = alignIn(GroupBox3, GroupClient);
    Panel13 = makePanel("Panel13", GroupBox3, QRect(2, 301, 162, 25));
    DBNavigator1 = makeNavigator("DBNavigator1", GroupBox3, m_journal->DataSource1,
                                 {RecordNavigator::First, RecordNavigator::Prior, RecordNavigator::Next,
                                  RecordNavigator::Last, RecordNavigator::Insert, RecordNavigator::Delete,
                                  RecordNavigator::Edit, RecordNavigator::Post});
    DBNavigator1->setGeometry(2, 283, 162, 18);

    // One column as wide as the name's display width in digit widths, and at
    // least its title: wider than the grid, which scrolls sideways.
    const QString title = QStringLiteral("Ф.И.О. больного");
    const QFontMetrics fm(GroupBox3->font());
    TableDataSet *patients = m_journal->ADOTable1;
    const int width = std::max(patients->displayWidth(patients->fieldIndex(QStringLiteral("fio"))) *
                                       fm.horizontalAdvance(QLatin1Char('0')) +
                                   4,
                               fm.horizontalAdvance(title) + 4);
    DBGrid1 = new DataGrid(DataGrid::Kind::Patients, m_journal->DataSource1,
                           {{"DBGrid1fio", "fio", title, CellFormat::Text, width, Qt::AlignLeft}}, GroupBox3);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setGeometry(2, 15, 162, 268);

    box->addAligned(Panel13, Align::Bottom, 25);
    box->addAligned(DBNavigator1, Align::Bottom, 18);
    box->addAligned(DBGrid1, Align::Client);

    Label28 = tighten(
        makeLabel("Label28", Panel13, QStringLiteral("Больных"), QRect(11, 5, 44, 13), SystemColors::clRed));
    LMDDBLEDLabel2 = makeDisplay("LMDDBLEDLabel2", Panel13, QRect(68, 5, 85, 15), m_journal->ADOQuery1);
    QWidget::setTabOrder(DBNavigator1, DBGrid1);
}

void JournalPage::buildDays(QWidget *panel)
{
    GroupBox1 = makeGroupBox("GroupBox1", panel, QStringLiteral("Суточный диурез"), QRect(1, 1, 499, 162));
    alignIn(panel, PanelClient)->addAligned(GroupBox1, Align::Client);
    auto *box = alignIn(GroupBox1, GroupClient);
    Panel8 = makePanel("Panel8", GroupBox1, QRect(2, 15, 167, 145));
    DBChart1 = makeChart("DBChart1", GroupBox1, QStringLiteral("Динамика суточного диуреза"), qRgb(114, 114, 114),
                         SystemColors::clSilver, m_journal->ADOTable2, "SUT", "SUTML", QStringLiteral("Series1"));
    DBChart1->setGeometry(169, 15, 328, 145);
    box->addAligned(Panel8, Align::Left, 167);
    box->addAligned(DBChart1, Align::Client);

    auto *grids = alignIn(Panel8, PanelClient);
    cxGrid1 = makeGridFrame("cxGrid1", Panel8);
    cxGrid1->setGeometry(1, 1, 165, 125);
    DBNavigator2 = makeNavigator("DBNavigator2", Panel8, m_journal->DataSource2,
                                 DetailButtons);
    DBNavigator2->setGeometry(1, 126, 165, 18);
    grids->addAligned(DBNavigator2, Align::Bottom, 18);
    grids->addAligned(cxGrid1, Align::Client);

    cxGrid1DBTableView1 = new DataGrid(
        DataGrid::Kind::TableView, m_journal->DataSource2,
        {{"cxGrid1DBTableView1SUT", "SUT", QStringLiteral("Дата"), CellFormat::Date, 48, Qt::AlignLeft},
         {"cxGrid1DBTableView1SUTML", "SUTML", QStringLiteral("Кол. мочи(мл)"), CellFormat::Volume, 79,
          Qt::AlignRight}},
        cxGrid1);
    cxGrid1DBTableView1->setObjectName(QStringLiteral("cxGrid1DBTableView1"));
    cxGrid1DBTableView1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    alignIn(cxGrid1, {})->addAligned(cxGrid1DBTableView1, Align::Client);
    QWidget::setTabOrder(cxGrid1DBTableView1, DBNavigator2);
}

void JournalPage::buildHours(QWidget *panel)
{
    GroupBox2 = makeGroupBox("GroupBox2", panel, QStringLiteral("Почасовой диурез"), QRect(1, 1, 499, 162));
    alignIn(panel, PanelClient)->addAligned(GroupBox2, Align::Client);
    auto *box = alignIn(GroupBox2, GroupClient);
    Panel9 = makePanel("Panel9", GroupBox2, QRect(2, 15, 167, 145));
    DBChart2 = makeChart("DBChart2", GroupBox2, QStringLiteral("Динамика почасового диуреза"), qRgb(122, 122, 122),
                         SystemColors::clBtnFace, m_journal->ADOTable3, "VREMIA", "ML", QStringLiteral("Series2"));
    DBChart2->setGeometry(169, 15, 328, 145);
    box->addAligned(Panel9, Align::Left, 167);
    box->addAligned(DBChart2, Align::Client);

    auto *grids = alignIn(Panel9, PanelClient);
    Panel12 = makePanel("Panel12", Panel9, QRect(1, 120, 165, 24));
    DBNavigator3 = makeNavigator("DBNavigator3", Panel9, m_journal->DataSource3,
                                 DetailButtons);
    DBNavigator3->setGeometry(1, 102, 165, 18);
    cxGrid2 = makeGridFrame("cxGrid2", Panel9);
    cxGrid2->setGeometry(1, 1, 165, 101);
    grids->addAligned(Panel12, Align::Bottom, 24);
    grids->addAligned(DBNavigator3, Align::Bottom, 18);
    grids->addAligned(cxGrid2, Align::Client);

    cxGrid2DBTableView1 = new DataGrid(
        DataGrid::Kind::TableView, m_journal->DataSource3,
        {{"cxGrid2DBTableView1VREMIA", "VREMIA", QStringLiteral("Время"), CellFormat::Time, 48, Qt::AlignLeft},
         {"cxGrid2DBTableView1ML", "ML", QStringLiteral("Кол. мочи(мл)"), CellFormat::Volume, 79, Qt::AlignRight}},
        cxGrid2, DataGrid::Rows::Growing);
    cxGrid2DBTableView1->setObjectName(QStringLiteral("cxGrid2DBTableView1"));
    alignIn(cxGrid2, {})->addAligned(cxGrid2DBTableView1, Align::Client);

    Label27 = tighten(
        makeLabel("Label27", Panel12, QStringLiteral("Сумма (мл)"), QRect(8, 5, 57, 13), SystemColors::clRed));
    LMDDBLEDLabel1 = makeDisplay("LMDDBLEDLabel1", Panel12, QRect(73, 5, 85, 15), m_journal->ADOQuery2);

    LMDDBSimpleLabel1 = new DayLabel(m_journal->DataSource2, QStringLiteral("SUT"), DBChart2);
    LMDDBSimpleLabel1->setObjectName(QStringLiteral("LMDDBSimpleLabel1"));
    LMDDBSimpleLabel1->setGeometry(254, 9, 44, 15);
    LMDDBSimpleLabel1->refresh();
    LMDDBSimpleLabel1->raise();
    QWidget::setTabOrder(DBNavigator3, cxGrid2DBTableView1);
}

void JournalPage::nameControls()
{
    // The grids by their lists, the displays by their captions, the charts by their
    // titles; each navigator's buttons carry their list in their names, so that the
    // three navigators' buttons keep names of their own.
    DBGrid1->setAccessibleName(QStringLiteral("Список больных"));
    cxGrid1DBTableView1->setAccessibleName(GroupBox1->title());
    cxGrid2DBTableView1->setAccessibleName(GroupBox2->title());
    DBNavigator1->setListName(QStringLiteral("больные"));
    DBNavigator2->setListName(QStringLiteral("сутки"));
    DBNavigator3->setListName(QStringLiteral("часы"));
    for (auto [display, caption] : {std::pair{LMDDBLEDLabel2, Label28}, std::pair{LMDDBLEDLabel1, Label27}}) {
        caption->setBuddy(display);
        display->setAccessibleName(caption->text());
    }
    // Ctrl+Enter and F5 in each grid, for its navigator's Post and Refresh.
    for (auto [navigator, grid] : {std::pair{DBNavigator1, DBGrid1}, std::pair{DBNavigator2, cxGrid1DBTableView1},
                                   std::pair{DBNavigator3, cxGrid2DBTableView1}})
        navigator->findChild<DataSetNavigator *>(QString(), Qt::FindDirectChildrenOnly)->bindKeys(grid);
}

// ---- other programs' changes ---------------------------------------------------------

bool JournalPage::userIsBusy() const
{
    // An editor the user only opened, with nothing typed, holds nothing back.
    for (const DataGrid *grid : {DBGrid1, cxGrid1DBTableView1, cxGrid2DBTableView1})
        if (grid->hasTypedText())
            return true;
    // A menu or a box (the save question among them) stays as it is; a drag of
    // the split bar, a column edge or a scroll bar is not disturbed.
    return QApplication::activePopupWidget() || QApplication::activeModalWidget() || QWidget::mouseGrabber();
}

void JournalPage::followChangesElsewhere()
{
    if (!m_changedElsewhere)
        return;
    bool shown = false;
    if (!userIsBusy()) {
        // A failure (the connection lost) is shown once and ends the wait: the
        // next gesture connects again and reads afresh anyway.
        shown = true;
        runGuarded([&] { shown = m_journal->showChangesElsewhere(); });
    }
    if (shown) {
        m_changedElsewhere = false;
        m_followRetry->stop();
    } else if (!m_followRetry->isActive()) {
        m_followRetry->start();
    }
}

void JournalPage::showAvailability()
{
    const JournalAvailability *availability = m_journal->availability;
    const QString text = availability->text();
    JournalStatus->setText(text);
    JournalStatus->setVisible(!text.isEmpty());
    JournalStatus->raise();
    // A statement waiting for another program's lock holds the window: the
    // pointer says so, and the window is painted now (a box just answered would
    // otherwise stay on it until the wait is over).
    if (availability->waitingForLock() != m_waitCursor) {
        m_waitCursor = availability->waitingForLock();
        if (m_waitCursor) {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            JournalStatus->repaint();
            window()->repaint();
        } else {
            QApplication::restoreOverrideCursor();
        }
    }
}

// ---- the pointer entering the daily grid ---------------------------------------------

QWidget *JournalPage::dailyGridPart(QWidget *widget) const
{
    // The part a widget belongs to: a scroll bar (with its container), the open
    // cell editor, or else the table area (cells and headers).
    for (QWidget *w = widget; w && w != cxGrid1; w = w->parentWidget()) {
        const QString name = w->objectName();
        if (name == u"qt_scrollarea_hcontainer" || name == u"qt_scrollarea_vcontainer")
            return w;
        if (qobject_cast<QScrollBar *>(w))
            return w->parentWidget();
        if (w == cxGrid1DBTableView1->cellEditor())
            return w;
    }
    return cxGrid1DBTableView1;
}

void JournalPage::showEvent(QShowEvent *event)
{
    QFrame::showEvent(event);
    // After the tab has come up, so that a box about a file still locked stands
    // over it. A journal that the program is connecting to or waiting for by
    // itself is left to it.
    const auto waitedFor = [this] {
        return m_journal->availability->state() != JournalAvailability::State::Open &&
               m_journal->availability->state() != JournalAvailability::State::Closed;
    };
    if (m_journal->needsOpening() && !waitedFor())
        QTimer::singleShot(0, this, [this, waitedFor] {
            if (isVisible() && m_journal->needsOpening() && !waitedFor())
                runGuarded([this] { m_journal->reopen(); });
        });
}

bool JournalPage::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Hide:
        // A part going away under the resting pointer (an editor closing, a
        // scroll bar no longer needed) leaves it on the table: it has not come
        // onto anything.
        if (watched == m_dailyPart && watched != cxGrid1DBTableView1)
            m_dailyPart = cxGrid1DBTableView1;
        break;
    case QEvent::Enter: {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!widget)
            break;
        // Where the pointer really is: Qt also sends an Enter to the widget that
        // last had the pointer when a box closes, wherever the pointer went.
        const bool onGrid = cxGrid1->rect().contains(cxGrid1->mapFromGlobal(QCursor::pos()));
        if (widget != cxGrid1 && !cxGrid1->isAncestorOf(widget)) {
            // Another control of the window: the pointer has left the grid.
            if (!onGrid)
                m_dailyPart = nullptr;
            break;
        }
        QWidget *grabber = QWidget::mouseGrabber();
        if (!onGrid || (grabber && !cxGrid1->isAncestorOf(grabber)) || QApplication::activePopupWidget())
            break;
        QWidget *part = dailyGridPart(widget);
        if (part != m_dailyPart) {
            m_dailyPart = part;
            runGuarded([this] { m_journal->cxGrid1MouseEnter(); });
        }
        break;
    }
    case QEvent::Leave:
        // Only a pointer that really left counts: a box coming up or going away
        // sends the grid a Leave while the pointer rests on it.
        if (watched == cxGrid1 && !cxGrid1->rect().contains(cxGrid1->mapFromGlobal(QCursor::pos())))
            m_dailyPart = nullptr;
        break;
    default:
        break;
    }
    return QFrame::eventFilter(watched, event);
}

} // namespace renkalo
