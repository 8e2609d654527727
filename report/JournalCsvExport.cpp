#include "JournalCsvExport.h"

#include "CompiledFormats.h"
#include "CsvWriter.h"
#include "JournalWalker.h"
#include "VectorState.h"
#include "WalkPipe.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace renkalo {

namespace {

class CsvVisitor : public JournalWalker::Visitor {
public:
    CsvVisitor(QIODevice *device, const QLocale &locale)
        : m_csv(device, CsvWriter::separatorFor(locale)), m_formats(locale)
    {
        m_csv.writeByteOrderMark();
        for (const char *title : {"Больной", "Дата", "Время", "Кол. мочи(мл)", "Суточный диурез(мл)"})
            m_csv.field(QByteArray(title));
        m_csv.endLine();
    }

    void patient(const JournalWalker::Patient &patient) override
    {
        m_patient = m_csv.encoded(patient.name.toUtf8()) + m_csv.separator();
    }
    void day(const JournalWalker::Day &day) override
    {
        // Patient and date, encoded once for all the day's lines.
        m_text.resize(0);
        if (day.date)
            m_formats.appendDate(m_text, *day.date);
        m_prefix = m_patient + m_csv.encoded(m_text);
        m_dayVolume = day.volume;
        m_hours = 0;
    }
    void hour(const JournalWalker::Hour &hour) override
    {
        ++m_hours;
        m_csv.encodedFields(m_prefix);
        if (hour.time)
            m_csv.encodedFields(timeText(*hour.time));
        else
            m_csv.emptyField();
        if (hour.volume)
            m_csv.number(*hour.volume);
        else
            m_csv.emptyField();
        // The daily volume once, on the day's first line: the column sums to the
        // days' volumes.
        if (m_hours == 1 && m_dayVolume)
            m_csv.number(*m_dayVolume);
        else
            m_csv.emptyField();
        m_csv.endLine();
    }
    void dayEnd() override
    {
        if (m_hours > 0)
            return;
        m_csv.encodedFields(m_prefix);
        m_csv.emptyField();
        m_csv.emptyField();
        if (m_dayVolume)
            m_csv.number(*m_dayVolume);
        else
            m_csv.emptyField();
        m_csv.endLine();
    }
    void finish() { m_csv.flush(); }

private:
    // The hours of a journal take few distinct times: each is formatted once,
    // then found by its value.
    const QByteArray &timeText(double time)
    {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &time, sizeof bits);
        // The top bits of the product mix the exponent in: 1/24, 2/24 and 4/24 share
        // their mantissa.
        Time &slot = m_times[(bits * 0x9E3779B97F4A7C15ull) >> 56];
        if (!slot.used || slot.bits != bits) {
            slot.used = true;
            slot.bits = bits;
            m_text.resize(0);
            m_formats.appendTime(m_text, time);
            slot.text = m_csv.encoded(m_text);
        }
        return slot.text;
    }

    CsvWriter m_csv;
    CompiledFormats m_formats;
    QByteArray m_text;
    QByteArray m_patient;
    QByteArray m_prefix;
    std::optional<qint32> m_dayVolume;
    int m_hours = 0;
    static constexpr std::size_t TimeSlots = 256; // the product's top eight bits
    struct Time {
        bool used = false;
        std::uint64_t bits = 0;
        QByteArray text;
    };
    std::array<Time, TimeSlots> m_times;
};

} // namespace

bool JournalCsvExport::write(JournalSource db, std::optional<qint32> patient, QIODevice *device,
                             const QLocale &locale, JournalWalker::Unreadable *unreadable)
{
    JournalWalker walker(db);
    walker.setCheckLinks(true);
    // The rows are formatted on this thread, read on another.
    clearUpperVectorState();
    CsvVisitor visitor(device, locale);
    const bool found = WalkPipe(walker).run(patient, visitor);
    visitor.finish();
    if (unreadable)
        *unreadable = walker.unreadable();
    return found;
}

} // namespace renkalo
