#include "TestWindow.h"

#include "CalculatorPage.h"
#include "DBChart.h"
#include "DataGrid.h"
#include "Journal.h"
#include "JournalPage.h"
#include "JournalSchema.h"
#include "LedLabel.h"
#include "PageControl.h"
#include "RecordNavigator.h"
#include "Regional.h"
#include "RegionalFormats.h"
#include "ReportActions.h"
#include "ScriptedDialogs.h"
#include "ShapeButton.h"
#include "TableDataSet.h"

#include <QAccessible>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <tuple>

#include <sqlite3.h>

using namespace renkalo;

namespace {

// Roles of the controls a screen reader must be able to name: what can be pressed,
// typed into, chosen or read as a value. Labels name themselves by their text;
// panels and group boxes are containers.
bool mustBeNamed(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::Table:
    case QAccessible::PageTab:
    case QAccessible::Graphic:
    case QAccessible::Chart:
    case QAccessible::Link:
        return true;
    default:
        return false;
    }
}

struct AccessibleControl {
    QString name;
    QString where; // objectName, for the failure message
};

// Walks the accessible tree below `iface`, skipping what is not shown; the parts
// Qt builds inside a table, a list or a scroll bar are the grid's own.
void walk(QAccessibleInterface *iface, QList<AccessibleControl> &controls, QStringList &faults)
{
    if (!iface || iface->state().invisible)
        return;
    const QAccessible::Role role = iface->role();
    const QString where = iface->object() ? iface->object()->objectName() : QString();
    if (mustBeNamed(role)) {
        controls.append({iface->text(QAccessible::Name), where + u'/' + QString::number(role, 16)});
    }
    if (auto *led = qobject_cast<LedLabel *>(iface->object())) {
        if (iface->text(QAccessible::Value) != led->text())
            faults << QStringLiteral("%1 reads «%2» but shows «%3»")
                          .arg(where, iface->text(QAccessible::Value), led->text());
        if (!iface->textInterface() ||
            iface->textInterface()->text(0, iface->textInterface()->characterCount()) != led->text())
            faults << where + QStringLiteral(": its text interface differs from the display");
    }
    if (role == QAccessible::Table || role == QAccessible::ComboBox || role == QAccessible::ScrollBar)
        return;
    for (int i = 0; i < iface->childCount(); ++i)
        walk(iface->child(i), controls, faults);
}

// Every control a screen reader finds in the window as it is shown: faults for an
// unnamed control, a name used twice, and a display whose value is not its text.
QStringList accessibilityFaults(QWidget *window)
{
    QList<AccessibleControl> controls;
    QStringList faults;
    walk(QAccessible::queryAccessibleInterface(window), controls, faults);
    QHash<QString, QString> seen;
    for (const AccessibleControl &control : std::as_const(controls)) {
        if (control.name.trimmed().isEmpty())
            faults << control.where + QStringLiteral(" has no name");
        else if (seen.contains(control.name))
            faults << QStringLiteral("«%1» names both %2 and %3")
                          .arg(control.name, seen.value(control.name), control.where);
        else
            seen.insert(control.name, control.where);
    }
    if (controls.size() < 2)
        faults << QStringLiteral("only %1 controls found").arg(controls.size());
    return faults;
}

} // namespace

