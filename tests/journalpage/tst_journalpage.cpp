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

namespace {


// The view's column texts, top to bottom.
QStringList shown(const DataGrid *grid, int column)
{
    QStringList texts;
    for (int r = 0; r < grid->model()->rowCount(); ++r)
        texts << grid->model()->index(r, column).data().toString();
    return texts;
}

// A visible point of the cell: its centre, or nearer when the cell is wider
// than the grid.
QPoint cellCentre(DataGrid *grid, int row, int column)
{
    grid->scrollTo(grid->model()->index(row, column));
    const QRect cell = grid->visualRect(grid->model()->index(row, column)) & grid->viewport()->rect();
    return cell.center();
}

void click(DataGrid *grid, int row, int column = 0)
{
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cellCentre(grid, row, column));
}

// The editor's own key receiver: a line edit inside it where there is one.
QWidget *editorInput(DataGrid *grid)
{
    QWidget *editor = grid->cellEditor();
    if (auto *date = qobject_cast<DateEdit *>(editor))
        return date->lineEdit();
    return editor;
}

QString editorText(DataGrid *grid)
{
    QWidget *input = editorInput(grid);
    if (auto *line = qobject_cast<QLineEdit *>(input))
        return line->text();
    return {};
}

// Types text as keys carrying their characters, Cyrillic ones too.
void typeText(QWidget *widget, const QString &text)
{
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, c.isLetterOrNumber() && c.unicode() < 128 ? int(c.toUpper().unicode())
                                                                                   : int(Qt::Key_unknown),
                        Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, press.key(), Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

bool english()
{
    return QLocale::system().language() == QLocale::English;
}

} // namespace

