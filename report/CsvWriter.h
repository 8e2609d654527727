#pragma once

#include <QByteArray>
#include <QLocale>
#include <QString>

#include <cstring>
#include <memory>

class QIODevice;

namespace renkalo {

// Writes comma-separated values as spreadsheet programs read them: UTF-8 with a
// byte-order mark, fields quoted by RFC 4180 when they hold the separator, a quote
// or a line break, a text that a spreadsheet would run as a formula (its first
// character one of = + - @, a tab or a carriage return) quoted and kept text by a
// leading ', lines ended by CR LF. Buffered, so that a long export costs few
// writes and little memory; the calls made for every line are inline.
class CsvWriter {
public:
    CsvWriter(QIODevice *device, char separator);
    ~CsvWriter();
    CsvWriter(const CsvWriter &) = delete;
    CsvWriter &operator=(const CsvWriter &) = delete;

    // ';' where the locale writes decimals with a comma (a spreadsheet there takes
    // ',' for the decimal point), else ','.
    static char separatorFor(const QLocale &locale = QLocale::system());

    void writeByteOrderMark();
    void field(const QString &text);
    void field(const QByteArray &utf8);
    void number(qint64 value)
    {
        startField();
        reserve(24);
        // Digits backwards, then the sign.
        char digits[24];
        char *p = digits + sizeof digits;
        quint64 magnitude = value < 0 ? 0 - static_cast<quint64>(value) : static_cast<quint64>(value);
        do {
            *--p = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude > 0);
        if (value < 0)
            *--p = '-';
        put(p, digits + sizeof digits - p);
    }
    void emptyField() { startField(); }
    // A field as it is written, quoted when it needs to be: for values repeated on
    // many lines, encoded once.
    QByteArray encoded(const QByteArray &utf8) const;
    // Fields encoded beforehand, joined by the separator.
    void encodedFields(const QByteArray &fields)
    {
        startField();
        reserve(fields.size());
        put(fields.constData(), fields.size());
    }
    void endLine()
    {
        reserve(2);
        put("\r\n", 2);
        m_lineStarted = false;
        if (m_size >= FlushAt)
            flush();
    }
    // Writes what is buffered; raises renkalo::Error when the device refuses.
    void flush();

    char separator() const { return m_separator; }

private:
    static constexpr qsizetype FlushAt = 64 * 1024;

    void startField()
    {
        if (m_lineStarted) {
            reserve(1);
            m_data[m_size++] = m_separator;
        }
        m_lineStarted = true;
    }
    void reserve(qsizetype more)
    {
        if (m_size + more > m_capacity)
            grow(more);
    }
    // After reserve().
    void put(const char *data, qsizetype size)
    {
        std::memcpy(m_data.get() + m_size, data, static_cast<std::size_t>(size));
        m_size += size;
    }
    void grow(qsizetype more);
    void appendField(const char *data, qsizetype size);
    static void appendEncoded(QByteArray &out, const char *data, qsizetype size, char separator);

    QIODevice *m_device;
    char m_separator;
    bool m_lineStarted = false;
    std::unique_ptr<char[]> m_data;
    qsizetype m_size = 0;
    qsizetype m_capacity = 0;
};

} // namespace renkalo
