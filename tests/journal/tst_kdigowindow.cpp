// The window of the urine output per kilogram, from the report commands.

#include "KdigoChart.h"
#include "KdigoWindow.h"
#include "OpenedJournal.h"
#include "ReportActions.h"

#include <QAction>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

using namespace renkalo;
using namespace renkalo::test;

namespace {

// Ivanov, 80 kg, 13 hourly entries of 32 ml (0.4 ml/kg/h) from 01:00: stage 2 at
// the end; Petrov without a weight.
QByteArray rows(bool weight)
{
    // With the weight column, Ivanov gets 80 and Petrov NULL; without it, the insert names no VES,
    // so it also runs on a schema that lacks the column.
    QByteArray sql = weight
                         ? "INSERT INTO fio (ID, fio, VES) VALUES (1, 'Иванов', 80), (2, 'Петров', NULL);\n"
                         : "INSERT INTO fio (ID, fio) VALUES (1, 'Иванов'), (2, 'Петров');\n";
    // One day, key 10, belonging to Ivanov; the hourly rows below refer to it through IDT.
    sql += "INSERT INTO SUT (ID, IDN, SUT, SUTML) VALUES (10, 1, '2024-03-01 00:00:00', NULL);\n";
    // The hour is zero-padded by rightJustified, so h = 1 gives '01:00:00' and h = 13 gives
    // '13:00:00', the time the last table row shows.
    for (int h = 1; h <= 13; ++h)
        sql += "INSERT INTO VREMIA (IDT, VREMIA, ML) VALUES (10, '1899-12-30 " +
               QByteArray::number(h).rightJustified(2, '0') + ":00:00', 32);\n";
    return sql;
}

// The default schema plus the statement that adds the weight column, for the tests that read or
// save a weight.
const QByteArray withWeight = JournalSchema::createStatements() + JournalSchema::weightColumnStatement();

} // namespace

class TestKdigoWindow : public QObject {
    Q_OBJECT
private slots:
    void opensForTheCurrentPatient()
    {
        OpenedJournal j(rows(true), withWeight);
        QWidget page;
        auto *grid = new QWidget(&page);
        // The page is the parent, so the window the action opens can be found below it with
        // findChild.
        ReportActions actions(&page, &j.journal, grid, new QWidget(&page), new QWidget(&page));
        QCOMPARE(actions.kdigoAction->text(), QStringLiteral("Диурез на кг массы тела (KDIGO)"));
        actions.kdigoAction->trigger();
        auto *window = page.findChild<KdigoWindow *>(QStringLiteral("KdigoWindow"));
        QVERIFY(window);
        QCOMPARE(window->windowTitle(), QStringLiteral("Диурез на кг массы тела (KDIGO)"));
        QCOMPARE(window->PatientLabel->text(), QStringLiteral("Иванов"));
        QCOMPARE(window->WeightEdit->value(), 80.0);
        QCOMPARE(window->KdigoTable->rowCount(), 13);
        // Row 12 is the thirteenth and last hour; its column 8 holds the stage.
        QCOMPARE(window->KdigoTable->item(12, 8)->text(), QStringLiteral("2"));
        QCOMPARE(window->KdigoTable->item(12, 1)->text(), QStringLiteral("13:00:00"));
        QCOMPARE(window->StageLabel->text(), QStringLiteral("Стадия 2"));
        QCOMPARE(window->CriterionLabel->text(),
                 KdigoStaging::criterionText(KdigoStaging::Criterion::Below05For12));
        // All thirteen hours fall on one day, so the day table has a single row.
        QCOMPARE(window->DayStagesTable->rowCount(), 1);
        QCOMPARE(window->DayStagesTable->item(0, 1)->text(), QStringLiteral("2"));
        QCOMPARE(window->Chart->series().count(), 13);
        QVERIFY(window->findChild<QLabel *>(QStringLiteral("CautionLabel"))->text().contains(u"креатинин"));
        QVERIFY(window->NoteLabel->isHidden());
        // grab() renders the window offscreen, so the chart's painting runs at least once.
        window->grab(); // paints the chart
    }

    void weightSavedWithTheQuestion()
    {
        OpenedJournal j(rows(true), withWeight);
        // Patient 2 is Petrov, whose weight is NULL: no weight, a dash for the stage, and the save
        // button disabled until a value is typed.
        KdigoWindow window(j.journal.ADOConnection1, 2, nullptr);
        QVERIFY(!window.staging().weight);
        QVERIFY(window.NoteLabel->text().contains(u"Укажите вес"));
        QCOMPARE(window.StageLabel->text(), QStringLiteral("Стадия —"));
        QVERIFY(!window.SaveWeightButton->isEnabled());
        window.WeightEdit->setValue(64.3);
        QVERIFY(window.SaveWeightButton->isEnabled());
        // The first click is refused, so VES stays NULL; only the second, answered Yes, stores
        // 64.3.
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
        OpenedJournal j(rows(false));
        // Without the column, column 4 of the last row stays empty until a weight is typed.
        KdigoWindow window(j.journal.ADOConnection1, 1, nullptr);
        QVERIFY(window.NoteLabel->text().contains(u"renkalo-db upgrade"));
        QVERIFY(window.KdigoTable->item(12, 4)->text().isEmpty());
        // A typed weight of 80 stages the data as with the stored one, but there is nowhere to
        // save it, so the button stays disabled.
        window.WeightEdit->setValue(80);
        QVERIFY(!window.SaveWeightButton->isEnabled());
        QCOMPARE(window.KdigoTable->item(12, 8)->text(), QStringLiteral("2"));
        QVERIFY(!window.NoteLabel->text().contains(u"Укажите вес"));
    }
};

QTEST_MAIN(TestKdigoWindow)
#include "tst_kdigowindow.moc"
