/*
 * Builds CSV text in an in-memory byte buffer and hands it to a QIODevice in chunks. Every field
 * writer calls startField first, which puts the separator before every field of a line except the
 * first. endLine closes the line with CR LF and writes the buffer out once it reaches FlushAt. The
 * destructor writes nothing, so callers must call flush after the last line.
 */
#include "CsvWriter.h"

#include "Errors.h"

#include <QIODevice>

#include <charconv>

namespace renkalo {

namespace {
// Size that triggers a write at the end of a line; one line may push the buffer past it.
constexpr qsizetype FlushAt = 64 * 1024;
}

CsvWriter::CsvWriter(QIODevice *device, char separator) : m_device(device), m_separator(separator)
{
    // The extra room lets the line that crosses the threshold usually fit without the buffer
    // growing.
    m_buffer.reserve(FlushAt + 1024);
}

CsvWriter::~CsvWriter() = default;

char CsvWriter::separatorFor(const QLocale &locale)
{
    return locale.decimalPoint() == u"," ? ';' : ',';
}

void CsvWriter::writeByteOrderMark()
{
    // Goes into the buffer without startField, so it is not counted as a field; it belongs before
    // the first field.
    m_buffer.append("\xEF\xBB\xBF");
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

void CsvWriter::startField()
{
    if (m_lineStarted)
        m_buffer.append(m_separator);
    m_lineStarted = true;
}

void CsvWriter::number(qint64 value)
{
    startField();
    char digits[24];
    // A qint64 has at most 19 digits plus a sign, so 24 bytes always suffice. to_chars writes no
    // terminator, hence the length taken from ptr. Numbers are never quoted.
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    m_buffer.append(digits, end - digits);
}

QByteArray CsvWriter::encoded(const QByteArray &utf8) const
{
    QByteArray out;
    // Encoded with this writer's separator, so the result fits only writers using the same one.
    appendEncoded(out, utf8.constData(), utf8.size(), m_separator);
    return out;
}

void CsvWriter::encodedFields(const QByteArray &fields)
{
    startField();
    // One separator goes before the whole joined string; the separators inside it are the
    // caller's.
    m_buffer.append(fields);
}

void CsvWriter::appendField(const char *data, qsizetype size)
{
    startField();
    appendEncoded(m_buffer, data, size, m_separator);
}

void CsvWriter::appendEncoded(QByteArray &out, const char *data, qsizetype size, char separator)
{
    bool quote = false;
    // This pass only decides whether to quote and stops at the first character that needs it. With
    // ',' as separator, a,b becomes "a,b" and say "x" becomes "say ""x""".
    for (qsizetype i = 0; i < size && !quote; ++i)
        quote = data[i] == separator || data[i] == '"' || data[i] == '\n' || data[i] == '\r';
    if (!quote) {
        out.append(data, size);
        return;
    }
    out.append('"');
    for (qsizetype i = 0; i < size; ++i) {
        if (data[i] == '"')
            out.append('"');
        out.append(data[i]);
    }
    out.append('"');
}

void CsvWriter::endLine()
{
    m_buffer.append("\r\n");
    m_lineStarted = false;
    if (m_buffer.size() >= FlushAt)
        flush();
}

void CsvWriter::flush()
{
    if (m_buffer.isEmpty())
        return;
    // A short write counts as a failure; the buffer is kept, so nothing buffered is lost.
    if (m_device->write(m_buffer) != m_buffer.size())
        throw Error(m_device->errorString());
    m_buffer.resize(0); // keeps the allocation
}

} // namespace renkalo
