/*
 * Wires the journal page's report commands to their menu and handlers. The constructor makes the
 * actions, each running its command inside runGuarded, gathers print, PDF, CSV and the KDIGO entry
 * in one popup menu, and opens that menu from the patient grid's context request or from a right
 * click on either chart, which the event filter tells apart from a drag. Print, preview and PDF
 * read the current patient's report through currentReport, while CSV walks the journal itself.
 * Each file output passes refuseJournalPath before anything is written. The last folder used and
 * the weights typed in the KDIGO window are kept for the run and reused by later dialogs and
 * reports.
 */
#include "ReportActions.h"

#include "Dialogs.h"
#include "DiuresisReport.h"
#include "ErrorReporting.h"
#include "Errors.h"
#include "ExportFile.h"
#include "Journal.h"
#include "JournalConnection.h"
#include "JournalCsvExport.h"
#include "KdigoWindow.h"
#include "ReportDialogs.h"
#include "ReportPrinter.h"
#include "TableDataSet.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QMenu>
#include <QMouseEvent>
#include <QPrinter>
#include <QWidget>

namespace renkalo {

namespace {

// One folder shared by every dialog of the run, starting at the home folder; a function-local
// static, so it is made on first use.
QString &folder()
{
    static QString last = QDir::homePath();
    return last;
}

// Where the file went, for the next dialog.
QString remember(const QString &path, const char *suffix)
{
    // The suffix is added only when the name has none: "diary" becomes "diary.pdf", while
    // "diary.txt" keeps its own. The final name's folder is remembered before the caller checks or
    // writes it, so even a refused or failed write moves the next dialog there.
    QString file = path;
    if (QFileInfo(file).suffix().isEmpty())
        file += QLatin1String(suffix);
    folder() = QFileInfo(file).absolutePath();
    return file;
}

} // namespace

ReportActions::ReportActions(QWidget *page, Journal *journal, QWidget *patientGrid, QWidget *dailyChart,
                             QWidget *hourlyChart)
    : QObject(page), m_journal(journal), m_dailyChart(dailyChart), m_hourlyChart(hourlyChart)
{
    setObjectName(QStringLiteral("ReportActions"));
    // Four actions belong to this object, but the preview action is owned by the page and added to
    // it, so with WidgetWithChildrenShortcut its Ctrl+P fires only while the focus is somewhere
    // inside the page.
    printAction = new QAction(QStringLiteral("Печать дневника диуреза…"), this);
    pdfAction = new QAction(QStringLiteral("Сохранить дневник в PDF…"), this);
    csvAction = new QAction(QStringLiteral("Экспорт в CSV…"), this);
    previewAction = new QAction(QStringLiteral("Предварительный просмотр"), page);
    previewAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    previewAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    page->addAction(previewAction);
    // Each command runs inside runGuarded; the commands report every failure (no patient, a
    // refused path, a failed write) by throwing Error.
    connect(printAction, &QAction::triggered, this, [this] { runGuarded([this] { print(); }); });
    connect(pdfAction, &QAction::triggered, this, [this] { runGuarded([this] { savePdf(); }); });
    connect(csvAction, &QAction::triggered, this, [this] { runGuarded([this] { exportCsv(); }); });
    connect(previewAction, &QAction::triggered, this, [this] { runGuarded([this] { preview(); }); });
    kdigoAction = new QAction(QStringLiteral("Диурез на кг массы тела (KDIGO)"), this);
    connect(kdigoAction, &QAction::triggered, this, [this] { runGuarded([this] { showKdigo(); }); });

    menu = new QMenu(page);
    menu->setObjectName(QStringLiteral("ReportMenu"));
    menu->addActions({printAction, pdfAction, csvAction});
    menu->addSeparator();
    menu->addAction(kdigoAction);

    patientGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    // A scroll area gives the position on its viewport.
    auto *area = qobject_cast<QAbstractScrollArea *>(patientGrid);
    // The origin is chosen once: mapping the viewport's position through the outer widget would
    // move the menu by the frame and headers.
    QWidget *origin = area ? area->viewport() : patientGrid;
    connect(patientGrid, &QWidget::customContextMenuRequested, this,
            [this, origin](const QPoint &at) { showMenu(origin->mapToGlobal(at)); });
    // The charts scroll with the right button: only a click without a drag opens
    // the menu.
    dailyChart->installEventFilter(this);
    hourlyChart->installEventFilter(this);
}

QString ReportActions::lastFolder()
{
    return folder();
}

void ReportActions::showMenu(const QPoint &globalPos)
{
    menu->popup(globalPos);
}

bool ReportActions::eventFilter(QObject *watched, QEvent *event)
{
    // Only right-button presses and releases on the two charts are looked at. The press stores its
    // global position; the release opens the menu when it lies less than 4 pixels away in
    // Manhattan distance: press at (100,50), release at (102,51) gives 3 and opens it, release at
    // (110,50) gives 10 and counts as a scroll.
    if (watched == m_dailyChart || watched == m_hourlyChart) {
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease) {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            if (mouse->button() == Qt::RightButton) {
                const QPoint at = mouse->globalPosition().toPoint();
                if (event->type() == QEvent::MouseButtonPress)
                    m_pressedAt = at;
                else if ((at - m_pressedAt).manhattanLength() < 4)
                    showMenu(at);
            }
        }
    }
    // Nothing is filtered out: the charts still get every press and release, which their
    // right-button scrolling needs.
    return QObject::eventFilter(watched, event);
}