class TestJournalPage : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The expected texts are those of a Russian and an American system.
        const QString name = QLocale::system().name();
        if (name != u"ru_RU" && name != u"en_US")
            QSKIP("runs under LANG=ru_RU.UTF-8 or LANG=en_US.UTF-8");
    }

    void showsTheFirstRowsOfEachList()
    {
        PageFixture f;
        QCOMPARE(shown(f.patientGrid(), 0), (QStringList{"Иванов Иван Иванович", "Петров Пётр Петрович"}));
        QCOMPARE(shown(f.dayGrid(), 1), (QStringList{"1500", "1700"}));
        QCOMPARE(shown(f.hourGrid(), 1), (QStringList{"50", "60", "70"}));
        for (DataGrid *grid : {f.patientGrid(), f.dayGrid(), f.hourGrid()}) {
            QCOMPARE(grid->currentIndex().row(), 0);
            QCOMPARE(grid->indicatorMark(0), DataGrid::Mark::Browse);
        }
        QCOMPARE(f.page->LMDDBLEDLabel2->text(), QStringLiteral("2"));
        QCOMPARE(f.page->LMDDBLEDLabel1->text(), QStringLiteral("180"));
        QCOMPARE(f.page->LMDDBSimpleLabel1->text(), english() ? QStringLiteral("3/1/2024") : QStringLiteral("01.03.2024"));
        // The column settings.
        const QFontMetrics fm(f.patientGrid()->font());
        QCOMPARE(f.patientGrid()->columnWidth(0), 60 * fm.horizontalAdvance(u'0') + 4);
        QVERIFY(f.patientGrid()->columnWidth(0) > f.patientGrid()->viewport()->width());
        QCOMPARE(f.patientGrid()->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Ф.И.О. больного"));
        QCOMPARE(f.dayGrid()->columnWidth(0), 48);
        QCOMPARE(f.dayGrid()->columnWidth(1), 79);
        QCOMPARE(f.hourGrid()->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Время"));
        QCOMPARE(f.dayGrid()->model()->index(0, 1).data(Qt::TextAlignmentRole).value<Qt::Alignment>() &
                     Qt::AlignHorizontal_Mask,
                 Qt::AlignRight);
        QCOMPARE(f.dayGrid()->verticalHeader()->width(), 12);
        QVERIFY(f.page->findChild<QObject *>("cxGrid2DBTableView1ML"));
    }

    // The indicator column draws a mark of its own for browsing, editing and
    // inserting, on the current row only.
    void indicatorMarks()
    {
        PageFixture f;
        QHeaderView *indicator = f.hourGrid()->verticalHeader();
        const auto section = [&](int row) {
            return indicator->grab(QRect(0, indicator->sectionViewportPosition(row), indicator->width(),
                                         indicator->sectionSize(row)))
                .toImage();
        };
        const auto hasBlack = [](const QImage &image) {
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (image.pixelColor(x, y) == Qt::black)
                        return true;
            return false;
        };
        const QImage browse = section(0);
        QVERIFY(hasBlack(browse));
        QVERIFY(!hasBlack(section(1)));
        f.hours()->edit();
        const QImage edit = section(0);
        f.hours()->cancel();
        f.hours()->insert();
        const QImage insert = section(0);
        QVERIFY(hasBlack(edit) && hasBlack(insert));
        QVERIFY(browse != edit && edit != insert && browse != insert);
    }

    // Each value as the grids and the day label show it, under a Russian and an
    // English system.
    void displayingValues_data()
    {
        QTest::addColumn<QByteArray>("rows");
        QTest::addColumn<QString>("russian");
        QTest::addColumn<QString>("american");
        const QByteArray day = "INSERT INTO fio VALUES (1, 'A');\nINSERT INTO SUT VALUES (10, 1, ";
        QTest::newRow("day at midnight") << day + "'2024-03-01 00:00:00', 5);\n"
                                          << "01.03.2024" << "3/1/2024";
        QTest::newRow("day with a time") << day + "'2024-03-01 14:30:05', 5);\n"
                                          << "01.03.2024 14:30:05" << "3/1/2024 2:30:05 PM";
        QTest::newRow("empty day") << day + "NULL, 5);\n" << "" << "";
    }
    void displayingValues()
    {
        QFETCH(QByteArray, rows);
        QFETCH(QString, russian);
        QFETCH(QString, american);
        PageFixture f(rows);
        const QString expected = english() ? american : russian;
        QCOMPARE(shown(f.dayGrid(), 0), QStringList{expected});
        QCOMPARE(f.page->LMDDBSimpleLabel1->text(), expected);
        QCOMPARE(shown(f.dayGrid(), 1), QStringList{"5"});
    }

    void displayingTimes()
    {
        PageFixture f("INSERT INTO fio VALUES (1, 'A');\nINSERT INTO SUT VALUES (10, 1, '2024-03-01', NULL);\n"
                      "INSERT INTO VREMIA VALUES (1, 10, '1899-12-30 00:00:00', 5), (2, 10, '1899-12-30 08:05:09', NULL),"
                      " (3, 10, NULL, 7), (4, 10, '2024-03-01 21:00:00', 1);\n");
        const QStringList expected = english() ? QStringList{"00:00:00", "8:05:09 AM", "", "9:00:00 PM"}
                                               : QStringList{"00:00:00", "08:05:09", "", "21:00:00"};
        QCOMPARE(shown(f.hourGrid(), 0), expected);
        QCOMPARE(shown(f.hourGrid(), 1), (QStringList{"5", "", "7", "1"}));
        QCOMPARE(shown(f.dayGrid(), 1), QStringList{""});
        QCOMPARE(f.page->LMDDBLEDLabel1->text(), QStringLiteral("13"));
    }

    // A move in a grid is a move of the data set, and the other way round; a
    // refused save question leaves both where they were.
    void gridAndDataSetMoveTogether()
    {
        PageFixture f;
        click(f.hourGrid(), 2, 1);
        QCOMPARE(f.hours()->currentRow(), 2);
        f.hours()->first();
        QCOMPARE(f.hourGrid()->currentIndex().row(), 0);

        f.hours()->edit();
        f.hours()->setFieldByName("ML", 55);
        f.dialogs.answer(DialogButton::No);
        click(f.hourGrid(), 1, 1);
        QCOMPARE(f.dialogs.askedTexts(), QStringList{saveText});
        QCOMPARE(f.hours()->currentRow(), 0);
        QCOMPARE(f.hourGrid()->currentIndex().row(), 0);
        QCOMPARE(f.hourGrid()->indicatorMark(0), DataGrid::Mark::Edit);
        f.dialogs.answer(DialogButton::Yes);
        QTest::keyClick(f.hourGrid(), Qt::Key_Down);
        QCOMPARE(f.hours()->currentRow(), 1);
        QCOMPARE(f.hourGrid()->currentIndex().row(), 1);
        QCOMPARE(f.other.scalar("SELECT ML FROM VREMIA WHERE ID = 100").toInt(), 55);
        QCOMPARE(f.page->LMDDBLEDLabel1->text(), QStringLiteral("185"));
    }

    // A click on a patient cell reads the days and hours again: the first day
    // becomes current even for the patient already current.
    void patientCellClick()
    {
        PageFixture f;
        f.days()->next();
        QCOMPARE(keys(f.hours()), QList<int>{103});
        f.other.exec("INSERT INTO SUT (ID, IDN, SUT, SUTML) VALUES (20, 1, '2024-03-03', 100)");
        click(f.patientGrid(), 0);
        QCOMPARE(keys(f.days()), (QList<int>{10, 11, 20}));
        QCOMPARE(f.days()->currentRow(), 0);
        QCOMPARE(f.dayGrid()->currentIndex().row(), 0);
        QCOMPARE(keys(f.hours()), (QList<int>{100, 101, 102}));

        // Not on the title row or the indicator column.
        f.days()->next();
        QTest::mouseClick(f.patientGrid()->horizontalHeader()->viewport(), Qt::LeftButton, {}, QPoint(20, 5));
        QTest::mouseClick(f.patientGrid()->verticalHeader()->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(f.days()->currentRow(), 1);
        // Another patient: that patient's days.
        click(f.patientGrid(), 1);
        QCOMPARE(keys(f.days()), QList<int>{12});
        QCOMPARE(f.page->LMDDBSimpleLabel1->text(), english() ? QStringLiteral("3/5/2024") : QStringLiteral("05.03.2024"));
        QVERIFY(f.page->LMDDBLEDLabel1->text().isEmpty()); // a day without hours: no sum
    }

    // The pointer coming onto the daily grid or one of its parts reads the hours
    // again; moving within a part does not.
    void pointerEnteringTheDailyGrid()
    {
        PageFixture f;
        f.sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.sheet));
        QSignalSpy reads(f.hours(), &TableDataSet::rowsChanged);
        f.hours()->last();
        // The pointer really goes there, and the widgets are told.
        const auto enter = [](QWidget *w) {
            QCursor::setPos(w->mapToGlobal(QPoint(2, 2)));
            QEnterEvent e(QPointF(2, 2), QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)));
            QApplication::sendEvent(w, &e);
        };
        const auto leave = [&](QWidget *w) {
            QCursor::setPos(f.page->DBGrid1->mapToGlobal(QPoint(5, 30)));
            QEvent e(QEvent::Leave);
            QApplication::sendEvent(w, &e);
        };
        enter(f.page->cxGrid1);
        enter(f.dayGrid());
        enter(f.dayGrid()->viewport());
        QCOMPARE(reads.size(), 2); // closed and opened once
        QCOMPARE(f.hours()->currentRow(), 0);
        enter(f.dayGrid()->horizontalHeader());
        QCOMPARE(reads.size(), 2);
        enter(f.dayGrid()->verticalScrollBar());
        QCOMPARE(reads.size(), 4);
        enter(f.dayGrid()->viewport());
        QCOMPARE(reads.size(), 6);
        leave(f.page->cxGrid1);
        enter(f.page->cxGrid1);
        QCOMPARE(reads.size(), 8);
        // An Enter while the pointer is elsewhere (Qt's own after a box closes)
        // is no entry; the pointer coming onto another control is a leave.
        leave(f.page->cxGrid1);
        QEnterEvent stray(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
        QApplication::sendEvent(f.dayGrid()->viewport(), &stray);
        QCOMPARE(reads.size(), 8);
        enter(f.dayGrid()->viewport());
        QCOMPARE(reads.size(), 10);
        enter(f.patientGrid()->viewport());
        enter(f.dayGrid()->viewport());
        QCOMPARE(reads.size(), 12);

        // A cell editor opening and closing under the resting pointer is no entry.
        const QPoint cell = cellCentre(f.dayGrid(), 0, 1);
        QCursor::setPos(f.dayGrid()->viewport()->mapToGlobal(cell));
        QTest::mouseMove(f.dayGrid()->viewport(), cell);
        QCOMPARE(reads.size(), 12);
        QTest::mouseClick(f.dayGrid()->viewport(), Qt::LeftButton, {}, cell);
        QVERIFY(f.dayGrid()->cellEditor());
        enter(f.dayGrid()->cellEditor());
        QTest::keyClick(editorInput(f.dayGrid()), Qt::Key_Escape);
        QVERIFY(!f.dayGrid()->cellEditor());
        enter(f.dayGrid()->viewport());
        QCOMPARE(reads.size(), 12);

        // A pending hourly row is dropped; a changed one is first offered for saving.
        f.hours()->insert();
        leave(f.page->cxGrid1);
        enter(f.page->cxGrid1);
        QCOMPARE(keys(f.hours()), (QList<int>{100, 101, 102}));
        QVERIFY(f.dialogs.asked().isEmpty());
        f.hours()->last();
        f.hours()->edit();
        f.hours()->setFieldByName("ML", 71);
        f.dialogs.answer(DialogButton::No);
        leave(f.page->cxGrid1);
        enter(f.page->cxGrid1);
        QCOMPARE(f.dialogs.askedTexts(), QStringList{saveText});
        QCOMPARE(f.hours()->currentRow(), 2); // refused: not read again
        QCOMPARE(f.hours()->state(), DataSetState::Edit);
        f.hours()->cancel();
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

    // The dates and times cut in their 48-pixel columns show whole as a tool tip;
    // a double click on the header's edge fits the column to them.
    void cutCellsAndFittingColumns_data()
    {
        QTest::addColumn<bool>("daily");
        QTest::newRow("dates") << true;
        QTest::newRow("times") << false;
    }
    void cutCellsAndFittingColumns()
    {
        QFETCH(bool, daily);
        PageFixture f;
        DataGrid *grid = daily ? f.dayGrid() : f.hourGrid();
        const QString whole = grid->model()->index(0, 0).data().toString();
        const auto tipOver = [&](int column) {
            QToolTip::hideText();
            if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); }))
                return QStringLiteral("(the last tip stays)");
            const QPoint at = grid->visualRect(grid->model()->index(0, column)).center();
            QHelpEvent help(QEvent::ToolTip, at, grid->viewport()->mapToGlobal(at));
            QApplication::sendEvent(grid->viewport(), &help);
            return QToolTip::isVisible() ? QToolTip::text() : QString();
        };
        QCOMPARE(grid->columnWidth(0), 48);
        // An American time wraps before its "AM" in the hours' growing rows.
        const bool cut = daily || !english();
        QCOMPARE(tipOver(0), cut ? whole : QString());
        QCOMPARE(tipOver(1), QString()); // a volume fits

        QHeaderView *header = grid->horizontalHeader();
        const QPoint edge(header->sectionViewportPosition(0) + header->sectionSize(0) - 1, header->height() / 2);
        QTest::mouseDClick(header->viewport(), Qt::LeftButton, {}, edge);
        QVERIFY2(grid->columnWidth(0) > 48, qPrintable(QString::number(grid->columnWidth(0))));
        QCOMPARE(header->sortIndicatorSection(), -1); // no sorting by the way
        QCOMPARE(tipOver(0), QString());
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

    // A value another program wrote that the journal cannot read shows empty on
    // a warning colour; the other rows work as usual.
    void unreadableValuesAreMarked()
    {
        PageFixture f("INSERT INTO fio VALUES (1, 'A');\nINSERT INTO SUT VALUES (10, 1, '2023-02-31', 5);\n"
                      "INSERT INTO VREMIA VALUES (1, 10, '1899-12-30 08:00:00', 'n/a'), (2, 10, '1899-12-30 09:00:00', 7);\n");
        QCOMPARE(f.dialogs.asked().size(), 2); // days and hours, each once
        QCOMPARE(shown(f.dayGrid(), 0), QStringList{""});
        QVERIFY(f.dayGrid()->model()->index(0, 0).data(Qt::BackgroundRole).isValid());
        QVERIFY(!f.dayGrid()->model()->index(0, 1).data(Qt::BackgroundRole).isValid());
        QCOMPARE(shown(f.hourGrid(), 1), (QStringList{"", "7"}));
        QVERIFY(f.hourGrid()->model()->index(0, 1).data(Qt::BackgroundRole).isValid());
        QVERIFY(f.page->LMDDBSimpleLabel1->text().isEmpty());
    }

        // Without a journal: empty grids and displays, every navigator button off but
    // Refresh, which tries the file again; one box for the one cause.
    void withoutAJournal()
    {
        ScriptedDialogs dialogs;
        QTemporaryDir dir;
        QWidget sheet;
        Journal journal(nullptr, dir.filePath(QStringLiteral("Renkalo.mdb")));
        JournalPage page(&sheet, &journal);
                journal.open();
        QCOMPARE(dialogs.asked().size(), 1);
        for (DataGrid *grid : {page.DBGrid1, page.cxGrid1DBTableView1, page.cxGrid2DBTableView1})
            QCOMPARE(grid->model()->rowCount(), 0);
        for (RecordNavigator *navigator : {page.DBNavigator1, page.DBNavigator2, page.DBNavigator3})
                        for (RecordNavigator::Button b : navigator->visibleButtons())
                QCOMPARE(navigator->isButtonEnabled(b), b == RecordNavigator::Refresh);
        QVERIFY(page.LMDDBLEDLabel1->text().isEmpty() && page.LMDDBLEDLabel2->text().isEmpty());
        QVERIFY(page.LMDDBSimpleLabel1->text().isEmpty());
        QTest::keyClick(page.DBGrid1, Qt::Key_Insert);
                QTest::keyClick(page.cxGrid1DBTableView1, Qt::Key_Delete);
        QCOMPARE(dialogs.asked().size(), 1);
    }

    // With no patients, the count shows 0 and of the patient navigator only
    // Insert and Edit work; Edit starts a new row.
    void noPatients()
    {
        PageFixture f("");
        QCOMPARE(f.page->LMDDBLEDLabel2->text(), QStringLiteral("0"));
        RecordNavigator *navigator = f.page->DBNavigator1;
        QList<RecordNavigator::Button> enabled;
        for (RecordNavigator::Button b : navigator->visibleButtons())
            if (navigator->isButtonEnabled(b))
                enabled << b;
        QCOMPARE(enabled, (QList<RecordNavigator::Button>{RecordNavigator::Insert, RecordNavigator::Edit}));
        QTest::mouseClick(navigator->button(RecordNavigator::Edit), Qt::LeftButton);
        QCOMPARE(f.patients()->state(), DataSetState::Insert);
        QCOMPARE(f.patientGrid()->model()->rowCount(), 1);
    }

    // The split bar: the grids keep their width, the charts take the rest; a pane
    // may vanish at either edge.
    void splitBar_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("patientWidth");
        QTest::newRow("start") << 169 << 162;
        QTest::newRow("left edge") << 0 << 0;
        QTest::newRow("right") << 400 << 393;
        QTest::newRow("right edge") << 673 << 666;
    }
    void splitBar()
    {
        QFETCH(int, position);
        QFETCH(int, patientWidth);
        PageFixture f;
        f.sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.sheet));
        f.page->LMD2PaneSplitCtrl1->setPosition(position);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const int right = std::max(0, 676 - position - 3 - 3);
        QCOMPARE(f.page->DBGrid1->width(), patientWidth);
        QCOMPARE(f.page->Panel8->width(), 167);
        QCOMPARE(f.page->DBChart1->width(), std::max(0, right - 2 - 4 - 167));
        QCOMPARE(f.page->DBChart2->width(), f.page->DBChart1->width());
        QCOMPARE(f.page->DBChart1->height(), 145);
    }

    // Started while another program held the file locked: one box naming the file;
    // once the lock is gone, coming to the journal tab opens the journal.
    void lockedAtStartOpensOnTheTab()
    {
        JournalFile file;
        OtherProgram other(file.path);
        QVERIFY(other.exec("BEGIN EXCLUSIVE"));
        ScriptedDialogs dialogs;
        Journal journal(nullptr, file.path);
        journal.ADOConnection1->setBusyTimeout(200);
        QWidget sheet;
        sheet.resize(678, 333);
        auto *page = new JournalPage(&sheet, &journal);
        journal.open();
        QCOMPARE(dialogs.askedTexts().size(), 1);
        QVERIFY(dialogs.askedTexts().first().contains(QFileInfo(file.path).absoluteFilePath()));
        QVERIFY(dialogs.askedTexts().first().contains(u"другая программа держит файл заблокированным"));
        QVERIFY(other.exec("COMMIT"));
        dialogs.clear();
        sheet.show();
        QTRY_VERIFY(journal.ADOTable1->active());
        QCOMPARE(page->DBGrid1->model()->rowCount(), 2);
        QVERIFY(journal.ADOQuery1->active());
        QCOMPARE(dialogs.askedTexts(), QStringList());
    }
};

QTEST_MAIN(TestJournalPage)
#include "tst_journalpage.moc"
