/*
 * Shows the save-file and print dialogs through two replaceable presenters, held in function-local
 * statics. saveFile and print call whichever presenter is set, by default the QFileDialog and
 * QPrintDialog or QPrintPreviewDialog versions here. The setters put another in place and return
 * the previous one, so it can be put back.
 */
#include "ReportDialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QRegularExpression>

#include <utility>

namespace renkalo {

namespace {

std::optional<SaveFileAnswer> showFileDialog(const SaveFileRequest &request)
{
    // The dialog adds the suffix itself, so that its question before overwriting
    // covers the name the file will really get.
    QFileDialog dialog(QApplication::activeWindow(), request.title, request.folder,
                       request.filters.join(QStringLiteral(";;")));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The default suffix comes only from the first filter: "Документ PDF (*.pdf)" gives "pdf".
    static const QRegularExpression pattern(QStringLiteral("\\*\\.(\\w+)"));
    const QRegularExpressionMatch suffix = pattern.match(request.filters.value(0));
    if (suffix.hasMatch())
        dialog.setDefaultSuffix(suffix.captured(1));
    dialog.selectFile(request.fileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    // indexOf gives -1 when the chosen filter is not in the list, which becomes 0, the first
    // filter.
    return SaveFileAnswer{dialog.selectedFiles().first(),
                          std::max(0, static_cast<int>(request.filters.indexOf(dialog.selectedNameFilter())))};
}

bool showPrintDialog(PrintKind kind, QPrinter &printer, const ReportDialogs::Paint &paint)
{
    // The preview calls paint whenever it needs pages, and its result is whether it was accepted;
    // the print dialog paints once, only after it is accepted.
    if (kind == PrintKind::Preview) {
        QPrintPreviewDialog preview(&printer, QApplication::activeWindow());
        QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
                         [&paint](QPrinter *p) { paint(p); });
        return preview.exec() == QDialog::Accepted;
    }
    QPrintDialog dialog(&printer, QApplication::activeWindow());
    if (dialog.exec() != QDialog::Accepted)
        return false;
    paint(&printer);
    return true;
}

ReportDialogs::FilePresenter &filePresenter()
{
    static ReportDialogs::FilePresenter presenter = showFileDialog;
    return presenter;
}

ReportDialogs::PrintPresenter &printPresenter()
{
    static ReportDialogs::PrintPresenter presenter = showPrintDialog;
    return presenter;
}

} // namespace

std::optional<SaveFileAnswer> ReportDialogs::saveFile(const SaveFileRequest &request)
{
    return filePresenter()(request);
}

bool ReportDialogs::print(PrintKind kind, QPrinter &printer, const Paint &paint)
{
    return printPresenter()(kind, printer, paint);
}

ReportDialogs::FilePresenter ReportDialogs::setFilePresenter(FilePresenter presenter)
{
    return std::exchange(filePresenter(), std::move(presenter));
}

ReportDialogs::PrintPresenter ReportDialogs::setPrintPresenter(PrintPresenter presenter)
{
    return std::exchange(printPresenter(), std::move(presenter));
}

} // namespace renkalo
