#pragma once

#include <QByteArray>
#include <QLocale>
#include <QString>

class QIODevice;

namespace renkalo {

// Writes comma-separated values as spreadsheet programs read them: UTF-8 with a
// byte-order mark, fields quoted by RFC 4180 when they hold the separator, a quote
// or a line break, lines ended by CR LF. Buffered, so that a long export costs few
// writes and little memory.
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
    void number(qint64 value);
    // A field as it is written, quoted when it needs to be: for values repeated on
    // many lines, encoded once.
    QByteArray encoded(const QByteArray &utf8) const;
    // Fields encoded beforehand, joined by the separator.
    void encodedFields(const QByteArray &fields);
    void endLine();
    // Writes what is buffered; raises renkalo::Error when the device refuses.
    void flush();

    char separator() const { return m_separator; }

private:
    void appendField(const char *data, qsizetype size);
    void startField();
    static void appendEncoded(QByteArray &out, const char *data, qsizetype size, char separator);

    QIODevice *m_device;
    char m_separator;
    bool m_lineStarted = false;
    QByteArray m_buffer;
};

} // namespace renkalo
