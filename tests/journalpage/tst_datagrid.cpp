#include "GridFixture.h"
#include "PageFixture.h"

#include "AggregateQuery.h"
#include "DBChart.h"
#include "DateEdit.h"
#include "DayLabel.h"
#include "ErrorReporting.h"
#include "JournalConnection.h"
#include "LedLabel.h"
#include "RecordNavigator.h"
#include "RegionalFormats.h"
#include "SplitControl.h"

#include <QAbstractButton>
#include <QCalendarWidget>
#include <QHeaderView>
#include <QToolButton>
#include <QLineEdit>
#include <QScrollBar>
#include <QTimeEdit>
#include <QToolTip>
#include <QtTest>

using namespace renkalo;
using namespace renkalo::test;

// The journal page's grids: their keys, cell editors and refusals, on the page.
class TestDataGrid : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The expected texts are those of a Russian and an American system.
        const QString name = QLocale::system().name();
        if (name != u"ru_RU" && name != u"en_US")
            QSKIP("runs under LANG=ru_RU.UTF-8 or LANG=en_US.UTF-8");
    }

    // The patient grid's keys.
    void patientGridKeys()
    {
        PageFixture f;
        DataGrid *grid = f.patientGrid();
        // Down on the last row appends a new row; Up on it, unchanged, drops it.
        QTest::keyClick(grid, Qt::Key_Down);
        QTest::keyClick(grid, Qt::Key_Down);
        QCOMPARE(f.patients()->state(), DataSetState::Insert);
        QCOMPARE(f.patients()->recordCount(), 3);
        QCOMPARE(grid->indicatorMark(2), DataGrid::Mark::Insert);
        QTest::keyClick(grid, Qt::Key_Down); // Down on it at the end does nothing
        QCOMPARE(f.patients()->recordCount(), 3);
        QTest::keyClick(grid, Qt::Key_Up);
        QCOMPARE(f.patients()->recordCount(), 2);
        QCOMPARE(f.patients()->currentRow(), 1);
        // Insert adds before the current row; Down on it, unchanged, drops it.
        QTest::keyClick(grid, Qt::Key_Insert);
        QCOMPARE(f.patients()->currentRow(), 1);
        QCOMPARE(f.patients()->recordCount(), 3);
        QTest::keyClick(grid, Qt::Key_Down);
        QCOMPARE(f.patients()->recordCount(), 2);
        QVERIFY(f.dialogs.asked().isEmpty());
        QTest::keyClick(grid, Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(f.patients()->currentRow(), 0);
        QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(f.patients()->currentRow(), 1);

        // Typing opens the editor with the character; it takes 50 at most.
        typeText(grid, QStringLiteral("A"));
        QVERIFY(grid->cellEditor());
        QCOMPARE(editorText(grid), QStringLiteral("A"));
        QCOMPARE(f.patients()->state(), DataSetState::Edit);
        typeText(editorInput(grid), QString(60, u'б'));
        QCOMPARE(editorText(grid).size(), 50);
        // Esc with typed text undoes the text only; Esc again abandons the row.
        QTest::keyClick(editorInput(grid), Qt::Key_Escape);
        QVERIFY(!grid->cellEditor());
        QCOMPARE(f.patients()->state(), DataSetState::Edit);
        QTest::keyClick(grid, Qt::Key_Escape);
        QCOMPARE(f.patients()->state(), DataSetState::Browse);

        // Enter writes the text into the row, which stays pending; Enter again opens.
        QTest::keyClick(grid, Qt::Key_F2);
        QVERIFY(grid->cellEditor());
        qobject_cast<QLineEdit *>(editorInput(grid))->selectAll();
        typeText(editorInput(grid), QStringLiteral("Сидоров"));
        QTest::keyClick(editorInput(grid), Qt::Key_Return);
        QVERIFY(!grid->cellEditor());
        QCOMPARE(f.patients()->fieldByName("fio").toString(), QStringLiteral("Сидоров"));
        QCOMPARE(f.patients()->state(), DataSetState::Edit);
        QTest::keyClick(grid, Qt::Key_Return);
        QVERIFY(grid->cellEditor());
        QTest::keyClick(editorInput(grid), Qt::Key_Escape);
        QTest::keyClick(grid, Qt::Key_Escape);
        QCOMPARE(f.patients()->fieldByName("fio").toString(), QStringLiteral("Петров Пётр Петрович"));
    }

    // The three ways to delete, each with its own confirmation before the
    // Russian question.
    void deleting_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<int>("kind"); // of the first box
        QTest::newRow("patient grid, Ctrl+Delete") << "patients" << int(DialogKind::MessageDialog);
        QTest::newRow("daily grid, Delete") << "days" << int(DialogKind::MessageBox);
        QTest::newRow("hourly grid, Ctrl+Delete in an editor") << "hours editor" << int(DialogKind::MessageBox);
        QTest::newRow("navigator") << "navigator" << int(DialogKind::MessageDialog);
    }
    void deleting()
    {
        QFETCH(QString, way);
        QFETCH(int, kind);
        PageFixture f;
        TableDataSet *table = way == u"patients" ? f.patients() : way == u"days" ? f.days() : f.hours();
        const int count = table->recordCount();
        const auto ask = [&] {
            if (way == u"patients")
                QTest::keyClick(f.patientGrid(), Qt::Key_Delete, Qt::ControlModifier);
            else if (way == u"days")
                QTest::keyClick(f.dayGrid(), Qt::Key_Delete);
            else if (way == u"navigator")
                QTest::mouseClick(f.page->DBNavigator3->button(RecordNavigator::Delete), Qt::LeftButton);
            else {
                click(f.hourGrid(), 0, 1);
                QVERIFY(f.hourGrid()->cellEditor());
                QTest::keyClick(editorInput(f.hourGrid()), Qt::Key_Delete, Qt::ControlModifier);
            }
        };
        f.dialogs.answer(DialogButton::Cancel);
        ask();
        QCOMPARE(f.dialogs.askedTexts(), QStringList{"Delete record?"});
        const DialogRequest &box = f.dialogs.asked().first();
        QCOMPARE(int(box.kind), kind);
        QCOMPARE(box.title, QStringLiteral("Confirm"));
        QCOMPARE(box.icon, DialogIcon::Question);
        QCOMPARE(box.buttons, (QList<DialogButton>{DialogButton::Ok, DialogButton::Cancel}));
        QCOMPARE(table->recordCount(), count);
        f.dialogs.clear();
        f.dialogs.answer({DialogButton::Ok, DialogButton::No});
        ask();
        QCOMPARE(f.dialogs.askedTexts(), (QStringList{"Delete record?", deleteText}));
        QCOMPARE(table->recordCount(), count);
        f.dialogs.clear();
        f.dialogs.answer({DialogButton::Ok, DialogButton::Yes});
        ask();
        QCOMPARE(table->recordCount(), count - 1);
        QCOMPARE(f.dialogs.unanswered(), 0);
    }

    // The table views: Delete inside an editor deletes characters; a new row
    // deleted asks nothing after the confirmation.
    void tableViewKeys()
    {
        PageFixture f;
        DataGrid *grid = f.hourGrid();
        click(grid, 0, 1);
        QVERIFY(grid->cellEditor());
        QTest::keyClick(editorInput(grid), Qt::Key_Home);
        QTest::keyClick(editorInput(grid), Qt::Key_Delete);
        QCOMPARE(editorText(grid), QStringLiteral("0"));
        QVERIFY(f.dialogs.asked().isEmpty());
        // Esc in an editor closes it without taking its change.
        QTest::keyClick(editorInput(grid), Qt::Key_Escape);
        QVERIFY(!grid->cellEditor());
        QCOMPARE(f.hours()->fieldByName("ML").toInt(), 50);
        QCOMPARE(f.hours()->state(), DataSetState::Edit);
        QTest::keyClick(grid, Qt::Key_Escape);
        QCOMPARE(f.hours()->state(), DataSetState::Browse);

        QTest::keyClick(grid, Qt::Key_Insert);
        QCOMPARE(f.hours()->state(), DataSetState::Insert);
        QCOMPARE(f.hours()->fieldByName("IDT").toInt(), 10);
        f.dialogs.answer(DialogButton::Ok);
        QTest::keyClick(grid, Qt::Key_Delete);
        QCOMPARE(f.dialogs.askedTexts(), QStringList{"Delete record?"});
        QCOMPARE(keys(f.hours()), (QList<int>{100, 101, 102}));

        // A new hour typed in and saved: the sum follows.
        QTest::keyClick(grid, Qt::Key_Insert);
        click(grid, 0, 1);
        QTest::keyClicks(editorInput(grid), QStringLiteral("40"));
        QTest::keyClick(editorInput(grid), Qt::Key_Return);
        click(grid, 0, 0);
        auto *time = qobject_cast<QTimeEdit *>(grid->cellEditor());
        QVERIFY(time);
        QCOMPARE(time->displayFormat(), QStringLiteral("HH:mm:ss"));
        QCOMPARE(time->maximumTime(), QTime(23, 59, 59));
        time->setTime(QTime(7, 30, 0));
        QTest::keyClick(time, Qt::Key_Return);
        f.dialogs.clear();
        f.dialogs.answer(DialogButton::Yes);
        QTest::mouseClick(f.page->DBNavigator3->button(RecordNavigator::Post), Qt::LeftButton);
        QCOMPARE(f.dialogs.askedTexts(), QStringList{saveText});
        QCOMPARE(f.page->LMDDBLEDLabel1->text(), QStringLiteral("220"));
        QCOMPARE(f.other.scalar("SELECT VREMIA FROM VREMIA WHERE ML = 40").toString(),
                 QStringLiteral("1899-12-30 07:30:00"));
    }

    // Typed text goes with the user to another cell of the row, and then to the
    // save question when the row is left.
    void typedTextIsNeverDropped()
    {
        PageFixture f;
        DataGrid *grid = f.hourGrid();
        click(grid, 0, 1);
        qobject_cast<QLineEdit *>(editorInput(grid))->selectAll();
        typeText(editorInput(grid), QStringLiteral("77"));
        click(grid, 0, 0);
        QCOMPARE(f.hours()->fieldByName("ML").toInt(), 77);
        QVERIFY(qobject_cast<QTimeEdit *>(grid->cellEditor()));
        f.dialogs.answer(DialogButton::Yes);
        click(grid, 1, 1);
        QCOMPARE(f.dialogs.askedTexts(), QStringList{saveText});
        QCOMPARE(f.other.scalar("SELECT ML FROM VREMIA WHERE ID = 100").toInt(), 77);
        QCOMPARE(f.hours()->currentRow(), 1);
    }

    // The date editor's own line edit takes the keys: Ctrl+Delete still asks to
    // delete the row, and a date typed there is written when the focus leaves.
    void dateEditorKeysAndFocus()
    {
        PageFixture f;
        f.sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.sheet));
        DataGrid *grid = f.dayGrid();
        click(grid, 0, 0);
        f.dialogs.answer(DialogButton::Cancel);
        QTest::keyClick(editorInput(grid), Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(f.dialogs.askedTexts(), QStringList{"Delete record?"});
        QCOMPARE(editorText(grid), english() ? QStringLiteral("3/1/2024") : QStringLiteral("01.03.2024"));
        qobject_cast<QLineEdit *>(editorInput(grid))->selectAll();
        typeText(editorInput(grid), english() ? QStringLiteral("3/7/2024") : QStringLiteral("07.03.2024"));
        f.patientGrid()->setFocus();
        QCOMPARE(RegionalFormats::dateOf(f.days()->fieldByName("SUT").toDouble()), QDate(2024, 3, 7));
        QVERIFY(!grid->cellEditor());
    }

    // A delete refused at the Russian question keeps what was typed.
    void refusedDeleteKeepsTypedText()
    {
        PageFixture f;
        DataGrid *grid = f.hourGrid();
        click(grid, 0, 1);
        qobject_cast<QLineEdit *>(editorInput(grid))->selectAll();
        typeText(editorInput(grid), QStringLiteral("77"));
        f.dialogs.answer({DialogButton::Ok, DialogButton::No});
        QTest::keyClick(editorInput(grid), Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(f.dialogs.askedTexts(), (QStringList{"Delete record?", deleteText}));
        QVERIFY(grid->cellEditor());
        QCOMPARE(editorText(grid), QStringLiteral("77"));
        QCOMPARE(keys(f.hours()), (QList<int>{100, 101, 102}));
    }

    // Tab moves between the patient grid's cells as Down does; Shift+Tab as Up.
    void tabInThePatientGrid()
    {
        PageFixture f;
        f.sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.sheet));
        DataGrid *grid = f.patientGrid();
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_Tab);
        QCOMPARE(f.patients()->currentRow(), 1);
        QTest::keyClick(grid, Qt::Key_Tab);
        QCOMPARE(f.patients()->state(), DataSetState::Insert);
        QTest::keyClick(grid, Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(f.patients()->recordCount(), 2);
        QVERIFY(grid->hasFocus());
    }

    // A press that drops an unchanged new row still clicks the patient it was on.
    void clickAfterANewRowIsDropped()
    {
        PageFixture f;
        QTest::keyClick(f.patientGrid(), Qt::Key_Insert);
        QCOMPARE(f.patients()->currentRow(), 0);
        f.other.exec("INSERT INTO SUT (ID, IDN, SUT, SUTML) VALUES (20, 2, '2024-03-06', 100)");
        click(f.patientGrid(), 2);
        QCOMPARE(f.patients()->currentKey().toInt(), 2);
        QCOMPARE(keys(f.days()), (QList<int>{12, 20})); // read again
        QCOMPARE(f.patientGrid()->currentIndex().row(), 1);
    }

    // A refused move leaves the highlight, like the data set, where it was.
    void refusedMoveKeepsTheHighlight()
    {
        PageFixture f;
        f.hours()->edit();
        f.hours()->setFieldByName("ML", 55);
        f.dialogs.answer(DialogButton::No);
        click(f.hourGrid(), 2, 1);
        const QModelIndexList selected = f.hourGrid()->selectionModel()->selectedIndexes();
        QCOMPARE(selected.size(), 1);
        QCOMPARE(selected.first().row(), 0);
        QVERIFY(!f.hourGrid()->cellEditor());
    }

    // Where no row may be added, Insert does nothing and says nothing.
    void insertWhereRowsCannotBeAdded()
    {
        PageFixture f("");
        QTest::keyClick(f.dayGrid(), Qt::Key_Insert);
        QTest::keyClick(f.hourGrid(), Qt::Key_Insert);
        QVERIFY(f.dialogs.asked().isEmpty());
        QCOMPARE(f.days()->state(), DataSetState::Browse);
    }

    // An empty time cell shows 00:00:00; midnight is taken once the user sets it.
    void midnightIntoAnEmptyTime()
    {
        PageFixture f("INSERT INTO fio VALUES (1, 'A');\nINSERT INTO SUT VALUES (10, 1, '2024-03-01', NULL);\n"
                      "INSERT INTO VREMIA VALUES (1, 10, NULL, 5);\n");
        DataGrid *grid = f.hourGrid();
        click(grid, 0, 0);
        auto *time = qobject_cast<QTimeEdit *>(grid->cellEditor());
        QVERIFY(time);
        QTest::keyClick(time, Qt::Key_Return);
        QCOMPARE(f.hours()->state(), DataSetState::Browse); // untouched: nothing written
        click(grid, 0, 0);
        time = qobject_cast<QTimeEdit *>(grid->cellEditor());
        time->setTime(QTime(0, 0, 1));
        time->setTime(QTime(0, 0, 0));
        QTest::keyClick(time, Qt::Key_Return);
        QCOMPARE(f.hours()->fieldByName("VREMIA"), QVariant(0.0));
        QCOMPARE(shown(grid, 0), QStringList{"00:00:00"});
    }

    // A time typed into the time cell as people write it, over 09:15:45: with
    // colons it is the time typed (what a colon leaves out is zero); digits alone
    // fill hours, minutes, seconds in turn and leave the rest as it was.
    void timeTypedAsPeopleWriteIt_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::newRow("08:30") << "08:30" << "08:30:00";
        QTest::newRow("23:30") << "23:30" << "23:30:00";
        QTest::newRow("8:30") << "8:30" << "08:30:00";
        QTest::newRow("08:30:15") << "08:30:15" << "08:30:15";
        QTest::newRow("8:5:7") << "8:5:7" << "08:05:07";
        QTest::newRow("2:05") << "2:05" << "02:05:00";
        QTest::newRow("0830") << "0830" << "08:30:45";
        QTest::newRow("083015") << "083015" << "08:30:15";
        QTest::newRow("a lone 7, then Enter") << "7" << "07:15:45";
    }
    void timeTypedAsPeopleWriteIt()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        PageFixture f("INSERT INTO fio VALUES (1, 'A');\nINSERT INTO SUT VALUES (10, 1, '2024-03-01', NULL);\n"
                      "INSERT INTO VREMIA VALUES (1, 10, '1899-12-30 09:15:45', 5);\n");
        DataGrid *grid = f.hourGrid();
        click(grid, 0, 0);
        QWidget *editor = grid->cellEditor();
        QVERIFY(qobject_cast<QTimeEdit *>(editor));
        // As a keyboard types them: the colon with Shift, pressed on its own first.
        for (const QChar c : typed) {
            if (c == u':') {
                QTest::keyPress(editor, Qt::Key_Shift);
                QTest::keyClick(editor, ':', Qt::ShiftModifier);
                QTest::keyRelease(editor, Qt::Key_Shift);
            } else {
                QTest::keyClick(editor, c.toLatin1());
            }
        }
        QTest::keyClick(editor, Qt::Key_Return);
        QVERIFY(!grid->cellEditor());
        f.dialogs.answer(DialogButton::Yes);
        QTest::mouseClick(f.page->DBNavigator3->button(RecordNavigator::Post), Qt::LeftButton);
        QCOMPARE(f.dialogs.askedTexts(), QStringList{saveText});
        QCOMPARE(f.other.scalar("SELECT VREMIA FROM VREMIA WHERE ID = 1").toString(), "1899-12-30 " + stored);
    }

    // Page Down to the last patient leaves the data set at its end, as Ctrl+End
    // does, and Page Up to the first at its beginning: a page that the end of the
    // rows cuts short. A whole page that stops short of the end does not.
    void pageKeysKeepTheEndFlags()
    {
        PageFixture f;
        RecordNavigator *navigator = f.page->DBNavigator1;
        QTest::keyClick(f.patientGrid(), Qt::Key_PageDown);
        QCOMPARE(f.patients()->currentRow(), 1);
        QVERIFY(f.patients()->eof());
        QVERIFY(!navigator->isButtonEnabled(RecordNavigator::Next));
        QVERIFY(!navigator->isButtonEnabled(RecordNavigator::Last));
        QVERIFY(navigator->isButtonEnabled(RecordNavigator::Prior));
        QTest::keyClick(f.patientGrid(), Qt::Key_PageDown);
        QVERIFY(f.patients()->eof());
        QTest::keyClick(f.patientGrid(), Qt::Key_PageUp);
        QCOMPARE(f.patients()->currentRow(), 0);
        QVERIFY(f.patients()->bof());
        QVERIFY(!navigator->isButtonEnabled(RecordNavigator::First));
        QVERIFY(!navigator->isButtonEnabled(RecordNavigator::Prior));
        QVERIFY(navigator->isButtonEnabled(RecordNavigator::Next));

        // Forty days: the first page stops within them, the second reaches the last.
        QByteArray rows = "INSERT INTO fio (ID, fio) VALUES (1, 'A');\n";
        for (int d = 0; d < 40; ++d)
            rows += "INSERT INTO SUT (ID, IDN, SUT, SUTML) VALUES (" + QByteArray::number(10 + d) + ", 1, '2024-03-" +
                    QByteArray::number(1 + d % 28).rightJustified(2, '0') + " 00:00:00', " +
                    QByteArray::number(d) + ");\n";
        PageFixture many(rows);
        TableDataSet *days = many.days();
        QTest::keyClick(many.dayGrid(), Qt::Key_PageDown);
        QVERIFY(days->currentRow() > 0 && days->currentRow() < 39);
        QVERIFY(!days->eof());
        QVERIFY(many.page->DBNavigator2->isButtonEnabled(RecordNavigator::Next));
        while (days->currentRow() < 39)
            QTest::keyClick(many.dayGrid(), Qt::Key_PageDown);
        QVERIFY(days->eof());
        QVERIFY(!many.page->DBNavigator2->isButtonEnabled(RecordNavigator::Next));
    }

    // Tab and Shift+Tab in a cell editor write its text as Enter does and open the
    // next or previous cell; past the row's last cell the next row's first, which
    // settles the row.
    void tabInAnEditor_data()
    {
        QTest::addColumn<bool>("daily");
        QTest::addColumn<int>("column");
        QTest::addColumn<bool>("back");
        QTest::addColumn<int>("toRow");
        QTest::addColumn<int>("toColumn");
        QTest::newRow("date, Tab") << true << 0 << false << 0 << 1;
        QTest::newRow("date, Shift+Tab at the first cell") << true << 0 << true << 0 << 0;
        QTest::newRow("daily volume, Tab: the next day") << true << 1 << false << 1 << 0;
        QTest::newRow("daily volume, Shift+Tab") << true << 1 << true << 0 << 0;
        QTest::newRow("time, Tab") << false << 0 << false << 0 << 1;
        QTest::newRow("hourly volume, Tab: the next hour") << false << 1 << false << 1 << 0;
        QTest::newRow("hourly volume, Shift+Tab") << false << 1 << true << 0 << 0;
    }
    void tabInAnEditor()
    {
        QFETCH(bool, daily);
        QFETCH(int, column);
        QFETCH(bool, back);
        QFETCH(int, toRow);
        QFETCH(int, toColumn);
        PageFixture f;
        DataGrid *grid = daily ? f.dayGrid() : f.hourGrid();
        TableDataSet *table = daily ? f.days() : f.hours();
        const int field = grid->dataModel()->fieldOf(column);
        click(grid, 0, column);
        QVERIFY(grid->cellEditor());
        QVariant typed;
        if (auto *time = qobject_cast<QTimeEdit *>(grid->cellEditor())) {
            time->setTime(QTime(7, 30));
            typed = 7.5 / 24;
        } else if (column == 0) {
            qobject_cast<QLineEdit *>(editorInput(grid))->selectAll();
            typeText(editorInput(grid), english() ? QStringLiteral("3/7/2024") : QStringLiteral("07.03.2024"));
            typed = RegionalFormats::dayNumber(QDate(2024, 3, 7), QTime(0, 0));
        } else {
            qobject_cast<QLineEdit *>(editorInput(grid))->selectAll();
            typeText(editorInput(grid), QStringLiteral("77"));
            typed = 77;
        }
        const bool otherRow = toRow != 0;
        if (otherRow)
            f.dialogs.answer(DialogButton::Yes);
        if (back)
            QTest::keyClick(editorInput(grid), Qt::Key_Backtab, Qt::ShiftModifier);
        else
            QTest::keyClick(editorInput(grid), Qt::Key_Tab);

        QCOMPARE(f.dialogs.askedTexts(), otherRow ? QStringList{saveText} : QStringList{});
        QCOMPARE(table->value(0, field).toDouble(), typed.toDouble());
        QCOMPARE(table->currentRow(), toRow);
        QCOMPARE(grid->currentIndex(), grid->model()->index(toRow, toColumn));
        QCOMPARE(table->state(), otherRow ? DataSetState::Browse : DataSetState::Edit);
        // The cell arrived at is open, unless there was none to go to.
        const bool moved = otherRow || toColumn != column;
        QCOMPARE(grid->cellEditor() != nullptr, moved);
        if (otherRow)
            QCOMPARE(f.other.scalar("SELECT count(*) FROM " + QByteArray(daily ? "SUT" : "VREMIA") + " WHERE ID = " +
                                    QByteArray::number(daily ? 10 : 100))
                         .toInt(),
                     1);
        if (moved)
            QCOMPARE(grid->cellEditor()->geometry(), grid->visualRect(grid->currentIndex()));
    }

    // A press on a row's indicator makes that row current, settling the pending
    // row first; it is no patient cell click.
    void indicatorClickMakesTheRowCurrent_data()
    {
        QTest::addColumn<bool>("patients");
        QTest::newRow("patient grid") << true;
        QTest::newRow("daily grid") << false;
    }
    void indicatorClickMakesTheRowCurrent()
    {
        QFETCH(bool, patients);
        PageFixture f;
        DataGrid *grid = patients ? f.patientGrid() : f.dayGrid();
        TableDataSet *table = patients ? f.patients() : f.days();
        QHeaderView *indicator = grid->verticalHeader();
        const QPoint second(indicator->width() / 2, indicator->sectionViewportPosition(1) + 3);
        table->edit();
        table->setValue(patients ? 1 : 3, patients ? QVariant("Б") : QVariant(1234));
        f.dialogs.answer(DialogButton::No);
        QTest::mouseClick(indicator->viewport(), Qt::LeftButton, {}, second);
        QCOMPARE(f.dialogs.askedTexts(), QStringList{saveText});
        QCOMPARE(table->currentRow(), 0);
        QCOMPARE(grid->currentIndex().row(), 0);

        f.dialogs.clear();
        f.dialogs.answer(DialogButton::Yes);
        QTest::mouseClick(indicator->viewport(), Qt::LeftButton, {}, second);
        QCOMPARE(f.dialogs.askedTexts(), QStringList{saveText});
        QCOMPARE(table->currentRow(), 1);
        QCOMPARE(grid->currentIndex().row(), 1);
        QCOMPARE(grid->indicatorMark(1), DataGrid::Mark::Browse);
        QVERIFY(grid->hasFocus());
        QVERIFY(!grid->cellEditor());
        if (patients)
            QCOMPARE(keys(f.days()), QList<int>{12});
        else
            QCOMPARE(keys(f.hours()), QList<int>{103});
    }

    // In a sorted view a new row stands above the row that had the focus.
    void newRowInASortedView()
    {
        PageFixture f;
        DataGrid *grid = f.hourGrid();
        grid->horizontalHeader()->setSortIndicator(1, Qt::DescendingOrder);
        QCOMPARE(shown(grid, 1), (QStringList{"70", "60", "50"}));
        click(grid, 1, 1);
        QTest::keyClick(editorInput(grid), Qt::Key_Escape);
        QTest::keyClick(grid, Qt::Key_Insert);
        QCOMPARE(shown(grid, 1), (QStringList{"70", "", "60", "50"}));
        QCOMPARE(grid->currentIndex().row(), 1);
    }

    // What the cells refuse keeps the editor and the typed text.
    void refusedInput_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::newRow("a day that is no date") << 0 << "31.02.x" << "Invalid Date.";
        QTest::newRow("a volume with a fraction") << 1 << "12,5" << DataGrid::volumeRefusal("12,5");
        QTest::newRow("a volume in words") << 1 << "много" << DataGrid::volumeRefusal("много");
        // A whole number too large is told so, with the column's range.
        const auto tooLarge = [](const char *typed) {
            return QStringLiteral("Число %1 слишком велико для столбца SUTML: допустимы целые числа от -2147483648 "
                                  "до 2147483647.")
                .arg(QLatin1String(typed));
        };
        QTest::newRow("a volume beyond 32 bits") << 1 << "3000000000" << tooLarge("3000000000");
        QTest::newRow("a volume beyond 64 bits") << 1 << "99999999999999999999" << tooLarge("99999999999999999999");
        QTest::newRow("a volume below 32 bits") << 1 << "-3000000000"
                                                << "Число -3000000000 слишком мало для столбца SUTML: допустимы "
                                                   "целые числа от -2147483648 до 2147483647.";
    }
    void refusedInput()
    {
        QFETCH(int, column);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        PageFixture f;
        DataGrid *grid = f.dayGrid();
        click(grid, 0, column);
        auto *line = qobject_cast<QLineEdit *>(editorInput(grid));
        QVERIFY(line);
        line->selectAll();
        typeText(line, typed);
        QTest::keyClick(line, Qt::Key_Return);
        QCOMPARE(f.dialogs.askedTexts(), QStringList{message});
        QCOMPARE(f.dialogs.asked().first().kind, DialogKind::MessageBox);
        QVERIFY(grid->cellEditor());
        QCOMPARE(editorText(grid), typed);
        // A save asks the grid for its edits: the same refusal, the row stays pending.
        f.dialogs.clear();
        QTest::mouseClick(f.page->DBNavigator2->button(RecordNavigator::Post), Qt::LeftButton);
        QCOMPARE(f.dialogs.askedTexts(), QStringList{message});
        QCOMPARE(f.days()->state(), DataSetState::Edit);
        QCOMPARE(editorText(grid), typed);
        // Esc abandons the typing.
        QTest::keyClick(editorInput(grid), Qt::Key_Escape);
        QVERIFY(!grid->cellEditor());
        QCOMPARE(f.days()->fieldByName("SUTML").toInt(), 1500);
    }

    void dateEditorCalendar()
    {
        PageFixture f;
        DataGrid *grid = f.dayGrid();
        click(grid, 1, 0);
        auto *date = qobject_cast<DateEdit *>(grid->cellEditor());
        QVERIFY(date);
        QCOMPARE(date->text(), english() ? QStringLiteral("3/2/2024") : QStringLiteral("02.03.2024"));
        QCOMPARE(date->todayButton()->text(), QStringLiteral("Today"));
        QCOMPARE(date->clearButton()->text(), QStringLiteral("Clear"));
        date->showPopup();
        QCOMPARE(date->calendar()->selectedDate(), QDate(2024, 3, 2));
        QTest::mouseClick(date->todayButton(), Qt::LeftButton);
        QTest::keyClick(date->lineEdit(), Qt::Key_Return);
        QCOMPARE(RegionalFormats::dateOf(f.days()->fieldByName("SUT").toDouble()), QDate::currentDate());
        click(grid, 1, 0);
        date = qobject_cast<DateEdit *>(grid->cellEditor());
        date->showPopup();
        QTest::mouseClick(date->clearButton(), Qt::LeftButton);
        QTest::keyClick(date->lineEdit(), Qt::Key_Return);
        QVERIFY(!f.days()->fieldByName("SUT").isValid());
    }

    // Sorting a table view by a header click orders the view only.
    void headerClickSortsTheView()
    {
        PageFixture f;
        DataGrid *grid = f.hourGrid();
        f.hours()->last();
        f.sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.sheet));
        const QPoint volumeHeader(grid->horizontalHeader()->sectionViewportPosition(1) + 10, 5);
        QTest::mouseClick(grid->horizontalHeader()->viewport(), Qt::LeftButton, {}, volumeHeader);
        QCOMPARE(shown(grid, 1), (QStringList{"50", "60", "70"}));
        // A second click, not a double click, turns the order round.
        QTest::mouseClick(grid->horizontalHeader()->viewport(), Qt::LeftButton, {}, volumeHeader,
                          QApplication::doubleClickInterval() + 50);
        QCOMPARE(shown(grid, 1), (QStringList{"70", "60", "50"}));
        QCOMPARE(keys(f.hours()), (QList<int>{100, 101, 102}));
        QCOMPARE(grid->currentIndex().row(), 0); // still the data set's last row
        QTest::keyClick(grid, Qt::Key_Down);
        QCOMPARE(f.hours()->currentKey().toInt(), 101);
    }
};

QTEST_MAIN(TestDataGrid)
#include "tst_datagrid.moc"
