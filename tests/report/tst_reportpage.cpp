// The journal tab's report commands: the context menus, Ctrl+P, the save and
// print dialogs answered through their seam, the pending row settled first.

#include "DBChart.h"
#include "PageFixture.h"
#include "KdigoWindow.h"
#include "ReportActions.h"
#include "ReportDialogs.h"
#include "ReportFixture.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDoubleSpinBox>
#include <QMenu>
#include <QPrinter>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace renkalo;
using namespace renkalo::test;

namespace {

// Answers the file and print dialogs: the file dialog with a path in a
// temporary folder, the print dialogs by painting into a PDF there.
struct ScriptedReportDialogs {
    QTemporaryDir dir;
    QList<SaveFileRequest> fileRequests;
    QList<PrintKind> printed;
    int filter = 0;
    bool cancel = false;
    QString printedPdf = dir.filePath(QStringLiteral("printed.pdf"));
    // Where the file dialog answers; by default a new file in the folder.
    QString answerPath;
    ReportDialogs::FilePresenter previousFile;
    ReportDialogs::PrintPresenter previousPrint;

    ScriptedReportDialogs()
    {
        previousFile = ReportDialogs::setFilePresenter(
            [this](const SaveFileRequest &request) -> std::optional<SaveFileAnswer> {
                fileRequests << request;
                if (cancel)
                    return std::nullopt;
                return SaveFileAnswer{answerPath.isEmpty() ? dir.filePath(QStringLiteral("saved")) : answerPath,
                                      filter};
            });
        previousPrint = ReportDialogs::setPrintPresenter(
            [this](PrintKind kind, QPrinter &printer, const ReportDialogs::Paint &paint) {
                printed << kind;
                printer.setOutputFormat(QPrinter::PdfFormat);
                printer.setOutputFileName(printedPdf);
                paint(&printer);
                return true;
            });
    }
    ~ScriptedReportDialogs()
    {
        ReportDialogs::setFilePresenter(previousFile);
        ReportDialogs::setPrintPresenter(previousPrint);
    }
};

ReportActions *actionsOf(const PageFixture &f)
{
    return f.page->findChild<ReportActions *>(QStringLiteral("ReportActions"));
}

QMenu *openMenu(const PageFixture &f)
{
    QMenu *menu = actionsOf(f)->menu;
    return menu->isVisible() ? menu : nullptr;
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestReportPage : public QObject {
    Q_OBJECT
private slots:
    // The patient grid's menu, and the charts' on a right click but not after a
    // right drag, which scrolls.
    void contextMenus()
    {
        PageFixture f;
        ReportActions *actions = actionsOf(f);
        QVERIFY(actions);
        QStringList texts;
        for (QAction *a : actions->menu->actions())
            if (!a->isSeparator())
                texts << a->text();
        QCOMPARE(texts, (QStringList{"Печать дневника диуреза…", "Сохранить дневник в PDF…", "Экспорт в CSV…",
                                     "Диурез на кг массы тела (KDIGO)"}));

        QWidget *cells = f.page->DBGrid1->viewport();
        QContextMenuEvent rightClick(QContextMenuEvent::Mouse, QPoint(20, 20),
                                     cells->mapToGlobal(QPoint(20, 20)));
        QApplication::sendEvent(cells, &rightClick);
        QTRY_VERIFY(openMenu(f));
        actions->menu->hide();

        for (DBChart *chart : {f.page->DBChart1, f.page->DBChart2}) {
            QTest::mousePress(chart, Qt::RightButton, {}, QPoint(100, 60));
            QTest::mouseRelease(chart, Qt::RightButton, {}, QPoint(101, 60));
            QTRY_VERIFY(openMenu(f));
            actions->menu->hide();
            QTest::mousePress(chart, Qt::RightButton, {}, QPoint(100, 60));
            QTest::mouseMove(chart, QPoint(140, 80));
            QTest::mouseRelease(chart, Qt::RightButton, {}, QPoint(140, 80));
            QTest::qWait(20);
            QVERIFY(!openMenu(f));
        }
    }

    // Ctrl+P on the tab: the print preview of the current patient.
    void ctrlPPreviews()
    {
        PageFixture f;
        ScriptedReportDialogs dialogs;
        f.patients()->next();
        f.page->DBGrid1->setFocus();
        QTest::keyClick(f.page->DBGrid1, Qt::Key_P, Qt::ControlModifier);
        QCOMPARE(dialogs.printed, QList<PrintKind>{PrintKind::Preview});
        QVERIFY(contents(dialogs.printedPdf).startsWith("%PDF-"));
        if (popplerAvailable())
            QVERIFY(pdfText(dialogs.printedPdf).contains(QStringLiteral("Петров Пётр Петрович")));
        QCOMPARE(f.dialogs.asked().size(), 0);

        actionsOf(f)->printAction->trigger();
        QCOMPARE(dialogs.printed, (QList<PrintKind>{PrintKind::Preview, PrintKind::Print}));
    }

    // The PDF goes where the dialog says, ".pdf" added; the folder is kept for
    // the next dialog.
    void savesPdf()
    {
        PageFixture f;
        ScriptedReportDialogs dialogs;
        actionsOf(f)->pdfAction->trigger();
        QCOMPARE(dialogs.fileRequests.size(), 1);
        QCOMPARE(dialogs.fileRequests[0].fileName, QStringLiteral("Иванов Иван Иванович.pdf"));
        const QString pdf = dialogs.dir.filePath(QStringLiteral("saved.pdf"));
        QVERIFY(contents(pdf).startsWith("%PDF-"));
        QCOMPARE(ReportActions::lastFolder(), dialogs.dir.path());
        actionsOf(f)->pdfAction->trigger();
        QCOMPARE(dialogs.fileRequests[1].folder, dialogs.dir.path());
        if (popplerAvailable())
            QVERIFY(pdfText(pdf).contains(QStringLiteral("Иванов Иван Иванович")));
    }

    // The journal is never written over by a report or an export, by whatever
    // name the dialog gives: through a link, a folder linking back, or the name of
    // one of its side files.
    void neverOverTheJournal_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("refusal");
        const QString over = QStringLiteral("Нельзя записать файл поверх журнала");
        QTest::newRow("the journal") << "Renkalo.mdb" << over;
        QTest::newRow("a link to it") << "link.mdb" << over;
        QTest::newRow("a folder linking back") << "here/Renkalo.mdb" << over;
        QTest::newRow("the name of its WAL")
            << "here/Renkalo.mdb-wal"
            << QStringLiteral("Нельзя записать файл под именем служебного файла журнала");
    }
    void neverOverTheJournal()
    {
        QFETCH(QString, answer);
        QFETCH(QString, refusal);
        PageFixture f;
        ScriptedReportDialogs dialogs;
        const QDir dir(f.file.dir.path());
        QCOMPARE(::symlink("Renkalo.mdb", QFile::encodeName(dir.filePath("link.mdb")).constData()), 0);
        QCOMPARE(::symlink(".", QFile::encodeName(dir.filePath("here")).constData()), 0);
        const QByteArray before = contents(f.file.path);
        const QStringList entries =
            dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (QAction *action : {actionsOf(f)->pdfAction, actionsOf(f)->csvAction}) {
            dialogs.answerPath = dir.filePath(answer);
            f.dialogs.clear();
            action->trigger();
            QCOMPARE(f.dialogs.asked().size(), 1);
            QVERIFY2(f.dialogs.askedTexts().first().startsWith(refusal),
                     qPrintable(f.dialogs.askedTexts().first()));
            QCOMPARE(contents(f.file.path), before);
            QCOMPARE(dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                     entries);
        }
    }

    // The PDF and the CSV are their owner's only, as the journal, whatever the
    // umask and the mode of a file they replace.
    void savedFilesAreOwnerOnly()
    {
        PageFixture f;
        ScriptedReportDialogs dialogs;
        const mode_t previous = ::umask(0);
        for (const char *name : {"saved.pdf", "saved.csv"}) {
            QFile old(dialogs.dir.filePath(QLatin1String(name)));
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.close();
            ::chmod(QFile::encodeName(old.fileName()).constData(), 0644);
        }
        actionsOf(f)->pdfAction->trigger();
        actionsOf(f)->csvAction->trigger();
        ::umask(previous);
        QCOMPARE(f.dialogs.asked().size(), 0);
        for (const char *name : {"saved.pdf", "saved.csv"}) {
            struct stat st {};
            QCOMPARE(::stat(QFile::encodeName(dialogs.dir.filePath(QLatin1String(name))).constData(), &st),
                     0);
            QVERIFY(st.st_size > 0);
            QCOMPARE(st.st_mode & 0777, 0600u);
        }
    }

    // A weight typed where the journal keeps none holds for the run: the next
    // window and the report have it.
    void typedWeightHoldsForTheRun()
    {
        PageFixture f;
        actionsOf(f)->kdigoAction->trigger();
        auto *window = f.page->findChild<KdigoWindow *>();
        QVERIFY(window);
        window->WeightEdit->setValue(70);
        window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!f.page->findChild<KdigoWindow *>());
        actionsOf(f)->kdigoAction->trigger();
        window = f.page->findChild<KdigoWindow *>();
        QVERIFY(window);
        QCOMPARE(window->WeightEdit->value(), 70.0);
        window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The CSV of the current patient or of the whole journal, as chosen in the
    // save dialog; a cancelled dialog writes nothing.
    void exportsCsv_data()
    {
        QTest::addColumn<int>("filter");
        QTest::addColumn<int>("lines");
        QTest::newRow("current patient") << 0 << 5;
        QTest::newRow("whole journal") << 1 << 6;
    }
    void exportsCsv()
    {
        QFETCH(int, filter);
        QFETCH(int, lines);
        PageFixture f;
        ScriptedReportDialogs dialogs;
        dialogs.filter = filter;
        actionsOf(f)->csvAction->trigger();
        QCOMPARE(dialogs.fileRequests.size(), 1);
        QCOMPARE(dialogs.fileRequests[0].filters.size(), 2);
        const QByteArray csv = contents(dialogs.dir.filePath(QStringLiteral("saved.csv")));
        QVERIFY(csv.startsWith("\xEF\xBB\xBF"));
        QCOMPARE(csv.count("\r\n"), lines);

        dialogs.cancel = true;
        QFile::remove(dialogs.dir.filePath(QStringLiteral("saved.csv")));
        actionsOf(f)->csvAction->trigger();
        QVERIFY(!QFile::exists(dialogs.dir.filePath(QStringLiteral("saved.csv"))));
        QCOMPARE(f.dialogs.asked().size(), 0);
    }

    // Values the export could not read are named in a box once the file is saved,
    // for the CSV and for the PDF.
    void unreadableValuesNamedAfterSaving()
    {
        PageFixture f(sampleRows + "UPDATE VREMIA SET ML = 12.7 WHERE ID = 101;");
        ScriptedReportDialogs dialogs;
        for (QAction *action : {actionsOf(f)->csvAction, actionsOf(f)->pdfAction}) {
            const qsizetype before = f.dialogs.asked().size();
            action->trigger();
            const QStringList boxes = f.dialogs.askedTexts().mid(before);
            QCOMPARE(boxes.size(), 1);
            QVERIFY2(boxes[0].contains(u"сохранён") && boxes[0].contains(u"таблица VREMIA, запись с ID 101, поле ML: «12.7»"),
                     qPrintable(boxes[0]));
            QFile::remove(dialogs.dir.filePath(QStringLiteral("saved.csv")));
        }
    }

    // A pending row is settled first with the save question: saved, it is in the
    // report; refused, there is no report and no dialog.
    void pendingRowSettledFirst()
    {
        PageFixture f;
        ScriptedReportDialogs dialogs;
        f.patients()->edit();
        f.patients()->setFieldByName("fio", QStringLiteral("Сидоров"));
        f.dialogs.answer(DialogButton::No);
        actionsOf(f)->pdfAction->trigger();
        QCOMPARE(f.dialogs.askedTexts(), QStringList{saveText});
        QVERIFY(dialogs.fileRequests.isEmpty());
        QVERIFY(dialogs.printed.isEmpty());

        f.dialogs.answer(DialogButton::Yes);
        actionsOf(f)->previewAction->trigger();
        QCOMPARE(f.dialogs.askedTexts(), (QStringList{saveText, saveText}));
        QCOMPARE(dialogs.printed, QList<PrintKind>{PrintKind::Preview});
        QCOMPARE(f.other.scalar("SELECT fio FROM fio WHERE ID = 1").toString(), QStringLiteral("Сидоров"));
        if (popplerAvailable())
            QVERIFY(pdfText(dialogs.printedPdf).contains(QStringLiteral("Сидоров")));
    }

    // Without patients: the standard error box, nothing printed.
    void noPatient()
    {
        PageFixture f("");
        ScriptedReportDialogs dialogs;
        f.dialogs.answer(DialogButton::Ok);
        actionsOf(f)->previewAction->trigger();
        QCOMPARE(f.dialogs.askedTexts(), QStringList{"Нет больного для дневника диуреза."});
        QVERIFY(dialogs.printed.isEmpty());
    }
};

QTEST_MAIN(TestReportPage)
#include "tst_reportpage.moc"