// Holds a Gesture on the connection for the whole read and calls checkBrowseMode before reading
// the current key. A closed connection, an invalid key or a null key throws; a weight typed in the
// KDIGO window for this patient goes to DiuresisReport::read, nullopt otherwise, and an empty
// result means the key matches no patient any more.
DiuresisReport ReportActions::currentReport()
{
    TableDataSet *patients = m_journal->ADOTable1;
    const JournalConnection::Gesture gesture(m_journal->ADOConnection1);
    patients->checkBrowseMode();
    const QVariant key = patients->currentKey();
    if (!m_journal->ADOConnection1->isOpen() || !key.isValid() || key.isNull())
        throw Error(QStringLiteral("Нет больного для дневника диуреза"));
    const auto typed = m_typedWeights.constFind(key.toInt());
    const std::optional<DiuresisReport> report =
        DiuresisReport::read(*m_journal->ADOConnection1, key.toInt(),
                             typed == m_typedWeights.constEnd() ? std::nullopt : std::optional<double>(*typed));
    if (!report)
        throw Error(QStringLiteral("Больной больше не найден в базе данных"));
    return *report;
}

void ReportActions::preview()
{
    printReport(PrintKind::Preview);
}

void ReportActions::printReport(PrintKind kind)
{
    // The report is read before any printer exists, so a missing patient throws before a dialog
    // opens. The paint callback is wrapped in runGuarded of its own because the dialogs call it
    // themselves, the preview on every repaint, so an Error from painting is handled there instead
    // of leaving the dialog's call; the printer is captured by reference, valid because print
    // returns only after the dialog closes.
    const DiuresisReport report = currentReport();
    const ReportPrinter printer(report, QDateTime::currentDateTime());
    QPrinter device(QPrinter::HighResolution);
    ReportPrinter::setUpPage(&device);
    device.setDocName(printer.documentName());
    device.setCreator(QStringLiteral("Renkalo"));
    ReportDialogs::print(kind, device, [&printer](QPrinter *p) { runGuarded([&] { printer.paint(p); }); });
}

void ReportActions::showKdigo()
{
    TableDataSet *patients = m_journal->ADOTable1;
    const JournalConnection::Gesture gesture(m_journal->ADOConnection1);
    patients->checkBrowseMode();
    const QVariant key = patients->currentKey();
    if (!m_journal->ADOConnection1->isOpen() || !key.isValid() || key.isNull())
        throw Error(QStringLiteral("Нет больного для расчёта диуреза на кг"));
    const qint32 patient = key.toInt();
    // The window's parent is the page this object was made with; WA_DeleteOnClose frees it when
    // closed.
    auto *window = new KdigoWindow(m_journal->ADOConnection1, patient, qobject_cast<QWidget *>(parent()));
    window->setAttribute(Qt::WA_DeleteOnClose);
    // Where the journal keeps no weight, the one typed holds for the run: in the
    // next window and in the report.
    if (window->WeightEdit->value() <= 0 && m_typedWeights.contains(patient))
        window->WeightEdit->setValue(m_typedWeights.value(patient));
    // A positive weight is stored for the patient and zero or less removes it, so later reports
    // for that patient get no typed weight.
    connect(window->WeightEdit, &QDoubleSpinBox::valueChanged, this, [this, patient](double kg) {
        if (kg > 0)
            m_typedWeights.insert(patient, kg);
        else
            m_typedWeights.remove(patient);
    });
    window->show();
}

