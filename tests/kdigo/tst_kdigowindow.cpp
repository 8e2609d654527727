// The window of the urine output per kilogram, from the report commands.

#include "KdigoChart.h"
#include "KdigoWindow.h"
#include "OpenedJournal.h"
#include "RegionalFormats.h"
#include "ReportActions.h"

#include <QAction>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTest>

using namespace renkalo;
using namespace renkalo::test;

namespace {

// Ivanov, 80 kg, 13 hourly entries of 32 ml (0.4 ml/kg/h) from 01:00: stage 2 at
// the end; Petrov without a weight.
QByteArray rows(bool weight)
{
    // Builds the test rows, with VES in the insert only when `weight` is true, to match a schema
    // with or without the column.
    QByteArray sql = weight
                         ? "INSERT INTO fio (ID, fio, VES) VALUES (1, 'Иванов', 80), (2, 'Петров', NULL);\n"
                         : "INSERT INTO fio (ID, fio) VALUES (1, 'Иванов'), (2, 'Петров');\n";
    sql += "INSERT INTO SUT (ID, IDN, SUT, SUTML) VALUES (10, 1, '2024-03-01 00:00:00', NULL);\n";
    // Entries at 01:00 to 13:00, hours padded to two digits. With the first entry counting from
    // 00:00, 13:00 closes 12 hours at 32 / 80 = 0.4 < 0.5, hence stage 2.
    for (int h = 1; h <= 13; ++h)
        sql += "INSERT INTO VREMIA (IDT, VREMIA, ML) VALUES (10, '1899-12-30 " +
               QByteArray::number(h).rightJustified(2, '0') + ":00:00', 32);\n";
    return sql;
}

const QByteArray withWeight = JournalSchema::createStatements() + JournalSchema::weightColumnStatement();

} // namespace

class TestKdigoWindow : public QObject {
    Q_OBJECT
private slots:
    void init() { RENKALO_REQUIRE_TEST_SERVER(); }

    // Triggers the report action and finds the window as a child of the page by its object name.
    void opensForTheCurrentPatient()
    {
        OpenedJournal j(rows(true), withWeight);
        QWidget page;
        auto *grid = new QWidget(&page);
        ReportActions actions(&page, &j.journal, grid, new QWidget(&page), new QWidget(&page));
        QCOMPARE(actions.kdigoAction->text(), QStringLiteral("Диурез на кг массы тела (KDIGO)"));
        actions.kdigoAction->trigger();
        auto *window = page.findChild<KdigoWindow *>(QStringLiteral("KdigoWindow"));
        QVERIFY(window);
        QCOMPARE(window->windowTitle(), QStringLiteral("Диурез на кг массы тела (KDIGO)"));
        QCOMPARE(window->PatientLabel->text(), QStringLiteral("Иванов"));
        QCOMPARE(window->WeightEdit->value(), 80.0);
        QCOMPARE(window->KdigoTable->rowCount(), 13);
        // Column 8 holds the stage and column 1 the time, in the same order as the tool's CSV.
        QCOMPARE(window->KdigoTable->item(12, 8)->text(), QStringLiteral("2"));
        QCOMPARE(window->KdigoTable->item(12, 1)->text(), QStringLiteral("13:00:00"));
        // The stage names the entry it belongs to.
        QCOMPARE(window->StageLabel->text(),
                 QStringLiteral("Стадия 2\n%1 13:00")
                     .arg(QDate(2024, 3, 1).toString(RegionalFormats::shortDate())));
        QCOMPARE(window->CriterionLabel->text(),
                 KdigoStaging::criterionText(KdigoStaging::Criterion::Below05For12));
        QCOMPARE(window->DayStagesTable->rowCount(), 1);
        QCOMPARE(window->DayStagesTable->item(0, 1)->text(), QStringLiteral("2"));
        // The chart gets one series per entry: 13.
        QCOMPARE(window->Chart->series().count(), 13);
        QVERIFY(window->findChild<QLabel *>(QStringLiteral("CautionLabel"))->text().contains(u"креатинин"));
        // With a weight and every entry placed, the note stays hidden.
        QVERIFY(window->NoteLabel->isHidden());
        window->grab(); // paints the chart
    }

    void weightSavedWithTheQuestion()
    {
        OpenedJournal j(rows(true), withWeight);
        // Patient 2 has no stored weight, so there are no rates and the stage reads as a dash.
        KdigoWindow window(j.journal.ADOConnection1, 2, nullptr);
        QVERIFY(!window.staging().weight);
        QVERIFY(window.NoteLabel->text().contains(u"Укажите вес"));
        QCOMPARE(window.StageLabel->text(), QStringLiteral("Стадия —"));
        // Saving is enabled only after a weight is typed.
        QVERIFY(!window.SaveWeightButton->isEnabled());
        window.WeightEdit->setValue(64.3);
        QVERIFY(window.SaveWeightButton->isEnabled());
        // Answering No leaves VES NULL. The second click, answered Yes, stores 64.3.
        j.dialogs.answer(DialogButton::No);
        QTest::mouseClick(window.SaveWeightButton, Qt::LeftButton);
        QCOMPARE(j.dialogs.askedTexts().last(), saveText);
        QVERIFY(!j.other.scalar("SELECT VES FROM fio WHERE ID = 2").isValid());
        j.dialogs.answer(DialogButton::Yes);
        QTest::mouseClick(window.SaveWeightButton, Qt::LeftButton);
        QCOMPARE(j.other.scalar("SELECT VES FROM fio WHERE ID = 2").toDouble(), 64.3);
    }

