/*
 * A window showing a patient's urine output per kilogram and KDIGO stage, with a weight the user
 * can edit. The constructor reads the patient's name, entries and stored weight once and keeps the
 * entries. Each change of the weight field then runs recompute, which stages the kept entries anew
 * and refills the notes, the stage and criterion labels, both tables and the chart without reading
 * the database again. The save button writes the weight back after the journal's confirmation, and
 * it is enabled only when the journal has a weight column and the field holds a plausible weight.
 */
#include "KdigoWindow.h"

#include "Dialogs.h"
#include "ErrorReporting.h"
#include "Errors.h"
#include "JournalConnection.h"
#include "KdigoChart.h"
#include "RegionalFormats.h"
#include "RussianPlural.h"

#include <QDoubleSpinBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace renkalo {

namespace {

QString figure(const std::optional<double> &value)
{
    // Figures use the user's locale with two decimals and are empty when there is no value, unlike
    // KdigoStaging::figure, which writes a point.
    return value ? QLocale().toString(*value, 'f', 2) : QString();
}

QString stageText(const std::optional<int> &stage)
{
    // A day without a stage shows a dash, so it differs from a day at stage 0.
    return stage ? QString::number(*stage) : QStringLiteral("—");
}

QTableWidgetItem *cell(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    // Without Qt::ItemIsEditable among the flags, the cells can be selected but not edited.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

} // namespace

KdigoWindow::KdigoWindow(JournalConnection *connection, qint32 patient, QWidget *parent)
    : QWidget(parent, Qt::Window), m_connection(connection), m_patient(patient)
{
    setObjectName(QStringLiteral("KdigoWindow"));
    setWindowTitle(QStringLiteral("Диурез на кг массы тела (KDIGO)"));
    // The constructor throws here, so no window is made over a closed journal.
    if (!m_connection->isOpen())
        throw Error(QStringLiteral("База данных не открыта"));
    const JournalSource db(*m_connection);
    const auto read = KdigoStaging::read(db, patient);
    if (!read)
        throw Error(QStringLiteral("Больной больше не найден в базе данных"));
    m_inputs = read->entries;
    m_weightColumn = KdigoStaging::hasWeightColumn(db);
    // A stored value that is no plausible weight comes back as no weight, with its text in
    // refused; recompute shows the note for it.
    const KdigoStaging::StoredWeight storedWeight = KdigoStaging::readWeight(db, patient);
    const std::optional<double> stored = storedWeight.kg;
    m_refusedWeight = storedWeight.refused;

    PatientLabel = new QLabel(read->name, this);
    PatientLabel->setObjectName(QStringLiteral("PatientLabel"));
    QFont bold = PatientLabel->font();
    bold.setBold(true);
    PatientLabel->setFont(bold);
    WeightEdit = new QDoubleSpinBox(this);
    WeightEdit->setObjectName(QStringLiteral("WeightEdit"));
    WeightEdit->setDecimals(1);
    // The range starts at 0, not at MinWeightKg, so 0 can mean no weight and shows the special
    // text. A typed 0.1 is accepted by the field but is not plausible, and recompute notes it.
    WeightEdit->setRange(0, KdigoStaging::MaxWeightKg);
    WeightEdit->setSuffix(QStringLiteral(" кг"));
    WeightEdit->setSpecialValueText(QStringLiteral("не указан"));
    // The value is set before the signal is connected, so this neither recomputes nor enables
    // saving.
    WeightEdit->setValue(stored.value_or(0));
    SaveWeightButton = new QPushButton(QStringLiteral("Сохранить вес"), this);
    SaveWeightButton->setObjectName(QStringLiteral("SaveWeightButton"));
    // The button is enabled only after the user changes the weight.
    SaveWeightButton->setEnabled(false);
    NoteLabel = new QLabel(this);
    NoteLabel->setObjectName(QStringLiteral("NoteLabel"));
    NoteLabel->setWordWrap(true);
    StageLabel = new QLabel(this);
    StageLabel->setObjectName(QStringLiteral("StageLabel"));
    QFont large = StageLabel->font();
    // The window font may be set in pixels (its point size then reads -1).
    if (large.pixelSize() > 0)
        large.setPixelSize(large.pixelSize() * 5 / 2);
    else
        large.setPointSizeF(large.pointSizeF() * 2.5);
    large.setBold(true);
    StageLabel->setFont(large);
    CriterionLabel = new QLabel(this);
    CriterionLabel->setObjectName(QStringLiteral("CriterionLabel"));
    // Nine columns, one for each shown field of an entry, in the order that recompute fills them.
    KdigoTable = new QTableWidget(0, 9, this);
    KdigoTable->setObjectName(QStringLiteral("KdigoTable"));
    KdigoTable->setHorizontalHeaderLabels(
        {QStringLiteral("Дата"), QStringLiteral("Время"), QStringLiteral("мл"), QStringLiteral("Интервал, ч"),
         QStringLiteral("мл/кг/ч"), QStringLiteral("6 ч"), QStringLiteral("12 ч"), QStringLiteral("24 ч"),
         QStringLiteral("Стадия")});
    KdigoTable->verticalHeader()->hide();
    KdigoTable->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    KdigoTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    DayStagesTable = new QTableWidget(0, 2, this);
    DayStagesTable->setObjectName(QStringLiteral("DayStagesTable"));
    DayStagesTable->setHorizontalHeaderLabels({QStringLiteral("Дата"), QStringLiteral("Высшая стадия")});
    DayStagesTable->verticalHeader()->hide();
    DayStagesTable->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    DayStagesTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    DayStagesTable->setMaximumWidth(260);
    Chart = new KdigoChart(this);

    auto *caution =
        new QLabel(QStringLiteral("Только критерий диуреза KDIGO 2012: креатинин сыворотки в дневнике "
                                  "не ведётся. Это помощь врачу, а не диагноз."),
                   this);
    caution->setObjectName(QStringLiteral("CautionLabel"));
    caution->setWordWrap(true);

    auto *weightRow = new QHBoxLayout;
    weightRow->addWidget(PatientLabel, 1);
    weightRow->addWidget(new QLabel(QStringLiteral("Вес:"), this));
    weightRow->addWidget(WeightEdit);
    weightRow->addWidget(SaveWeightButton);
    auto *stageColumn = new QVBoxLayout;
    stageColumn->addWidget(StageLabel);
    stageColumn->addWidget(CriterionLabel);
    stageColumn->addWidget(DayStagesTable, 1);
    auto *middle = new QHBoxLayout;
    middle->addWidget(KdigoTable, 1);
    middle->addLayout(stageColumn);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(weightRow);
    layout->addWidget(caution);
    layout->addWidget(NoteLabel);
    layout->addLayout(middle, 1);
    layout->addWidget(Chart);
    // Called after the layout is complete, so minimumSizeHint takes every widget into account.
    fitScreen();

    m_path = m_connection->fileName();
    // Each change of weight restages at once, and the button follows whether the new weight could
    // be saved.
    connect(WeightEdit, &QDoubleSpinBox::valueChanged, this, [this] {
        recompute();
        SaveWeightButton->setEnabled(m_weightColumn && KdigoStaging::plausibleWeight(WeightEdit->value()));
    });
    connect(SaveWeightButton, &QPushButton::clicked, this, [this] { runGuarded([this] { saveWeight(); }); });
    // The first staging, with the stored weight or none.
    recompute();
}

void KdigoWindow::recompute()
{
    const double kg = WeightEdit->value();
    // A 0 in the field stands for no weight. A nonzero implausible weight is passed on and dropped
    // by compute, which leaves m_staging.weight empty.
    m_staging = KdigoStaging::compute(m_inputs, kg > 0 ? std::optional<double>(kg) : std::nullopt);

    QStringList notes;
    // The refused stored weight is named only while no weight is typed.
    if (!m_refusedWeight.isEmpty() && kg <= 0)
        notes << KdigoStaging::refusedWeightText(m_refusedWeight);
    // At most one of these two notes shows: one for an implausible typed weight, or one for no
    // weight at all.
    if (kg > 0 && !m_staging.weight)
        notes << QStringLiteral("Вес вне допустимых пределов (%1): диурез на кг и стадия не рассчитываются.")
                     .arg(KdigoStaging::weightRangeText(true));
    else if (!m_staging.weight)
        notes << QStringLiteral("Укажите вес больного: без него диурез на кг и стадия не рассчитываются.");
    if (!m_weightColumn)
        notes << QStringLiteral(
                     "В базе данных нет столбца веса: вес действует только в этом окне. Чтобы хранить "
                     "его, выполните renkalo-db upgrade %1")
                     .arg(m_path);
    // russianCount picks the Russian noun form that fits the count.
    if (m_staging.unplaced > 0)
        notes << QStringLiteral("%1 нельзя расположить во времени (нет времени, объёма или даты дня): "
                                "они не учтены.")
                     .arg(russianCount(m_staging.unplaced, QStringLiteral("запись"), QStringLiteral("записи"),
                                       QStringLiteral("записей")));
    NoteLabel->setText(notes.join(u'\n'));
    NoteLabel->setVisible(!notes.isEmpty());

    const KdigoStaging::Entry *current = m_staging.current();
    // The stage holds at one entry: the latest that has one, named, since later
    // entries without a stage may follow it.
    StageLabel->setText(current ? QStringLiteral("Стадия %1\n%2 %3")
                                      .arg(*current->stage)
                                      .arg(current->date.toString(RegionalFormats::shortDate()),
                                           current->time.toString(QStringLiteral("hh:mm")))
                                : QStringLiteral("Стадия —"));
    // Stage 0 has no criterion, so it reads as output not below the thresholds; no current entry
    // means that no window was covered.
    CriterionLabel->setText(current ? (current->criterion == KdigoStaging::Criterion::None
                                           ? QStringLiteral("диурез не ниже порогов")
                                           : KdigoStaging::criterionText(current->criterion))
                                    : QStringLiteral("нет окна, покрытого записями"));

    const QString dateFormat = RegionalFormats::shortDate();
    // Updates stay off while every cell is replaced and are turned on again afterwards.
    KdigoTable->setUpdatesEnabled(false);
    KdigoTable->setRowCount(static_cast<int>(m_staging.entries.size()));
    ChartSeries series;
    series.reserve(m_staging.entries.size());
    for (int r = 0; r < KdigoTable->rowCount(); ++r) {
        const KdigoStaging::Entry &e = m_staging.entries[static_cast<std::size_t>(r)];
        KdigoTable->setItem(r, 0, cell(e.date.toString(dateFormat)));
        KdigoTable->setItem(r, 1, cell(e.time.toString(QStringLiteral("hh:mm:ss"))));
        KdigoTable->setItem(r, 2, cell(QString::number(e.volume)));
        KdigoTable->setItem(r, 3, cell(figure(e.intervalHours())));
        KdigoTable->setItem(r, 4, cell(figure(e.perKgHour)));
        KdigoTable->setItem(r, 5, cell(figure(e.rate6)));
        KdigoTable->setItem(r, 6, cell(figure(e.rate12)));
        KdigoTable->setItem(r, 7, cell(figure(e.rate24)));
        // An entry without a stage gets an empty cell, whereas the days table writes a dash.
        KdigoTable->setItem(r, 8, cell(e.stage ? QString::number(*e.stage) : QString()));
        if (e.perKgHour)
            series.append(static_cast<double>(e.at) / (24.0 * KdigoStaging::HourMs), *e.perKgHour, false);
    }
    KdigoTable->setUpdatesEnabled(true);
    DayStagesTable->setRowCount(static_cast<int>(m_staging.days.size()));
    for (int r = 0; r < DayStagesTable->rowCount(); ++r) {
        const KdigoStaging::Day &d = m_staging.days[static_cast<std::size_t>(r)];
        DayStagesTable->setItem(r, 0, cell(d.date.toString(dateFormat)));
        DayStagesTable->setItem(r, 1, cell(stageText(d.stage)));
    }
    Chart->setPoints(series);
}

void KdigoWindow::fitScreen()
{
    // 900 x 700 where there is room; at a large scale, or on a small screen, no
    // more than the screen's free area less the window frame, which is not known
    // before the window is shown.
    QScreen *screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (!screen) {
        resize(900, 700);
        return;
    }
    const QRect free = screen->availableGeometry();
    // An estimate of the window frame, which cannot be measured yet.
    const QSize frame(16, 48);
    // Example: a free area of 1366 × 728 less the frame is 1350 × 680, so the window becomes 900 ×
    // 680, unless the layout needs more.
    const QSize size = QSize(900, 700).boundedTo(free.size() - frame).expandedTo(minimumSizeHint());
    resize(size);
    QRect placed(QPoint(0, 0), size + frame);
    placed.moveCenter(free.center());
    // The window and its frame are centred on the free area but never placed left of it or above
    // it.
    move(std::max(placed.left(), free.left()), std::max(placed.top(), free.top()));
}

void KdigoWindow::keyPressEvent(QKeyEvent *event)
{
    // Only Escape without modifiers closes the window; every other key press goes on to QWidget.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void KdigoWindow::saveWeight()
{
    // The journal's usual save question.
    if (Dialogs::ask(Dialogs::questionBox(QStringLiteral("Подтвердите сохранение изменений"),
                                          QStringLiteral("Хотите занести текущую запись в базу данных?"))) !=
        DialogButton::Yes)
        return;
    // Checked after the question is answered, just before writing.
    if (!m_connection || !m_connection->isOpen())
        throw Error(QStringLiteral("База данных не открыта"));
    const JournalConnection::Gesture gesture(m_connection);
    // An Error thrown here leaves saveWeight before the button is disabled, so the button stays
    // enabled.
    KdigoStaging::saveWeight(*m_connection, m_patient, WeightEdit->value());
    // The button stays disabled until the weight changes again.
    SaveWeightButton->setEnabled(false);
}

} // namespace renkalo
