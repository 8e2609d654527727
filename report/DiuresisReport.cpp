/*
 * Builds one patient's diuresis report. JournalWalker drives a visitor that copies the name, each
 * day and each hourly entry, along with a running total that restarts daily. When a weight is
 * known, every entry goes to KdigoStaging for the urine output per kilogram and the stages.
 */
#include "DiuresisReport.h"

#include "JournalWalker.h"

namespace renkalo {

namespace {

class ReportVisitor : public JournalWalker::Visitor {
public:
    explicit ReportVisitor(DiuresisReport &report) : m_report(report) {}

    void patient(const JournalWalker::Patient &patient) override { m_report.patientName = patient.name; }
    void day(const JournalWalker::Day &day) override
    {
        DiuresisReport::Day d;
        d.date = day.date;
        d.volume = day.volume;
        m_report.days.push_back(std::move(d));
        // The running total starts again at each day.
        m_total = 0;
    }
    void hour(const JournalWalker::Hour &hour) override
    {
        // This assumes the walker reports a day before that day's hours.
        DiuresisReport::Day &day = m_report.days.back();
        // Entries without a volume are still listed with the total so far, and hourlySum stays
        // empty until one entry has a volume.
        if (hour.volume) {
            m_total += *hour.volume;
            day.hourlySum = m_total;
        }
        day.hours.push_back({hour.time, hour.volume, m_total});
    }

private:
    DiuresisReport &m_report;
    qint64 m_total = 0;
};

} // namespace

std::optional<DiuresisReport> DiuresisReport::read(JournalSource db, qint32 patient, std::optional<double> typedWeight)
{
    DiuresisReport report;
    ReportVisitor visitor(report);
    JournalWalker walker(db);
    if (!walker.walk(patient, visitor))
        return std::nullopt;
    report.unreadable = walker.unreadable();
    const KdigoStaging::StoredWeight stored = KdigoStaging::readWeight(db, patient);
    report.refusedWeight = stored.refused;
    // A plausible stored weight wins; the typed weight is used only when none is stored, and that
    // includes a stored value that was refused.
    std::optional<double> weight = stored.kg;
    if (!weight)
        weight = typedWeight;
    if (weight) {
        std::vector<KdigoStaging::Input> entries;
        for (const Day &day : report.days)
            for (const Hour &hour : day.hours)
                entries.push_back({day.date, hour.time, hour.volume});
        report.kdigo = KdigoStaging::compute(entries, weight);
    }
    return report;
}

QString DiuresisReport::title() const
{
    return QStringLiteral("Дневник диуреза: %1").arg(patientName);
}

} // namespace renkalo