    void weightForTheRunOnly()
    {
        // Without the column the weight is typed for the window only, and it says how to keep it.
        if (testingOnServer())
            QSKIP("a server's new journal has the weight column");
        // The journal is made without the weight column.
        OpenedJournal j(rows(false));
        KdigoWindow window(j.journal.ADOConnection1, 1, nullptr);
        QVERIFY(window.NoteLabel->text().contains(u"renkalo-db upgrade"));
        // Column 4, ml/kg/h, stays empty until a weight is given.
        QVERIFY(window.KdigoTable->item(12, 4)->text().isEmpty());
        window.WeightEdit->setValue(80);
        // With no column to write to, the button stays disabled, yet the typed weight still
        // restages the table.
        QVERIFY(!window.SaveWeightButton->isEnabled());
        QCOMPARE(window.KdigoTable->item(12, 8)->text(), QStringLiteral("2"));
        QVERIFY(!window.NoteLabel->text().contains(u"Укажите вес"));
    }

    // Entries that cannot be placed in time are counted in agreeing Russian.
    void unplacedEntriesCounted_data()
    {
        // 1, 2 and 5 pick the three Russian plural forms of «запись».
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("text");
        QTest::newRow("1") << 1 << "1 запись нельзя расположить";
        QTest::newRow("2") << 2 << "2 записи нельзя расположить";
        QTest::newRow("5") << 5 << "5 записей нельзя расположить";
    }
    void unplacedEntriesCounted()
    {
        QFETCH(int, count);
        QFETCH(QString, text);
        QByteArray sql = rows(true);
        // Entries with a NULL time cannot be placed, so each one adds to `unplaced`.
        for (int i = 0; i < count; ++i)
            sql += "INSERT INTO VREMIA (IDT, VREMIA, ML) VALUES (10, NULL, 5);\n";
        OpenedJournal j(sql, withWeight);
        KdigoWindow window(j.journal.ADOConnection1, 1, nullptr);
        QCOMPARE(window.staging().unplaced, count);
        QVERIFY2(window.NoteLabel->text().contains(text), qPrintable(window.NoteLabel->text()));
    }

    // Escape closes the window wherever the focus is in it.
    void escapeCloses()
    {
        // Escape is sent first from the spin box and then from the table, reshowing the window in
        // between.
        OpenedJournal j(rows(true), withWeight);
        KdigoWindow window(j.journal.ADOConnection1, 1, nullptr);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.WeightEdit->setFocus();
        QTest::keyClick(window.WeightEdit, Qt::Key_Escape);
        QVERIFY(!window.isVisible());
        window.show();
        QTest::keyClick(window.KdigoTable, Qt::Key_Escape);
        QVERIFY(!window.isVisible());
    }

    // The window fits the screen's free area: this test's screen (800 x 600) is
    // smaller than the window's usual 900 x 700, as a screen at a scale of 2 is.
    void fitsTheScreen()
    {
        OpenedJournal j(rows(true), withWeight);
        QWidget parent;
        // The window has a parent but is still shown and placed as a window of its own.
        auto *window = new KdigoWindow(j.journal.ADOConnection1, 1, &parent);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        const QRect free = window->screen()->availableGeometry();
        // On failure the message prints the frame's position and size against the free area.
        QVERIFY2(free.contains(window->frameGeometry()), qPrintable(QStringLiteral("%1,%2 %3x%4 in %5x%6")
                                                                        .arg(window->frameGeometry().x())
                                                                        .arg(window->frameGeometry().y())
                                                                        .arg(window->frameGeometry().width())
                                                                        .arg(window->frameGeometry().height())
                                                                        .arg(free.width())
                                                                        .arg(free.height())));
    }

    // The threshold lines are named in a legend, the value axis carries its unit.
    void chartLegendAndUnit()
    {
        // The thresholds are read under a Russian default locale, then the default goes back to C
        // so that later tests are not affected.
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        const auto lines = KdigoChart::thresholds();
        QLocale::setDefault(QLocale::c());
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0].value, 0.5);
        // The legend uses the decimal comma.
        QVERIFY(lines[0].legend.startsWith(u"менее 0,5 мл/кг/ч"));
        QCOMPARE(lines[1].value, 0.3);
        QVERIFY(lines[1].legend.startsWith(u"менее 0,3 мл/кг/ч"));
        QCOMPARE(KdigoChart::unit(), QStringLiteral("мл/кг/ч"));

        // Both legend samples are drawn: the threshold colours appear in the
        // legend's corner, above the lines themselves.
        KdigoChart chart;
        // Both points, 0.1 and 0.2, lie below both threshold lines.
        chart.resize(600, 220);
        ChartSeries series;
        series.append(45352.0, 0.1, false);
        series.append(45352.5, 0.2, false);
        chart.setPoints(series);
        const QImage image = chart.grab().toImage().convertToFormat(QImage::Format_RGB32);
        // The top 80 pixel rows are searched for a pixel of exactly each threshold's colour, and
        // `found` ends both loops early.
        const QRect corner(0, 0, 600, 80);
        for (const auto &line : lines) {
            bool found = false;
            for (int y = corner.top(); y <= corner.bottom() && !found; ++y)
                for (int x = corner.left(); x <= corner.right() && !found; ++x)
                    found = image.pixel(x, y) == line.colour.rgb();
            QVERIFY2(found, qPrintable(line.legend));
        }
    }
};

QTEST_MAIN(TestKdigoWindow)
#include "tst_kdigowindow.moc"
