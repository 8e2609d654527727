#include "CsvWriter.h"

#include "Errors.h"

#include <QIODevice>

#include <algorithm>

namespace renkalo {

CsvWriter::CsvWriter(QIODevice *device, char separator)
    : m_device(device), m_separator(separator), m_data(new char[FlushAt + 1024]), m_capacity(FlushAt + 1024)
{
}

CsvWriter::~CsvWriter() = default;

char CsvWriter::separatorFor(const QLocale &locale)
{
    return locale.decimalPoint() == u"," ? ';' : ',';
}

void CsvWriter::writeByteOrderMark()
{
    reserve(3);
    put("\xEF\xBB\xBF", 3);
}

void CsvWriter::field(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    appendField(utf8.constData(), utf8.size());
}

void CsvWriter::field(const QByteArray &utf8)
{
    appendField(utf8.constData(), utf8.size());
}

QByteArray CsvWriter::encoded(const QByteArray &utf8) const
{
    QByteArray out;
    appendEncoded(out, utf8.constData(), utf8.size(), m_separator);
    return out;
}

void CsvWriter::appendField(const char *data, qsizetype size)
{
    QByteArray out;
    appendEncoded(out, data, size, m_separator);
    encodedFields(out);
}

void CsvWriter::appendEncoded(QByteArray &out, const char *data, qsizetype size, char separator)
{
    // A text a spreadsheet would take for a formula (=HYPERLINK(…), @SUM(…), and
    // the signs and blanks it skips before one) gets a leading apostrophe, which
    // makes it text there, and quotes. Numbers are written by number(), never here.
    const bool formula = size > 0 && (data[0] == '=' || data[0] == '+' || data[0] == '-' || data[0] == '@' ||
                                      data[0] == '\t' || data[0] == '\r');
    bool quote = formula;
    for (qsizetype i = 0; i < size && !quote; ++i)
        quote = data[i] == separator || data[i] == '"' || data[i] == '\n' || data[i] == '\r';
    if (!quote) {
        out.append(data, size);
        return;
    }
    out.append('"');
    if (formula)
        out.append('\'');
    for (qsizetype i = 0; i < size; ++i) {
        if (data[i] == '"')
            out.append('"');
        out.append(data[i]);
    }
    out.append('"');
}

void CsvWriter::grow(qsizetype more)
{
    // A line longer than the buffer (a long name): the buffer grows to hold it.
    const qsizetype capacity = std::max(m_capacity * 2, m_size + more);
    std::unique_ptr<char[]> data(new char[static_cast<std::size_t>(capacity)]);
    std::memcpy(data.get(), m_data.get(), static_cast<std::size_t>(m_size));
    m_data = std::move(data);
    m_capacity = capacity;
}

void CsvWriter::flush()
{
    if (m_size == 0)
        return;
    if (m_device->write(m_data.get(), m_size) != m_size)
        throw Error(m_device->errorString());
    m_size = 0;
}

} // namespace renkalo
