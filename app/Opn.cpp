#include "Opn.h"

#include "AboutPage.h"
#include "AutomaticBackups.h"
#include "CalculatorPage.h"
#include "Controls.h"
#include "Dialogs.h"
#include "EffectLabel.h"
#include "ErrorReporting.h"
#include "JetConversion.h"
#include "Journal.h"
#include "JournalConnection.h"
#include "JournalPage.h"
#include "PageControl.h"
#include "ShapeButton.h"
#include "SystemColors.h"
#include "TableDataSet.h"
#include "UrlOpener.h"
#include "WebSite.h"

#include <QApplication>
#include <QBitmap>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSessionManager>
#include <QTabBar>

using namespace renkalo;

TForm1 *Form1 = nullptr;

namespace {

QWidget *makeTabSheet(const char *name)
{
    auto *sheet = new QWidget;
    sheet->setObjectName(QLatin1String(name));
    sheet->resize(678, 333);
    return sheet;
}

// The web button's picture, its border colour (that of the lower-left pixel) drawn
// transparent.
QIcon webButtonIcon()
{
    QPixmap picture(QStringLiteral(":/WebButton.bmp"));
    if (picture.isNull())
        return {};
    const QColor border = picture.toImage().pixelColor(0, picture.height() - 1);
    picture.setMask(picture.createMaskFromColor(border, Qt::MaskInColor));
    return QIcon(picture);
}

} // namespace

TForm1::TForm1(QWidget *parent) : TForm1(QStringLiteral("Renkalo.mdb"), parent) {}

TForm1::TForm1(const QString &journalName, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Острая Почечная Недостаточность"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(688, 402);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor::fromRgb(SystemColors::clBtnFace));
    setPalette(palette);
    setAutoFillBackground(true);

    // The journal's data components exist before the controls bound to them, and
    // open after every control exists; a failure is shown and the window is built
    // all the same, with an empty journal.
    journal = new Journal(this, journalName);
    const bool server = journal->ADOConnection1->isServer();
    JournalConnection::setPasswordSource(&TForm1::askServerPassword);
    buildIntroductionPage();
    buildWorkPage();
    setTabOrders();
    // Shift+F10 opens a context menu as the Menu key does, in every window of the
    // program.
    qApp->installEventFilter(this);
    // The backups, their lock file and the Jet conversion are a file's: a server's
    // name is no file to copy, lock or convert.
    if (!server) {
        backups = new AutomaticBackups(journal->ADOConnection1->fileName(), this);
        // A journal left in the older Jet format is offered for conversion first.
        JetConversion::offer(journal->ADOConnection1->fileName());
    }
    // A server is connected to in the background, with the window shown and the
    // journal tab saying so: a server that does not answer never holds the start.
    if (server)
        journal->openInBackground();
    else
        journal->open();
    showJournalInTitle();
    // Each opening of the journal opens the patients: the title tells what that
    // opening found.
    connect(journal->ADOTable1, &TableDataSet::rowsChanged, this, &TForm1::showJournalInTitle);
    if (backups)
        backups->setJournalWritable(journal->ADOConnection1->isOpen() && !journal->ADOConnection1->readOnly());

    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }

    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager &manager) {
        if (!manager.allowsInteraction())
            return;
        // As the session manager expects: a refusal cancels the shutdown; otherwise
        // the interaction is over and the shutdown goes on.
        if (queryEndSession())
            manager.release();
        else
            manager.cancel();
    });
}

void TForm1::showJournalInTitle()
{
    // A ward's journal on a server is named in the title, so that the user knows
    // which one the entries go to; a file's title stays as it always was. A journal
    // the user may only read says so here, once, rather than at every click.
    const JournalConnection *connection = journal->ADOConnection1;
    QString title = QStringLiteral("Острая Почечная Недостаточность");
    if (connection->isServer())
        title += QStringLiteral(" — ") + connection->filePath();
    if (connection->isOpen() && connection->readOnly())
        title += QStringLiteral(" — только чтение");
    setWindowTitle(title);
}

