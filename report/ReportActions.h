#pragma once

#include "ReportDialogs.h"

#include <QHash>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>

#include <optional>

class QAction;
class QMenu;
class QWidget;

namespace renkalo {

class DiuresisReport;
class Journal;

// The journal tab's report commands: print, save as PDF and export to CSV, from
// the context menu of the patient grid and of both charts, and Ctrl+P for the
// print preview of the current patient. Each settles the pending rows first, with
// the save question; a refusal cancels it.
class ReportActions : public QObject {
    Q_OBJECT
public:
    ReportActions(QWidget *page, Journal *journal, QWidget *patientGrid, QWidget *dailyChart,
                  QWidget *hourlyChart);

    QAction *printAction;
    QAction *pdfAction;
    QAction *csvAction;
    QAction *previewAction; // Ctrl+P
    QAction *kdigoAction;   // the urine output per kilogram window
    QMenu *menu;

    void preview();
    void print();
    void savePdf();
    void exportCsv();
    // Opens "Диурез на кг массы тела (KDIGO)" for the current patient.
    void showKdigo();

    // The folder the last file was saved in, for the next dialog of the run.
    static QString lastFolder();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The current patient's report, after settling the pending rows.
    DiuresisReport currentReport();
    // The current patient's report in the print preview or to a printer.
    void printReport(PrintKind kind);
    void showMenu(const QPoint &globalPos);

    // Refuses an output that would land on the journal or one of its side files.
    void refuseJournalPath(const QString &path) const;

    Journal *m_journal;
    // Weights typed in the KDIGO window where the journal keeps none: for the run.
    QHash<qint32, double> m_typedWeights;
    QPointer<QWidget> m_dailyChart;
    QPointer<QWidget> m_hourlyChart;
    QPoint m_pressedAt;
};

} // namespace renkalo