void ReportActions::refuseJournalPath(const QString &path) const
{
    // The journal's name is made absolute before the comparison. Journal and SideFileName each
    // throw with their own message; None lets the caller go on.
    const QString journal = QFileInfo(m_journal->ADOConnection1->fileName()).absoluteFilePath();
    switch (ExportFile::clash(path, journal)) {
    case ExportFile::Clash::Journal:
        throw Error(QStringLiteral("Нельзя записать файл поверх журнала «%1»: выберите другое имя.").arg(journal));
    case ExportFile::Clash::SideFileName:
        throw Error(QStringLiteral("Нельзя записать файл под именем служебного файла журнала «%1»: выберите "
                                   "другое имя.")
                        .arg(journal));
    case ExportFile::Clash::None:
        break;
    }
}

void ReportActions::print()
{
    printReport(PrintKind::Print);
}

void ReportActions::savePdf()
{
    // The default name is the patient's with each '/' turned into '-', so the name cannot be read
    // as a folder path. The order is dialog, suffix, refusal check, write, then the warning about
    // unreadable values, which names the written path.
    const DiuresisReport report = currentReport();
    const auto answer =
        ReportDialogs::saveFile({QStringLiteral("Сохранить дневник в PDF"),
                                 folder(),
                                 QString(report.patientName).replace(u'/', u'-') + QStringLiteral(".pdf"),
                                 {QStringLiteral("Документ PDF (*.pdf)")}});
    if (!answer)
        return;
    const QString path = remember(answer->path, ".pdf");
    refuseJournalPath(path);
    ReportPrinter(report, QDateTime::currentDateTime()).writePdf(path);
    if (!report.unreadable.isEmpty())
        reportError(report.unreadable.russianWarning(path));
}

void ReportActions::exportCsv()
{
    TableDataSet *patients = m_journal->ADOTable1;
    const JournalConnection::Gesture gesture(m_journal->ADOConnection1);
    patients->checkBrowseMode();
    const QVariant key = patients->currentKey();
    // With a current patient its filter comes first, at index 0: choosing it exports that patient,
    // choosing "Весь дневник" (index 1) exports all. Without one, the whole diary is the only
    // filter and also index 0, which is why hasPatient is tested along with the index.
    QStringList filters;
    const bool hasPatient = key.isValid() && !key.isNull();
    if (hasPatient)
        filters << QStringLiteral("Текущий больной (*.csv)");
    filters << QStringLiteral("Весь дневник (*.csv)");
    const auto answer = ReportDialogs::saveFile(
        {QStringLiteral("Экспорт в CSV"), folder(), QStringLiteral("Дневник диуреза.csv"), filters});
    if (!answer)
        return;
    // The connection is checked after the dialog, right before the walk that needs it.
    if (!m_journal->ADOConnection1->isOpen())
        throw Error(QStringLiteral("База данных не открыта"));
    const std::optional<qint32> patient =
        hasPatient && answer->filter == 0 ? std::optional<qint32>(key.toInt()) : std::nullopt;
    const QString path = remember(answer->path, ".csv");
    refuseJournalPath(path);
    // If the walk throws, commit is never reached and, as ExportFile promises, the existing file
    // is not replaced. The boolean from write is not used here.
    ExportFile file(path);
    if (!file.open())
        throw Error(QStringLiteral("Не удалось записать %1: %2").arg(path, file.errorString()));
    JournalWalker::Unreadable unreadable;
    JournalCsvExport::write(*m_journal->ADOConnection1, patient, file.device(), QLocale::system(), &unreadable);
    if (!file.commit())
        throw Error(QStringLiteral("Не удалось записать %1: %2").arg(path, file.errorString()));
    if (!unreadable.isEmpty())
        reportError(unreadable.russianWarning(path));
}

} // namespace renkalo