TForm1::~TForm1()
{
    // The journal's widgets go before its data sets, which they read to the last.
    delete journalPage;
    journalPage = nullptr;
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::buildIntroductionPage()
{
    Panel1 = makePanel("Panel1", this, QRect(0, 0, 688, 402));

    const QRgb navy = SystemColors::clNavy;
    Label1 = makeLabel("Label1", Panel1,
                       QStringLiteral("Внезапное появление олигоанурии (менее 500 мл/сут, мочи), гиперазотемия, "
                                      "дисэлектролитемия (гипер К, Mg, Р; гипо Са, Na-емия), метаболического "
                                      "ацидоза вследствии: \r\n"),
                       QRect(40, 61, 615, 48), navy, true, 13);
    Label2 = makeLabel("Label2", Panel1,
                       QStringLiteral("1) шока (кардиогенного, септического, анафилактического и другого); \r\n"),
                       QRect(40, 104, 463, 32), navy, true, 13);
    Label3 = makeLabel("Label3", Panel1,
                       QStringLiteral("2) воспалительных и иммуновоспалительных заболеваний почек (острый "
                                      "гломерулонефрит, интерстициальный нефрит, \r\nострый пиелонефрит, системная "
                                      "красная волчанка и другие). \r\n"),
                       QRect(40, 128, 611, 64), navy, true, 13);
    Label4 = makeLabel("Label4", Panel1,
                       QStringLiteral("3) токсического воздействия (антибиотики, сульфаниламиды, алкоголь, тяжелые "
                                      "металлы и другие); \r\n"),
                       QRect(40, 184, 606, 48), navy, true, 13);
    Label5 = makeLabel("Label5", Panel1,
                       QStringLiteral("4) сосудистые обструкции (тромбоз, эмболия почечных артерий, тромбоз "
                                      "почечных вен и другие); \r\n"),
                       QRect(40, 224, 589, 48), navy, true, 13);
    Label6 = makeLabel("Label6", Panel1,
                       QStringLiteral("5) урологические обструкции (камни мочеточников, опухоль, гипертрофия "
                                      "предстательной железы и другие). "),
                       QRect(40, 264, 605, 32), navy, true, 13);

    Bevel1 = makeBevel("Bevel1", Panel1, QRect(21, 56, 648, 249));

    LMDShapeLabelButton1 = makeShapeButton("LMDShapeLabelButton1", Panel1, QStringLiteral("Дальше"),
                                           QRect(168, 344, 113, 33));
    LMDShapeLabelButton2 = makeShapeButton("LMDShapeLabelButton2", Panel1, QStringLiteral("Выход"),
                                           QRect(392, 344, 113, 33));

    LMDDockLabel1 =
        new EffectLabel(QStringLiteral("ДИАГНОСТИЧЕСКИЕ КРИТЕРИИ ОСТРОЙ ПОЧЕЧНОЙ НЕДОСТАТОЧНОСТИ\r\n"), Panel1);
    LMDDockLabel1->setObjectName(QStringLiteral("LMDDockLabel1"));
    QFont dockFont(QStringLiteral("Liberation Sans"));
    dockFont.setPixelSize(19);
    LMDDockLabel1->setFont(dockFont);
    LMDDockLabel1->setWordWrap(true);
    LMDDockLabel1->setAlignment(Qt::AlignCenter);
    // Raised text: a highlight copy first, the text itself one pixel right and down.
    LMDDockLabel1->setLayers({{QPoint(0, 0), QColor::fromRgb(SystemColors::clBtnHighlight)},
                              {QPoint(1, 1), QColor::fromRgb(SystemColors::clWindowText)}});
    LMDDockLabel1->setGeometry(40, 5, 609, 73);
    LMDDockLabel1->setAccessibleName(LMDDockLabel1->text().simplified());

    connect(LMDShapeLabelButton1, &ShapeButton::clicked, this, guarded(this, &TForm1::LMDShapeLabelButton1Click));
    connect(LMDShapeLabelButton2, &ShapeButton::clicked, this, guarded(this, &TForm1::LMDShapeLabelButton2Click));
}

void TForm1::buildWorkPage()
{
    Panel2 = makePanel("Panel2", this, QRect(0, 0, 688, 402));
    Panel2->setVisible(false);

    Panel3 = makePanel("Panel3", Panel2, QRect(1, 360, 686, 41));
    LMDShapeLabelButton3 = makeShapeButton("LMDShapeLabelButton3", Panel3, QStringLiteral("Назад"),
                                           QRect(16, 8, 105, 33));
    LMDShapeLabelButton4 = makeShapeButton("LMDShapeLabelButton4", Panel3, QStringLiteral("Выход"),
                                           QRect(570, 8, 105, 33));
    Label23 = makeLabel("Label23", Panel3,
                        QStringLiteral("Внимание!Расчеты производятся после восполнения ОЦК и нормализации "
                                       "ЦВД.При повышении ЦВД выше 15 см и появлении отеков,объем инфузии "
                                       "снижают."),
                        QRect(176, 1, 388, 39), SystemColors::clRed);

    cxButton21 = new QPushButton(Panel3);
    cxButton21->setObjectName(QStringLiteral("cxButton21"));
    cxButton21->setGeometry(126, 4, 41, 33);
    cxButton21->setIcon(webButtonIcon());
    cxButton21->setIconSize(QSize(16, 16));
    cxButton21->setToolTip(QStringLiteral("Renkalo on the Web"));
    cxButton21->setToolTipDuration(2500);
    cxButton21->setFocusPolicy(Qt::StrongFocus);
    // The button shows a picture only: its action is its name.
    cxButton21->setAccessibleName(QStringLiteral("Открыть сайт программы"));
    cxButton21->setAccessibleDescription(QString::fromLatin1(WebSiteAddress));

    PageControl1 = new PageControl(Panel2);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setGeometry(1, 1, 686, 359);
    TabSheet1 = makeTabSheet("TabSheet1");
    TabSheet2 = makeTabSheet("TabSheet2");
    TabSheet3 = makeTabSheet("TabSheet3");
    PageControl1->addPage(TabSheet1, QStringLiteral("Расчет инфузии"));
    PageControl1->addPage(TabSheet2, QStringLiteral("Суточный и почасовой диурез"));
    PageControl1->addPage(TabSheet3, QStringLiteral("Об авторе"));
    PageControl1->setCurrentIndex(0);

    calculator = new CalculatorPage(TabSheet1);
    journalPage = new JournalPage(TabSheet2, journal);
    about = new AboutPage(TabSheet3);

    PageControl1->addSwitchKeys(Panel2);

    connect(LMDShapeLabelButton3, &ShapeButton::clicked, this, guarded(this, &TForm1::LMDShapeLabelButton3Click));
    connect(LMDShapeLabelButton4, &ShapeButton::clicked, this, guarded(this, &TForm1::LMDShapeLabelButton4Click));
    connect(cxButton21, &QPushButton::clicked, this, guarded(this, &TForm1::cxButton21Click));
}

void TForm1::setTabOrders()
{
    // The introduction page: "Дальше", "Выход". The work page: the bottom bar from
    // left to right ("Назад", the web button, "Выход"), then the tabs and the
    // selected tab's controls; only the controls shown take part.
    const QList<QWidget *> order{LMDShapeLabelButton1, LMDShapeLabelButton2, LMDShapeLabelButton3, cxButton21,
                                 LMDShapeLabelButton4, PageControl1->tabBar()};
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
    // Each tab's own chain follows the tabs, in the order of the tabs.
    QList<QWidget *> window;
    QWidget *w = this;
    do {
        window << w;
        w = w->nextInFocusChain();
    } while (w && w != this);
    QWidget *last = PageControl1->tabBar();
    for (QWidget *sheet : {TabSheet1, TabSheet2, TabSheet3}) {
        for (QWidget *control : std::as_const(window)) {
            if (sheet->isAncestorOf(control) && (control->focusPolicy() & Qt::TabFocus)) {
                QWidget::setTabOrder(last, control);
                last = control;
            }
        }
    }
}

void TForm1::LMDShapeLabelButton1Click()
{
    // A press from the keyboard leads the keyboard on to the work page; a click
    // leaves the focus alone.
    const bool fromKeyboard = LMDShapeLabelButton1->hasFocus();
    Panel1->setVisible(false);
    Panel2->setVisible(true);
    if (fromKeyboard)
        LMDShapeLabelButton3->setFocus(Qt::TabFocusReason);
}

void TForm1::LMDShapeLabelButton3Click()
{
    const bool fromKeyboard = LMDShapeLabelButton3->hasFocus();
    Panel2->setVisible(false);
    Panel1->setVisible(true);
    if (fromKeyboard)
        LMDShapeLabelButton1->setFocus(Qt::TabFocusReason);
}

void TForm1::LMDShapeLabelButton2Click()
{
    Form1->close();
}

void TForm1::LMDShapeLabelButton4Click()
{
    Form1->close();
}

void TForm1::cxButton21Click()
{
    // The result is not examined: a failure shows nothing.
    UrlOpener::open(QString::fromLatin1(WebSiteAddress));
}

void TForm1::FormCloseQuery(bool &canClose)
{
    // A row the user changed is offered for saving (the save question) before the
    // exit question, so that leaving never loses it silently: Yes saves it and No
    // gives it up, both going on to the exit question; Cancel stays with it.
    if (!journal->settlePendingRows()) {
        canClose = false;
        return;
    }
    const DialogButton answer = Dialogs::ask(Dialogs::confirmationDialog(
        QStringLiteral("Вы действительно хотите выйти из программы?"), {DialogButton::Yes, DialogButton::No},
        DialogButton::Yes, DialogButton::No));
    canClose = answer == DialogButton::Yes;
}

bool TForm1::queryEndSession()
{
    bool canClose = false;
    runGuarded([&] { FormCloseQuery(canClose); });
    if (canClose) {
        // The program ends with the session, without asking again.
        m_closeAllowed = true;
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    }
    return canClose;
}

void TForm1::closeEvent(QCloseEvent *event)
{
    bool canClose = m_closeAllowed;
    if (!canClose)
        runGuarded([&] { FormCloseQuery(canClose); });
    if (canClose) {
        if (backups)
            backups->atExit();
        event->accept();
    }
    else
        event->ignore();
}

QString TForm1::passwordBoxText(const QString &journal, const QString &user)
{
    return QStringLiteral("Сервер журнала «%1» просит пароль пользователя «%2».\nПароль:").arg(journal, user);
}

std::optional<QString> TForm1::askServerPassword(const QString &journal, const QString &user)
{
    return Dialogs::askPassword(passwordBoxCaption(), passwordBoxText(journal, user));
}

bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const auto mods = key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
        if (key->key() == Qt::Key_F10 && mods == Qt::ShiftModifier && watched->isWidgetType()) {
            // As the window system does for the Menu key: the focus widget gets a
            // keyboard context menu event at its input cursor, passed on to its
            // parents until one takes it.
            QWidget *target = QApplication::focusWidget();
            if (QApplication::activePopupWidget())
                return false;
            if (!target)
                target = static_cast<QWidget *>(watched)->window();
            if (target && target->isEnabled()) {
                // Kept inside the widget: a grid's current cell may run past its edge.
                const QRect cursor = target->inputMethodQuery(Qt::ImCursorRectangle).toRect() & target->rect();
                const QPoint at = cursor.isEmpty() ? target->rect().center() : cursor.center();
                QContextMenuEvent menu(QContextMenuEvent::Keyboard, at, target->mapToGlobal(at), key->modifiers());
                QApplication::sendEvent(target, &menu);
            }
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