// The window as a screen reader and a keyboard-only user meet it.
class TestAccess : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        folder = std::make_unique<QTemporaryDir>();
        QVERIFY(folder->isValid());
        previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(folder->path()));
    }
    void cleanupTestCase() { QDir::setCurrent(previous); }

    void init()
    {
        QFile::remove("Renkalo.mdb");
        sqlite3 *db = nullptr;
        QCOMPARE(sqlite3_open("Renkalo.mdb", &db), SQLITE_OK);
        const QByteArray rows =
            "INSERT INTO fio (ID, fio) VALUES (1, 'Иванов Иван Иванович'), (2, 'Петров Пётр Петрович');\n"
            "INSERT INTO SUT (ID, IDN, SUT, SUTML) VALUES (10, 1, '2024-03-01 00:00:00', 1500),"
            " (11, 1, '2024-03-02 00:00:00', 1700);\n"
            "INSERT INTO VREMIA (ID, IDT, VREMIA, ML) VALUES (100, 10, '1899-12-30 08:00:00', 50),"
            " (101, 10, '1899-12-30 09:00:00', 60);\n";
        QCOMPARE(sqlite3_exec(db, (JournalSchema::createStatements() + rows).constData(), nullptr, nullptr,
                              nullptr),
                 SQLITE_OK);
        sqlite3_close(db);
        window = makeTestWindow();
        window->show();
        QApplication::setActiveWindow(window.get());
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
    }
    void cleanup()
    {
        window.reset();
        Regional::overrideDecimalSeparator(std::nullopt);
    }

    void everyControlNamedOnEveryPage_data()
    {
        QTest::addColumn<std::function<void(TForm1 *)>>("show");
        QTest::newRow("introduction") << std::function<void(TForm1 *)>([](TForm1 *) {});
        QTest::newRow("calculator, empty")
            << std::function<void(TForm1 *)>([](TForm1 *w) { w->LMDShapeLabelButton1Click(); });
        QTest::newRow("calculator, results") << std::function<void(TForm1 *)>([](TForm1 *w) {
            w->LMDShapeLabelButton1Click();
            calculate(w);
        });
        QTest::newRow("journal") << std::function<void(TForm1 *)>([](TForm1 *w) {
            w->LMDShapeLabelButton1Click();
            w->PageControl1->setCurrentIndex(1);
        });
        QTest::newRow("about") << std::function<void(TForm1 *)>([](TForm1 *w) {
            w->LMDShapeLabelButton1Click();
            w->PageControl1->setCurrentIndex(2);
        });
    }

    void everyControlNamedOnEveryPage()
    {
        QFETCH(std::function<void(TForm1 *)>, show);
        show(window.get());
        const QStringList faults = accessibilityFaults(window.get());
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    }

    // The names a screen reader gives where the caption is not the control's own.
    void namesFromCaptionsAndActions()
    {
        const auto name = [](QObject *object) {
            return QAccessible::queryAccessibleInterface(object)->text(QAccessible::Name);
        };
        CalculatorPage *page = window->calculator;
        QCOMPARE(name(page->LabeledEdit5), QString("Калий плазмы (ммоль/л)"));
        const auto labels =
            QAccessible::queryAccessibleInterface(page->ComboBox2)->relations(QAccessible::Label);
        QCOMPARE(labels.size(), 1);
        QCOMPARE(labels.first().first->text(QAccessible::Name), QString("Температура тела(С)"));
        // A list is named by its caption whatever it holds, and reads its text as
        // its value.
        page->ComboBox1->setEditText(QStringLiteral("35"));
        page->ComboBox2->setCurrentIndex(page->ComboBox2->findText(QStringLiteral("38,5")));
        for (auto [list, caption, value] : {std::tuple{page->ComboBox1, "Частота дыхания(мин)", "35"},
                                            std::tuple{page->ComboBox2, "Температура тела(С)", "38,5"}}) {
            QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(list);
            QCOMPARE(iface->text(QAccessible::Name), QString(caption));
            QCOMPARE(iface->text(QAccessible::Value), QString(value));
            QCOMPARE(iface->role(), QAccessible::ComboBox);
            QCOMPARE(iface->childCount(), 2);
            QCOMPARE(iface->child(1)->object(), list->lineEdit());
        }
        QCOMPARE(name(page->LMDLEDLabel1), QString("Общий объем(мл)"));
        QCOMPARE(name(page->LMDLEDLabel14), QString("Скорость введения 10% р-ра глюкозы, кап/мин"));
        QCOMPARE(name(window->cxButton21), QString("Открыть сайт программы"));
        JournalPage *journal = window->journalPage;
        QCOMPARE(name(journal->DBNavigator1->button(RecordNavigator::First)),
                 QString("Первая запись (больные)"));
        QCOMPARE(name(journal->DBNavigator2->button(RecordNavigator::Post)),
                 QString("Сохранить запись (сутки)"));
        QCOMPARE(name(journal->DBNavigator3->button(RecordNavigator::Refresh)), QString("Обновить (часы)"));
        QCOMPARE(name(journal->DBChart1), QString("Динамика суточного диуреза"));
        const auto time = [](int hour) { return QTime(hour, 0).toString(RegionalFormats::shortTime()); };
        QCOMPARE(QAccessible::queryAccessibleInterface(journal->DBChart2)->text(QAccessible::Description),
                 QString("Время с %1 по %2; последнее значение 60 мл (%2)").arg(time(8), time(9)));
        QCOMPARE(QAccessible::queryAccessibleInterface(journal->DBChart1)->text(QAccessible::Description),
                 QString("Даты с %1 по %2; последнее значение %3 мл (%2)")
                     .arg(QDate(2024, 3, 1).toString(RegionalFormats::shortDate()),
                          QDate(2024, 3, 2).toString(RegionalFormats::shortDate()),
                          QLocale::system().toString(1700)));
        QCOMPARE(DBChart::describe(ChartSeries()), QString("Нет данных"));
        QCOMPARE(QAccessible::queryAccessibleInterface(journal->LMDDBLEDLabel2)->text(QAccessible::Value),
                 QString("2"));
    }

    // A display reads as a read-only text whose value is what it shows, "17,5" as
    // shown, and an empty display reads empty. (That it announces a new text is
    // seen only with a platform's accessibility bridge, not offscreen.)
    void displaysReadTheirText()
    {
        window->LMDShapeLabelButton1Click();
        calculate(window.get());
        LedLabel *insulin = window->calculator->LMDLEDLabel15;
        insulin->setText(QStringLiteral("17,5"));
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(insulin);
        QCOMPARE(iface->text(QAccessible::Value), QString("17,5"));
        QCOMPARE(iface->textInterface()->text(0, 4), QString("17,5"));
        QCOMPARE(iface->role(), QAccessible::EditableText);
        QVERIFY(iface->state().readOnly);
        QCOMPARE(iface->textInterface()->offsetAtPoint(insulin->mapToGlobal(QPoint(25, 5))), 2);
        window->calculator->LMDShapeLabelButton6Click();
        QCOMPARE(iface->text(QAccessible::Value), QString());
        QCOMPARE(iface->textInterface()->characterCount(), 0);
    }

    // From the first screen to the journal's hour grid and back to «Выход» with the
    // keyboard alone.
    void keyboardPathToTheHourGridAndOut()
    {
        ScriptedDialogs dialogs;
        const auto key = [](Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
            QWidget *focus = QApplication::focusWidget();
            QVERIFY(focus);
            QTest::keyClick(focus, k, mods);
        };
        const auto focus = [] { return QApplication::focusWidget(); };
        ShapeButton *next = window->LMDShapeLabelButton1;
        QCOMPARE(focus(), next);
        // Given with the window, the focus shows no mark; Tab's does.
        QVERIFY(!next->showsFocusMark());
        key(Qt::Key_Tab);
        QCOMPARE(focus(), window->LMDShapeLabelButton2);
        QVERIFY(window->LMDShapeLabelButton2->showsFocusMark());
        key(Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(focus(), next);
        key(Qt::Key_Return);
        QVERIFY(window->Panel2->isVisible());
        QCOMPARE(focus(), window->LMDShapeLabelButton3);
        // The bottom bar from left to right, then the tabs and the calculator.
        key(Qt::Key_Tab);
        QCOMPARE(focus(), window->cxButton21);
        key(Qt::Key_Tab);
        QCOMPARE(focus(), window->LMDShapeLabelButton4);
        key(Qt::Key_Tab);
        QCOMPARE(focus(), window->PageControl1->tabBar());
        key(Qt::Key_Tab);
        QCOMPARE(focus(), window->calculator->LabeledEdit1);
        // Space on «Считать» after the last input.
        window->calculator->LabeledEdit7->setFocus(Qt::TabFocusReason);
        key(Qt::Key_Tab);
        QCOMPARE(focus(), window->calculator->LMDShapeLabelButton5);
        key(Qt::Key_Space);
        QCOMPARE(dialogs.asked().size(), 1); // the weight is missing
        dialogs.clear();

        key(Qt::Key_PageDown, Qt::ControlModifier);
        QCOMPARE(window->PageControl1->currentIndex(), 1);
        key(Qt::Key_Tab);
        JournalPage *journal = window->journalPage;
        QCOMPARE(focus(), journal->DBGrid1);
        // Tab stays in the patient grid; Ctrl+Tab goes on.
        key(Qt::Key_Tab);
        QCOMPARE(focus(), journal->DBGrid1);
        key(Qt::Key_Backtab, Qt::ShiftModifier);
        key(Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(focus(), journal->cxGrid1DBTableView1);
        key(Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(focus(), journal->cxGrid2DBTableView1);
        key(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(focus(), journal->cxGrid1DBTableView1);
        key(Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(focus(), journal->cxGrid2DBTableView1);
        // Ctrl+PgUp from inside a grid.
        key(Qt::Key_PageUp, Qt::ControlModifier);
        QCOMPARE(window->PageControl1->currentIndex(), 0);
        key(Qt::Key_PageDown, Qt::ControlModifier);
        QCOMPARE(window->PageControl1->currentIndex(), 1);
        QCOMPARE(focus(), window->PageControl1->tabBar());
        key(Qt::Key_Tab);
        key(Qt::Key_Tab, Qt::ControlModifier);
        key(Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(focus(), journal->cxGrid2DBTableView1);

        // Past the last grid to the bottom bar, and out.
        key(Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(focus(), window->LMDShapeLabelButton3);
        key(Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(focus(), journal->cxGrid2DBTableView1);
        key(Qt::Key_Tab, Qt::ControlModifier);
        key(Qt::Key_Tab);
        key(Qt::Key_Tab);
        QCOMPARE(focus(), window->LMDShapeLabelButton4);
        dialogs.answer(DialogButton::No);
        key(Qt::Key_Enter);
        QCOMPARE(dialogs.askedTexts(), QStringList{"Вы действительно хотите выйти из программы?"});
        QVERIFY(window->isVisible());
    }

    // The navigator's Post and Refresh from the hour grid, also from an open cell
    // editor; each only where its button is enabled.
    void navigatorKeysInTheGrids()
    {
        ScriptedDialogs dialogs;
        window->LMDShapeLabelButton1Click();
        window->PageControl1->setCurrentIndex(1);
        JournalPage *journal = window->journalPage;
        DataGrid *hours = journal->cxGrid2DBTableView1;
        TableDataSet *table = window->journal->ADOTable3;
        hours->setFocus(Qt::TabFocusReason);
        // Nothing pending: Ctrl+Enter asks nothing.
        QTest::keyClick(hours, Qt::Key_Return, Qt::ControlModifier);
        QVERIFY(dialogs.asked().isEmpty());

        hours->setCurrentIndex(hours->model()->index(0, 1));
        QTest::keyClick(hours, Qt::Key_F2);
        auto *editor = qobject_cast<QLineEdit *>(hours->cellEditor());
        QVERIFY(editor);
        editor->selectAll();
        QTest::keyClicks(editor, "75");
        dialogs.answer(DialogButton::Yes);
        QTest::keyClick(editor, Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(dialogs.askedTexts(), QStringList{"Хотите занести текущую запись в базу данных?"});
        QCOMPARE(table->state(), DataSetState::Browse);
        QCOMPARE(table->fieldByName("ML").toInt(), 75);

        // F5 reads the rows again: a row another program added appears.
        sqlite3 *db = nullptr;
        QCOMPARE(sqlite3_open("Renkalo.mdb", &db), SQLITE_OK);
        QCOMPARE(sqlite3_exec(
                     db,
                     "INSERT INTO VREMIA (ID, IDT, VREMIA, ML) VALUES (102, 10, '1899-12-30 10:00:00', 5)",
                     nullptr, nullptr, nullptr),
                 SQLITE_OK);
        sqlite3_close(db);
        QCOMPARE(table->recordCount(), 2);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
        QCOMPARE(table->recordCount(), 3);
        // The patients have no Refresh: F5 there does nothing.
        journal->DBGrid1->setFocus(Qt::TabFocusReason);
        dialogs.clear();
        QTest::keyClick(journal->DBGrid1, Qt::Key_F5);
        QVERIFY(dialogs.asked().isEmpty());
    }

    // Shift+F10 opens the patient grid's report menu, as the Menu key does.
    void shiftF10OpensTheContextMenu()
    {
        window->LMDShapeLabelButton1Click();
        window->PageControl1->setCurrentIndex(1);
        DataGrid *patients = window->journalPage->DBGrid1;
        patients->setFocus(Qt::TabFocusReason);
        auto *menu = window->findChild<QMenu *>("ReportMenu");
        QVERIFY(menu);
        QTest::keyClick(patients, Qt::Key_F10, Qt::ShiftModifier);
        QTRY_VERIFY(menu->isVisible());
        // Inside the grid's current cell.
        QVERIFY(patients->viewport()->rect().contains(patients->viewport()->mapFromGlobal(menu->pos())));
        menu->close();
    }

    // Escape closes the print preview, wherever its focus is.
    void escapeClosesThePrintPreview()
    {
        window->LMDShapeLabelButton1Click();
        window->PageControl1->setCurrentIndex(1);
        auto *actions = window->findChild<ReportActions *>("ReportActions");
        QVERIFY(actions);
        int escapes = 0;
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            QWidget *preview = QApplication::activeModalWidget();
            if (!preview)
                return;
            if (escapes == 3) {
                preview->close(); // Escape did not close it
                return;
            }
            ++escapes;
            QWidget *focus = QApplication::focusWidget();
            QTest::keyClick(focus && preview->isAncestorOf(focus) ? focus : preview, Qt::Key_Escape);
        });
        poll.start(200);
        actions->preview();
        poll.stop();
        QCOMPARE(escapes, 1);
    }

    // The mouse sees no change: a click neither takes the focus nor shows a mark.
    void aClickLeavesTheFocusAlone()
    {
        window->LMDShapeLabelButton1Click();
        QLineEdit *weight = window->calculator->LabeledEdit1;
        weight->setFocus(Qt::MouseFocusReason);
        ScriptedDialogs dialogs;
        QTest::mouseClick(window->calculator->LMDShapeLabelButton6, Qt::LeftButton, {}, QPoint(10, 10));
        QCOMPARE(QApplication::focusWidget(), weight);
        QVERIFY(!window->calculator->LMDShapeLabelButton6->showsFocusMark());
        // «Назад» clicked: the introduction page shows, its buttons unfocused.
        QTest::mouseClick(window->LMDShapeLabelButton3, Qt::LeftButton, {}, QPoint(10, 10));
        QVERIFY(window->Panel1->isVisible());
        QVERIFY(!window->LMDShapeLabelButton1->showsFocusMark());
        QVERIFY(!window->LMDShapeLabelButton2->showsFocusMark());
    }

private:
    static void calculate(TForm1 *w)
    {
        Regional::overrideDecimalSeparator(u',');
        CalculatorPage *page = w->calculator;
        page->LabeledEdit1->setText("70");
        page->LabeledEdit2->setText("500");
        page->LabeledEdit3->setText("200");
        page->ComboBox1->setEditText("35");
        page->ComboBox2->setEditText("38,5");
        page->LabeledEdit5->setText("3");
        ScriptedDialogs dialogs;
        page->LMDShapeLabelButton5Click();
        QVERIFY2(dialogs.asked().isEmpty(), qPrintable(dialogs.askedTexts().join('\n')));
        QVERIFY(!page->LMDLEDLabel1->text().isEmpty());
    }

    std::unique_ptr<QTemporaryDir> folder;
    QString previous;
    std::unique_ptr<TForm1> window;
};

QTEST_MAIN(TestAccess)
#include "tst_access.moc"
