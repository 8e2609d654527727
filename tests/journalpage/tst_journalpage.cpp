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
