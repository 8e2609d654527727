#pragma once

#include "DiuresisReport.h"

#include <QDateTime>
#include <QLocale>
#include <QString>

class QPagedPaintDevice;

namespace renkalo {

// Paints the diuresis report of one patient on A4 pages (a PDF writer or a
// printer): the patient's name and the time of printing atop every page, "стр. N
// из M" below, the table of the days, the daily chart, and each day's hourly
// entries with its chart. Tables that break across pages repeat their header; a
// day's hourly table that fits on a page is not split.
class ReportPrinter {
public:
    ReportPrinter(const DiuresisReport &report, QDateTime printedAt,
                  const QLocale &locale = QLocale::system());

    // A4 portrait with the report's margins.
    static void setUpPage(QPagedPaintDevice *device);
    // Paints every page; returns how many. Raises renkalo::Error when the device
    // cannot be painted on.
    int paint(QPagedPaintDevice *device) const;
    // Writes the report as a PDF with its title and creator; the file is replaced
    // only once complete. Raises renkalo::Error on failure.
    void writePdf(const QString &fileName) const;

    QString title() const { return m_report.title(); }
    // The document's name for a print job, which the print dialog also proposes
    // as the name of a file: the title and the time of printing, with '-' for
    // what FAT sticks and Windows shares refuse in a file name (':' in times).
    QString documentName() const;
    // The header's "printed" text.
    QString printedText() const;

private:
    struct Pages;
    Pages layOut(double width, double height, const QPagedPaintDevice *device) const;

    const DiuresisReport &m_report;
    QDateTime m_printedAt;
    QLocale m_locale;
};

} // namespace renkalo
