/*
 * Writes a journal as CSV by letting the journal walker drive a visitor through the patients,
 * their days and each day's hours. The visitor writes a byte order mark and a header row when it
 * is built. Each hour then becomes one line with patient, date, time and volume. A day with no
 * hours becomes one line carrying only the daily volume. The patient and date are encoded once and
 * reused as a prefix, and times of day are cached by their milliseconds. finish must run after the
 * walk so the writer is flushed.
 */
#include "JournalCsvExport.h"

#include "CsvWriter.h"
#include "DayNumberText.h"
#include "JournalWalker.h"
#include "RegionalFormats.h"

#include <QHash>

namespace renkalo {

namespace {

class CsvVisitor : public JournalWalker::Visitor {
public:
    CsvVisitor(QIODevice *device, const QLocale &locale)
        : m_csv(device, CsvWriter::separatorFor(locale)), m_locale(locale)
    {
        m_csv.writeByteOrderMark();
        for (const char *title : {"Больной", "Дата", "Время", "Кол. мочи(мл)", "Суточный диурез(мл)"})
            m_csv.field(QByteArray(title));
        m_csv.endLine();
    }

    void patient(const JournalWalker::Patient &patient) override
    {
        // The stored name ends with a separator, so appending the encoded date gives a prefix that
        // encodedFields writes as two fields.
        m_patient = m_csv.encoded(patient.name.toUtf8()) + m_csv.separator();
    }
    void day(const JournalWalker::Day &day) override
    {
        // Patient and date, encoded once for all the day's lines.
        m_prefix =
            m_patient +
            m_csv.encoded(day.date ? RegionalFormats::dateText(*day.date, m_locale).toUtf8() : QByteArray());
        m_dayVolume = day.volume;
        // The count tells dayEnd whether this day already produced lines.
        m_hours = 0;
    }
    void hour(const JournalWalker::Hour &hour) override
    {
        ++m_hours;
        m_csv.encodedFields(m_prefix);
        m_csv.encodedFields(hour.time ? timeText(*hour.time) : QByteArray());
        if (hour.volume)
            m_csv.number(*hour.volume);
        else
            m_csv.encodedFields(QByteArray());
        // The daily diuresis column stays empty on hour lines.
        m_csv.encodedFields(QByteArray());
        m_csv.endLine();
    }
    void dayEnd() override
    {
        // A day with hours has already written its lines. Only an hourless day gets a line: for
        // SUTML 1500 it holds patient, date, two empty fields and 1500.
        if (m_hours > 0)
            return;
        m_csv.encodedFields(m_prefix);
        m_csv.encodedFields(QByteArray());
        m_csv.encodedFields(QByteArray());
        if (m_dayVolume)
            m_csv.number(*m_dayVolume);
        else
            m_csv.encodedFields(QByteArray());
        m_csv.endLine();
    }
    void finish() { m_csv.flush(); }

private:
    // The hours of a journal take few distinct times: formatting each once saves
    // most of the export's time.
    QByteArray timeText(double time)
    {
        qint64 days = 0;
        qint64 ms = 0;
        DayNumberText::split(time, days, ms);
        // A value with a day part is formatted each time and never cached, because the cache is
        // keyed by milliseconds of the day alone.
        if (days != 0)
            return m_csv.encoded(RegionalFormats::timeText(time, m_locale).toUtf8());
        const auto found = m_times.constFind(ms);
        if (found != m_times.constEnd())
            return *found;
        // Emptying the whole cache past 4096 entries bounds its memory on journals with many
        // distinct times.
        if (m_times.size() > 4096)
            m_times.clear();
        const QByteArray text = m_csv.encoded(RegionalFormats::timeText(time, m_locale).toUtf8());
        m_times.insert(ms, text);
        return text;
    }

    CsvWriter m_csv;
    QLocale m_locale;
    QByteArray m_patient;
    QByteArray m_prefix;
    std::optional<qint32> m_dayVolume;
    int m_hours = 0;
    QHash<qint64, QByteArray> m_times;
};

} // namespace

bool JournalCsvExport::write(sqlite3 *db, std::optional<qint32> patient, QIODevice *device,
                             const QLocale &locale)
{
    JournalWalker walker(db);
    CsvVisitor visitor(device, locale);
    const bool found = walker.walk(patient, visitor);
    // Flushes whether or not a patient was found, so the header row reaches the device even for an
    // empty result.
    visitor.finish();
    return found;
}

} // namespace renkalo
