#pragma once

#include "KdigoStaging.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace renkalo {

class JournalConnection;
class KdigoChart;

// "Диурез на кг массы тела (KDIGO)": one patient's hourly entries with the urine
// output per kilogram, the rates over 6, 12 and 24 hours and the KDIGO
// urine-output stage, the current stage, the highest stage of each day and the
// chart. The weight is typed here; where the journal has the column `VES` it is
// saved there after the usual question, else it holds for this window only.
class KdigoWindow : public QWidget {
    Q_OBJECT
public:
    // Reads the patient now; raises renkalo::Error when the patient is gone.
    KdigoWindow(JournalConnection *connection, qint32 patient, QWidget *parent);

    const KdigoStaging &staging() const { return m_staging; }

    QLabel *PatientLabel;
    QDoubleSpinBox *WeightEdit;
    QPushButton *SaveWeightButton;
    QLabel *NoteLabel;
    QLabel *StageLabel;
    QLabel *CriterionLabel;
    QTableWidget *KdigoTable;
    QTableWidget *DayStagesTable;
    KdigoChart *Chart;

    // Recomputes with the weight typed (0 for none).
    void recompute();
    // Asks, then keeps the typed weight in the journal.
    void saveWeight();

protected:
    // Escape closes the window, as it closes a dialog.
    void keyPressEvent(QKeyEvent *event) override;

private:
    void fitScreen();

    QPointer<JournalConnection> m_connection;
    qint32 m_patient;
    bool m_weightColumn = false;
    // The stored weight's text when it is no plausible weight (not used).
    QString m_refusedWeight;
    QString m_path;
    std::vector<KdigoStaging::Input> m_inputs;
    KdigoStaging m_staging;
};

} // namespace renkalo
