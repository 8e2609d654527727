// The diuresis report's content, its CSV and its PDF, over real journal files.

#include "CompiledFormats.h"
#include "CsvWriter.h"
#include "DayNumberText.h"
#include "DiuresisReport.h"
#include "Errors.h"
#include "JournalCsvExport.h"
#include "JournalFixture.h"
#include "JournalWalker.h"
#include "RegionalFormats.h"
#include "ReportFixture.h"
#include "ReportPrinter.h"
#include "SqliteDatabase.h"
#include "SqliteStatement.h"

#include <QBuffer>
#include <QDate>
#include <QProcess>
#include <QTest>

using namespace renkalo;
using namespace renkalo::test;

namespace {

// Makes an SQL string literal by wrapping the text in single quotes and doubling each quote inside
// it. For example, O'Neil becomes 'O''Neil'. The fifth awkward name needs this to survive the
// INSERT.
QString sqlText(const QString &text)
{
    // The copy is needed because QString::replace changes its string in place, and the argument is
    // a const reference.
    return QLatin1Char('\'') + QString(text).replace(u'\'', QStringLiteral("''")) + QLatin1Char('\'');
}

// Patient IDs follow this list's order from 1, so awkwardRows and expectedLines can pair each name
// with its rows by index alone. Together the names cover both CSV separators, double quotes, bare
// and CRLF line breaks, an apostrophe, and 50 copies of one Cyrillic letter.
const QStringList awkwardNames{
    QStringLiteral("Запятая, и; точка с запятой"),  QStringLiteral("Кавычка \"в\" имени"),
    QStringLiteral("Перенос\nстроки\r\nи возврат"), QString(50, QChar(0x0416)),
    QStringLiteral("Smith, \"Jo\"; O'Neil"),
};

// Each patient: a day with two hours and a day without hours.
QByteArray awkwardRows()
{
    QString sql;
    // The dates are spliced in as a single digit after '2024-03-0', so this only works while the
    // list has at most eight names. With five names the latest date is 2024-03-06.
    for (int i = 0; i < awkwardNames.size(); ++i) {
        const int patient = i + 1;
        // The chained arg calls fill the lowest-numbered placeholder first. Here %1 gets the ID
        // and %2 gets the quoted name.
        sql += QStringLiteral("INSERT INTO fio (ID, fio) VALUES (%1, %2);\n")
                   .arg(patient)
                   .arg(sqlText(awkwardNames[i]));
        // Patient p gets day 10p (2024-03-0p, daily volume 1000+p) and day 10p+1 (the next date,
        // no daily volume). For p = 2 that gives day 20 on 2024-03-02 with 1002 and day 21 on
        // 2024-03-03 with NULL. The %2 placeholder appears twice, so both days link to the same
        // patient.
        sql += QStringLiteral(
                   "INSERT INTO SUT (ID, IDN, SUT, SUTML) VALUES (%1, %2, '2024-03-0%3 00:00:00', %4),"
                   " (%5, %2, '2024-03-0%6 00:00:00', NULL);\n")
                   .arg(patient * 10)
                   .arg(patient)
                   .arg(patient)
                   .arg(1000 + patient)
                   .arg(patient * 10 + 1)
                   .arg(patient + 1);
        // Both hours link to day 10p only, so the second day stays without hours. The 08:00 hour
        // holds 7p ml and the 13:30 hour holds NULL. Hours are stored on 1899-12-30, the same date
        // expectedLines formats times from.
        sql += QStringLiteral("INSERT INTO VREMIA (IDT, VREMIA, ML) VALUES (%1, '1899-12-30 08:00:00', %2),"
                              " (%1, '1899-12-30 13:30:00', NULL);\n")
                   .arg(patient * 10)
                   .arg(patient * 7);
    }
    return sql.toUtf8();
}

// What the file holds, as the lines the CSV should have.
QList<QStringList> expectedLines(const QLocale &locale, int only = 0)
{
    // The header row always comes first, even when `only` picks a patient who does not exist.
    QList<QStringList> lines{{"Больной", "Дата", "Время", "Кол. мочи(мл)", "Суточный диурез(мл)"}};
    const auto date = [&](int day) {
        // Dates are formatted for the locale under test, so one expectation serves every data row
        // of csvRoundTrip.
        return RegionalFormats::dateText(RegionalFormats::dayNumber(QDate(2024, 3, day)), locale);
    };
    const auto time = [&](int h, int m) {
        return RegionalFormats::timeText(RegionalFormats::dayNumber(QDate(1899, 12, 30), QTime(h, m)),
                                         locale);
    };
    for (int i = 0; i < awkwardNames.size(); ++i) {
        const int patient = i + 1;
        // Patient IDs start at 1, so the default of 0 can never clash with a real patient and
        // means "all of them".
        if (only && only != patient)
            continue;
        // The daily volume on the day's first line.
        lines << QStringList{awkwardNames[i], date(patient), time(8, 0), QString::number(patient * 7),
                             QString::number(1000 + patient)};
        // The second hour had a NULL volume, and the daily volume appears only on the day's first
        // line, so both volume cells are empty here.
        lines << QStringList{awkwardNames[i], date(patient), time(13, 30), "", ""};
        // A day with no hours still gets a line of its own. Its daily volume is NULL, so only the
        // name and date are filled in.
        lines << QStringList{awkwardNames[i], date(patient + 1), "", "", ""};
    }
    return lines;
}

// Exports through an in-memory buffer and returns the raw bytes, byte-order mark included. If
// `found` is given, it receives the return value of write, which is false for a patient the file
// does not hold (see csvRoundTrip).
QByteArray exportCsv(const QString &path, std::optional<qint32> patient, const QLocale &locale,
                     bool *found = nullptr)
{
    const SqliteDatabase db = SqliteDatabase::openExisting(path, nullptr, nullptr, true);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    const bool ok = JournalCsvExport::write(db.handle(), patient, &buffer, locale);
    if (found)
        *found = ok;
    return buffer.data();
}

QString writePdf(const QTemporaryDir &dir, const QByteArray &rows, qint32 patient)
{
    // The journal file is local to this call; only the PDF, written into the caller's directory,
    // is meant to outlast it.
    JournalFile file(rows);
    const SqliteDatabase db = SqliteDatabase::openExisting(file.path, nullptr, nullptr, true);
    const auto report = DiuresisReport::read(db.handle(), patient);
    if (!report)
        return {};
    const QString pdf = dir.filePath(QStringLiteral("report.pdf"));
    // The print time and locale are fixed so that pdfContents can look for the exact "Напечатано
    // 12.12.2026 15:04:05" line.
    ReportPrinter(*report, QDateTime(QDate(2026, 12, 12), QTime(15, 4, 5)),
                  QLocale(QLocale::Russian, QLocale::Russia))
        .writePdf(pdf);
    return pdf;
}


// A ward's journal: several patients' days entered in turn, their hours
// interleaved; links that lead nowhere or are not whole numbers.
QByteArray wardRows(int patients, int daysEach, int hoursEach)
{
    QByteArray sql;
    for (int p = 1; p <= patients; ++p)
        sql += "INSERT INTO fio (ID, fio) VALUES (" + QByteArray::number(p) + ", 'Больной " + QByteArray::number(p) + "');\n";
    // Each round of days runs the patients in descending order, so consecutive day IDs belong to
    // different patients. With 4 patients, day 1 is patient 4's, day 2 is patient 3's, and day 5
    // is patient 4's again.
    int dayId = 0;
    for (int d = 0; d < daysEach; ++d)
        for (int p = patients; p >= 1; --p) {
            // dayId numbers the days 1..patients*daysEach. These are the only IDs the hour rows
            // below link to; day d's date is 2024-05-(10+d).
            ++dayId;
            sql += "INSERT INTO SUT (ID, IDN, SUT, SUTML) VALUES (" + QByteArray::number(dayId) + ", " +
                   QByteArray::number(p) + ", '2024-05-" + QByteArray::number(10 + d) + " 00:00:00', " +
                   QByteArray::number(1000 + dayId) + ");\n";
        }
    // Hour by hour across the whole ward, every third day left without hours.
    for (int h = 0; h < hoursEach; ++h)
        for (int day = 1; day <= dayId; ++day)
            if (day % 3 != 0)
                sql += "INSERT INTO VREMIA (IDT, VREMIA, ML) VALUES (" + QByteArray::number(day) + ", '1899-12-30 " +
                       QByteArray::number(10 + h) + ":00:00', " + QByteArray::number(day * 100 + h) + ");\n";
    // Junk hours follow: a NULL link, a link to a missing day, a real, text, a negative link, a
    // numeric time on day 1, and a NULL time and volume on day 2. Because hours are inserted hour
    // by hour across all days, one day's hours lie far apart in ID order.
    sql += "INSERT INTO VREMIA (IDT, VREMIA, ML) VALUES (NULL, '1899-12-30 01:00:00', 1), (999, '1899-12-30 02:00:00', 2),"
           " (2.5, '1899-12-30 03:00:00', 3), ('4x', '1899-12-30 04:00:00', 4), (-1, '1899-12-30 05:00:00', 5),"
           " (1, 3.25, 6), (2, NULL, NULL);\n"
           // A link beyond the largest key, as a real: no day's.
           "INSERT INTO SUT (ID, IDN, SUT, SUTML) VALUES (9223372036854775807, 1, '2024-01-01', NULL);\n"
           "INSERT INTO VREMIA (IDT, VREMIA, ML) VALUES (9223372036854775808.0, '1899-12-30 08:00:00', 5);\n";
    return sql;
}

// What a walk hands its visitor, one line per row.
struct WalkLog : JournalWalker::Visitor {
    // One line per visitor call, so that two walks can be compared as plain string lists.
    QStringList lines;
    // Seventeen significant digits make any difference between two doubles visible in the text.
    // Absent values print as "-".
    static QString text(std::optional<double> v) { return v ? QString::number(*v, 'g', 17) : QStringLiteral("-"); }
    static QString text(std::optional<qint32> v) { return v ? QString::number(*v) : QStringLiteral("-"); }
    void patient(const JournalWalker::Patient &p) override { lines << QStringLiteral("P %1 %2").arg(p.id).arg(p.name); }
    void day(const JournalWalker::Day &d) override { lines << QStringLiteral("D %1 %2").arg(text(d.date), text(d.volume)); }
    void hour(const JournalWalker::Hour &h) override { lines << QStringLiteral("H %1 %2").arg(text(h.time), text(h.volume)); }
    void dayEnd() override { lines << QStringLiteral("E"); }
};

// The same, read the plain way: a query for each patient's days and each day's hours.
QStringList walkByQueries(sqlite3 *db, std::optional<qint32> only)
{
    WalkLog log;
    // Converts a column the way a walk is expected to read dates and times: text or blob is
    // parsed, NULL is absent, and a number is taken as a Julian day.
    const auto number = [](sqlite3_stmt *s, int c) -> std::optional<double> {
        switch (sqlite3_column_type(s, c)) {
        case SQLITE_TEXT:
        case SQLITE_BLOB:
            return DayNumberText::parse(reinterpret_cast<const char *>(sqlite3_column_text(s, c)));
        case SQLITE_NULL:
            return std::nullopt;
        default: {
            // Julian days of years 1 to 9999.
            const double day = DayNumberText::fromJulianDay(sqlite3_column_double(s, c));
            // Values outside the range are dropped instead of formatted, so huge or negative reals
            // give "-" in the log.
            return day >= -693593.0 && day < 2958466.0 ? std::optional<double>(day) : std::nullopt;
        }
        }
    };
    const auto volume = [](sqlite3_stmt *s, int c) -> std::optional<qint32> {
        // Only integer storage counts as a volume; reals, text and NULL all give an absent volume.
        return sqlite3_column_type(s, c) == SQLITE_INTEGER ? std::optional<qint32>(sqlite3_column_int(s, c)) : std::nullopt;
    };
    // With `only`, just that patient's row is read. Otherwise every patient is read in ID order.
    SqliteStatement patients(db, only ? QByteArray("SELECT ID, fio FROM fio WHERE ID = ?") : QByteArray("SELECT ID, fio FROM fio ORDER BY ID"));
    if (only)
        patients.bindInt(1, *only);
    while (patients.step()) {
        log.patient({static_cast<qint32>(patients.columnInt(0)), patients.columnText(1)});
        // A fresh query runs per patient and per day. This is the slow but obvious reading that
        // the walker's output is checked against.
        SqliteStatement days(db, QByteArray("SELECT ID, SUT, SUTML FROM SUT WHERE IDN = ? ORDER BY ID"));
        days.bindInt(1, patients.columnInt(0));
        while (days.step()) {
            log.day({number(days.handle(), 1), volume(days.handle(), 2)});
            // NOT INDEXED keeps SQLite from using any index on VREMIA. The reference order then
            // cannot depend on which index walkOrder_data left in place.
            SqliteStatement hours(db, QByteArray("SELECT VREMIA, ML FROM VREMIA NOT INDEXED WHERE IDT = ? ORDER BY ID"));
            // The hour query binds the integer day ID, so links stored as 2.5, '4x' or NULL never
            // match any day.
            hours.bindInt(1, days.columnInt(0));
            while (hours.step())
                log.hour({number(hours.handle(), 0), volume(hours.handle(), 1)});
            // dayEnd is logged after every day, including days with no hours, so the walker must
            // emit it the same way.
            log.dayEnd();
        }
    }
    return log.lines;
}

// A device that takes `room` bytes, then refuses.
class FullDevice : public QIODevice {
public:
    // The device opens itself write-only here, so it can be handed straight to the export.
    explicit FullDevice(qint64 room) : m_room(room) { open(QIODevice::WriteOnly); }
    // Counts only accepted bytes. A write that would go past the room is refused whole, so taken
    // never exceeds the room.
    qint64 taken = 0;

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *, qint64 size) override
    {
        // Example with room 100: a 60-byte write is taken, and a second 60-byte write is refused
        // because 120 > 100, leaving taken at 60.
        if (taken + size > m_room) {
            // The export is expected to carry this text into the Error it throws;
            // exportAcrossThreads compares the message word for word.
            setErrorString(QStringLiteral("No space left on device"));
            return -1;
        }
        taken += size;
        return size;
    }

private:
    qint64 m_room;
};

} // namespace

class TestReport : public QObject {
    Q_OBJECT
private slots:
    // Names with separators, quotes, line breaks, 50 Cyrillic letters come back
    // from an independent reader as the journal holds them, under either
    // separator; the file starts with the byte-order mark.
    void csvRoundTrip_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<char>("separator");
        // Each row pairs a locale with the separator CsvWriter is expected to choose for it;
        // Russian and German share ';'.
        QTest::newRow("ru_RU") << QLocale(QLocale::Russian, QLocale::Russia) << ';';
        QTest::newRow("en_US") << QLocale(QLocale::English, QLocale::UnitedStates) << ',';
        QTest::newRow("de_DE") << QLocale(QLocale::German, QLocale::Germany) << ';';
    }
    void csvRoundTrip()
    {
        QFETCH(QLocale, locale);
        QFETCH(char, separator);
        // The separator is checked first, because the same value is then used to parse the export.
        QCOMPARE(CsvWriter::separatorFor(locale), separator);
        JournalFile file(awkwardRows());
        const QByteArray csv = exportCsv(file.path, std::nullopt, locale);
        // The three bytes are the UTF-8 byte-order mark; mid(3) below strips it before parsing.
        QVERIFY(csv.startsWith("\xEF\xBB\xBF"));
        QCOMPARE(readCsv(csv.mid(3), separator), expectedLines(locale));
        // Checked on the raw bytes: the header's first field is written unquoted, followed
        // directly by the separator.
        QVERIFY(csv.mid(3).startsWith(QStringLiteral("Больной%1Дата").arg(QLatin1Char(separator)).toUtf8()));

        bool found = false;
        // Exporting only patient 3 must give exactly that patient's three lines after the header.
        QCOMPARE(readCsv(exportCsv(file.path, 3, locale, &found).mid(3), separator),
                 expectedLines(locale, 3));
        QVERIFY(found);
        // For an absent patient the header is still written, so the file has one line and `found`
        // is false.
        QCOMPARE(readCsv(exportCsv(file.path, 99, locale, &found).mid(3), separator).size(), 1);
        QVERIFY(!found);
    }

    // The grids' formats: Russian dates and times, volumes in plain digits.
    void csvRussianFormats()
    {
        // Adds a 09:15 hour with 12345 ml to day 11 of the shared sample rows.
        JournalFile file(sampleRows +
                         "INSERT INTO VREMIA (IDT, VREMIA, ML) VALUES (11, '1899-12-30 09:15:00', 12345);");
        // value() returns an empty list for a missing index, so a short export fails the
        // comparisons below instead of crashing.
        const QList<QStringList> lines =
            readCsv(exportCsv(file.path, 1, QLocale(QLocale::Russian, QLocale::Russia)).mid(3), ';');
        QCOMPARE(lines.value(1), (QStringList{"Иванов Иван Иванович", "01.03.2024", "08:00:00", "50", "1500"}));
        QCOMPARE(lines.value(2), (QStringList{"Иванов Иван Иванович", "01.03.2024", "09:00:00", "60", ""}));
        QCOMPARE(lines.value(4), (QStringList{"Иванов Иван Иванович", "02.03.2024", "08:00:00", "80", "1700"}));
        // 12345 must come out as plain digits, without the digit grouping a Russian locale would
        // otherwise apply.
        QCOMPARE(lines.value(5),
                 (QStringList{"Иванов Иван Иванович", "02.03.2024", "09:15:00", "12345", ""}));
        // The header plus five lines for the first patient's two days.
        QCOMPARE(lines.size(), 6);
        // Petrov's day has no hours: its daily volume; the orphan day and hour are nobody's.
        const QList<QStringList> all = readCsv(
            exportCsv(file.path, std::nullopt, QLocale(QLocale::Russian, QLocale::Russia)).mid(3), ';');
        // The last line of the full export is Petrov's hourless day, with the daily volume 900 in
        // the last column.
        QCOMPARE(all.last(), (QStringList{"Петров Пётр Петрович", "05.03.2024", "", "", "900"}));
        QCOMPARE(all.size(), 7);
    }

    // Nothing recorded is dropped without a word: the daily volume of a day with
    // hours is on its first line, a date kept as a blob of text is read as the
    // grids read it, and every value that cannot be read (volumes as text, 12.7,
    // 2^63 - 1; a link of 1.5 that loses a day and its hours) is named with its
    // table, key and column.
    void csvNamesUnreadableValues()
    {
        // Day 10 has a blob date, day 11 a text volume, and day 12 a link of 1.5. Hours 100–102
        // have unreadable volumes, 103 hangs off the lost day 12, 104 has a text link, 105 a text
        // time, and 106 is all NULL.
        JournalFile file("INSERT INTO fio (ID, fio) VALUES (1, 'А');\n"
                         "INSERT INTO SUT (ID, IDN, SUT, SUTML) VALUES (10, 1, CAST('2024-03-01 00:00:00' AS BLOB), 2072),"
                         " (11, 1, '2024-03-02 00:00:00', 'много'), (12, 1.5, '2024-03-03 00:00:00', 900);\n"
                         "INSERT INTO VREMIA (ID, IDT, VREMIA, ML) VALUES (100, 10, '1899-12-30 08:00:00', 'abc'),"
                         " (101, 10, '1899-12-30 09:00:00', 12.7), (102, 10, '1899-12-30 10:00:00', 9223372036854775807),"
                         " (103, 12, '1899-12-30 08:00:00', 5), (104, '10x', '1899-12-30 08:00:00', 6),"
                         " (105, 10, 'полдень', 7), (106, 10, NULL, NULL);\n");
        // Day 10's hours keep their lines with the unreadable volumes left empty, and 2072 stays
        // on the first line. Hour 105 loses its time but keeps its 7 ml. Day 12 and its hour 103
        // are gone.
        const QList<QStringList> expected{
            {"Больной", "Дата", "Время", "Кол. мочи(мл)", "Суточный диурез(мл)"},
            {"А", "01.03.2024", "08:00:00", "", "2072"},
            {"А", "01.03.2024", "09:00:00", "", ""},
            {"А", "01.03.2024", "10:00:00", "", ""},
            {"А", "01.03.2024", "", "7", ""},
            {"А", "01.03.2024", "", "", ""},
            {"А", "02.03.2024", "", "", ""},
        };
        // Only unreadable values are named, never NULLs; hour 106 and day 10's blob date do not
        // appear. The expected order is the export's own, not the order of the table keys.
        const QStringList named{"table VREMIA, ID 100, column ML: 'abc'",
                                "table VREMIA, ID 101, column ML: '12.7'",
                                "table VREMIA, ID 102, column ML: '9223372036854775807'",
                                "table VREMIA, ID 105, column VREMIA: 'полдень'",
                                "table SUT, ID 11, column SUTML: 'много'",
                                "table SUT, ID 12, column IDN: '1.5'",
                                "table VREMIA, ID 104, column IDT: '10x'"};
        // The same output and the same named values are expected whether every patient is exported
        // or only patient 1.
        for (const std::optional<qint32> patient : {std::optional<qint32>(), std::optional<qint32>(1)}) {
            const SqliteDatabase db = SqliteDatabase::openExisting(file.path, nullptr, nullptr, true);
            QBuffer buffer;
            buffer.open(QIODevice::WriteOnly);
            JournalWalker::Unreadable unreadable;
            QVERIFY(JournalCsvExport::write(db.handle(), patient, &buffer, QLocale(QLocale::Russian, QLocale::Russia),
                                            &unreadable));
            QCOMPARE(readCsv(buffer.data().mid(3), ';'), expected);
            QCOMPARE(unreadable.lines(), named);
            // The Russian wording lists the same entries in the same order; entry 1 is hour 101.
            QCOMPARE(unreadable.russianLines().value(1), QStringLiteral("таблица VREMIA, запись с ID 101, поле ML: «12.7»"));
        }
    }

    // A long list stops after 20 with how many more; a long stored text is cut.
    void unreadableListIsBounded()
    {
        // The first hour's time is a string of a million 'x', built by SQLite's printf repeating
        // the %c character to the given precision.
        QByteArray rows = "INSERT INTO fio (ID, fio) VALUES (1, 'А');\n"
                          "INSERT INTO SUT (ID, IDN, SUT, SUTML) VALUES (1, 1, '2024-03-01 00:00:00', 1);\n"
                          "INSERT INTO VREMIA (IDT, VREMIA, ML) VALUES (1, printf('%.*c', 1000000, 'x'), 1)";
        // 24 more hours with text volumes. Together with the long time, that makes 25 unreadable
        // values.
        for (int i = 0; i < 24; ++i)
            rows += ", (1, '1899-12-30 08:00:00', 'x')";
        JournalFile file(rows + ";\n");
        const SqliteDatabase db = SqliteDatabase::openExisting(file.path, nullptr, nullptr, true);
        const auto report = DiuresisReport::read(db.handle(), 1);
        QVERIFY(report);
        const QStringList lines = report->unreadable.lines();
        // count() reports all 25 values even though the list is cut.
        QCOMPARE(report->unreadable.count(), 25);
        // 20 named values plus one closing line saying how many were left out: 25 − 20 = 5.
        QCOMPARE(lines.size(), 21);
        // The stored text is cut to 80 characters and marked with an ellipsis, rather than copying
        // the whole million into the message.
        QCOMPARE(lines.first(), QStringLiteral("table VREMIA, ID 1, column VREMIA: '%1…'").arg(QString(80, u'x')));
        QCOMPARE(lines.last(), QStringLiteral("and 5 more"));
        QCOMPARE(report->unreadable.russianLines().last(), QStringLiteral("и ещё 5"));
    }

    // A file that is not a journal is refused before anything is written.
    void csvRefusesOtherFiles()
    {
        // A file holding only an unrelated table is not a journal.
        JournalFile file("", "CREATE TABLE other (x INTEGER);");
        const SqliteDatabase db = SqliteDatabase::openExisting(file.path, nullptr, nullptr, true);
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        // The export throws Error for such a file.
        QVERIFY_THROWS_EXCEPTION(Error, JournalCsvExport::write(db.handle(), std::nullopt, &buffer));
        // The empty buffer shows that not even the byte-order mark was written before the refusal.
        QVERIFY(buffer.data().isEmpty());
    }

    // The walk goes on from one day to the next where it can and seeks where it
    // must: a ward's interleaved days and hours, links that are not days, each
    // in the order of the plain per-day reading, under the old index and the new.
    void walkOrder_data()
    {
        QTest::addColumn<QByteArray>("index");
        // The first row keeps the fixture's own indexes; the other rows rebuild VREMIA_IDT on the
        // link alone, or drop both indexes.
        QTest::newRow("hours' values in the index") << QByteArray();
        QTest::newRow("link alone") << QByteArray("DROP INDEX VREMIA_IDT; CREATE INDEX VREMIA_IDT ON VREMIA (IDT);");
        QTest::newRow("no index") << QByteArray("DROP INDEX VREMIA_IDT; DROP INDEX SUT_IDN;");
    }
    void walkOrder()
    {
        QFETCH(QByteArray, index);
        // 4 patients, 5 days each and 6 hours per day, with the chosen index change appended after
        // the rows.
        JournalFile file(wardRows(4, 5, 6) + index);
        const SqliteDatabase db = SqliteDatabase::openExisting(file.path, nullptr, nullptr, true);
        const QStringList all = walkByQueries(db.handle(), std::nullopt);
        // A check that the rows really loaded: the patient, day, end and hour lines together must
        // exceed the 120 planned hours.
        QVERIFY(all.size() > 4 * 5 * 6);
        // Patients 3 and 4 own the first day IDs (day 1 is patient 4's), and patient 1 owns the
        // last ID of each round.
        for (const std::optional<qint32> patient : {std::optional<qint32>(), std::optional<qint32>(1),
                                                   std::optional<qint32>(3), std::optional<qint32>(4)}) {
            WalkLog log;
            JournalWalker(db.handle()).walk(patient, log);
            // The walker's log must match the per-day query reading line for line, including
            // dayEnd lines and absent values.
            QCOMPARE(log.lines, walkByQueries(db.handle(), patient));
        }
    }

    // The formats compiled once write what QLocale writes, in every locale Qt
    // knows, for dates from the calendar's edges, every month and day of the
    // week, and times around noon and midnight.
    void compiledFormatsMatchQLocale()
    {
        // Besides real calendar dates, the list includes a negative fractional day, a fractional
        // day and enormous values, so the compiled path must agree with QLocale on out-of-range
        // input too.
        QList<double> dates{RegionalFormats::dayNumber(QDate(2024, 3, 1)),
                                  RegionalFormats::dayNumber(QDate(1999, 12, 31)),
                                  RegionalFormats::dayNumber(QDate(1000, 1, 9)),
                                  RegionalFormats::dayNumber(QDate(9999, 12, 31)),
                                  RegionalFormats::dayNumber(QDate(812, 7, 4)),
                                  -700.25,
                                  45000.5,
                                  9223372036854773760.0,
                                  1e300};
        // Every month's name and every day's.
        for (int n = 1; n <= 12; ++n)
            dates << RegionalFormats::dayNumber(QDate(2023, n, n + 10));
        // Times start at 0 and are built on 1899-12-30, like the times stored in the journal.
        QList<double> times{0.0};
        for (const QTime t : {QTime(0, 0, 1), QTime(0, 59, 59), QTime(9, 5, 7), QTime(12, 0), QTime(12, 30, 1),
                              QTime(13, 0), QTime(23, 59, 59, 999)})
            times << RegionalFormats::dayNumber(QDate(1899, 12, 30), t);
        // Fractional, negative and enormous day numbers, used as times.
        times << 2.75 << -1.5 << 9.3e18 << 1e300;
        // These count the locales whose date or time format the compiled path could take on.
        int compiledDates = 0;
        int compiledTimes = 0;
        const QList<QLocale> locales =
            QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
        for (const QLocale &locale : locales) {
            // One CompiledFormats is built per locale, and all dates and times are run through it.
            const CompiledFormats formats(locale);
            compiledDates += formats.compiledDate();
            compiledTimes += formats.compiledTime();
            for (const double date : dates) {
                QByteArray text;
                formats.appendDate(text, date);
                // The bytes are compared as UTF-8 against RegionalFormats' text for the same
                // locale.
                QCOMPARE(QString::fromUtf8(text), RegionalFormats::dateText(date, locale));
            }
            for (const double time : times) {
                QByteArray text;
                formats.appendTime(text, time);
                QCOMPARE(QString::fromUtf8(text), RegionalFormats::timeText(time, locale));
            }
        }
        // Most locales' formats are numbers, names and signs.
        QVERIFY2(compiledDates > locales.size() / 2 && compiledTimes > locales.size() / 2,
                 qPrintable(QStringLiteral("%1 %2 of %3").arg(compiledDates).arg(compiledTimes).arg(locales.size())));
        // Russian dates and US times must take the compiled path specifically, not merely match.
        QVERIFY(CompiledFormats(QLocale(QLocale::Russian, QLocale::Russia)).compiledDate());
        QVERIFY(CompiledFormats(QLocale(QLocale::English, QLocale::UnitedStates)).compiledTime());
    }

    // The rows are read on a thread of their own: a device that refuses a write
    // mid-way stops the reading (no thread left waiting) and its error is raised;
    // a patient of many batches comes out whole.
    void exportAcrossThreads()
    {
        // Day 1 gets 60000 hours with volumes 0..59999, generated by a recursive CTE. Day 2 has
        // only a daily volume of 7, and day 1's daily volume is NULL.
        QByteArray rows = "INSERT INTO fio (ID, fio) VALUES (1, 'Б');\n"
                          "INSERT INTO SUT (ID, IDN, SUT, SUTML) VALUES (1, 1, '2024-01-01', NULL), (2, 1, '2024-01-02', 7);\n"
                          "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 59999)"
                          " INSERT INTO VREMIA (IDT, VREMIA, ML) SELECT 1, '1899-12-30 08:00:00', i FROM n;\n";
        JournalFile file(rows);
        const SqliteDatabase db = SqliteDatabase::openExisting(file.path, nullptr, nullptr, true);
        const QLocale russian(QLocale::Russian, QLocale::Russia);
        // Each room is smaller than the full CSV, so every export must fail. Room 0 refuses the
        // very first write.
        for (const qint64 room : {qint64(0), qint64(100), qint64(300000)}) {
            FullDevice device(room);
            try {
                JournalCsvExport::write(db.handle(), std::nullopt, &device, russian);
                // Reached only if write returns normally despite the refusal.
                QFAIL("the refused write was not reported");
            } catch (const Error &e) {
                QCOMPARE(e.message(), QStringLiteral("No space left on device"));
            }
            // No bytes were accepted past the room, since the device refuses any write that would
            // cross it.
            QVERIFY(device.taken <= room);
        }
        // The same connection exports in full after the three failures.
        const QList<QStringList> lines = readCsv(exportCsv(file.path, 1, russian).mid(3), ';');
        // Header, then 60000 hour lines, then one line for day 2.
        QCOMPARE(lines.size(), 1 + 60000 + 1);
        // Day 1's daily volume is NULL, so its first line has an empty last column.
        QCOMPARE(lines[1], (QStringList{"Б", "01.01.2024", "08:00:00", "0", ""}));
        QCOMPARE(lines[60000], (QStringList{"Б", "01.01.2024", "08:00:00", "59999", ""}));
        QCOMPARE(lines.last(), (QStringList{"Б", "02.01.2024", "", "", "7"}));
        // The connection is free again on this thread.
        WalkLog log;
        // Walking on this thread must still succeed once the failed exports have ended their
        // reading.
        QVERIFY(JournalWalker(db.handle()).walk(1, log));
    }

    // The days with their entries, running totals, sums and differences.
    void reportContent()
    {
        // Adds an hour with NULL volume to day 11, and a day 14 for patient 1 with neither date
        // nor volume.
        JournalFile file(sampleRows +
                         "INSERT INTO VREMIA (IDT, VREMIA, ML) VALUES (11, '1899-12-30 09:00:00', NULL);"
                         "INSERT INTO SUT (ID, IDN, SUT, SUTML) VALUES (14, 1, NULL, NULL);");
        const SqliteDatabase db = SqliteDatabase::openExisting(file.path, nullptr, nullptr, true);
        const auto report = DiuresisReport::read(db.handle(), 1);
        QVERIFY(report);
        QCOMPARE(report->patientName, QStringLiteral("Иванов Иван Иванович"));
        // The added day 14 is the third.
        QCOMPARE(report->days.size(), std::size_t(3));
        const DiuresisReport::Day &first = report->days[0];
        QCOMPARE(first.date, RegionalFormats::dayNumber(QDate(2024, 3, 1)));
        QCOMPARE(first.hours.size(), std::size_t(3));
        QCOMPARE(first.hours[2].runningTotal, 180);
        QCOMPARE(first.hourlySum, 180);
        // The CSV test shows this day's volume as 1500, so 1500 − 180 = 1320.
        QCOMPARE(first.difference(), 1320);
        const DiuresisReport::Day &second = report->days[1];
        QCOMPARE(second.hours.size(), std::size_t(2));
        QCOMPARE(second.hours[1].runningTotal, 80);
        // A NULL hour keeps the running total at the previous 80 instead of resetting it.
        QVERIFY(!second.hours[1].volume);
        // 1700 − 80: the NULL hour adds nothing to the sum.
        QCOMPARE(second.difference(), 1620);
        const DiuresisReport::Day &empty = report->days[2];
        // With no date and no volume, the day also has no hourly sum and no difference.
        QVERIFY(!empty.date && !empty.volume && !empty.hourlySum && !empty.difference());
        // A patient ID the journal does not hold gives no report at all.
        QVERIFY(!DiuresisReport::read(db.handle(), 42));
    }

    // The PDF's text: the name, the time of printing, the dates and times in the
    // regional format, the volumes, the page numbers; its title and creator.
    void pdfContents()
    {
        // The text check relies on poppler's pdftotext; without it the test is skipped, not
        // failed.
        if (!popplerAvailable())
            QSKIP("pdftotext is not installed (poppler-utils)");
        QTemporaryDir dir;
        const QString pdf = writePdf(dir, sampleRows, 1);
        const QString text = test::pdfText(pdf);
        // The times and days come from the sample rows, and 1320 and 1620 are the two differences
        // checked in reportContent.
        for (const char *expected :
             {"Иванов Иван Иванович", "Напечатано 12.12.2026 15:04:05", "01.03.2024", "02.03.2024", "1500",
              "1700", "1320", "1620", "08:00:00", "10:00:00", "180", "Суточный диурез",
              "Почасовой диурез за 01.03.2024", "стр. 1 из "})
            QVERIFY2(text.contains(QString::fromUtf8(expected)), expected);
        QProcess info;
        // pdfinfo prints the document's title, creator and page size. The output is read only
        // after the process has finished.
        info.start(QStringLiteral("pdfinfo"), {pdf});
        info.waitForFinished();
        const QString meta = QString::fromUtf8(info.readAllStandardOutput());
        QVERIFY2(meta.contains(QStringLiteral("Дневник диуреза: Иванов Иван Иванович")), qPrintable(meta));
        QVERIFY(meta.contains(QStringLiteral("Renkalo")));
        QVERIFY(meta.contains(QStringLiteral("A4")));
    }

    // The charts are drawn: the ribbon's red stands below the daily table.
    void pdfChartIsDrawn()
    {
        // Needs poppler's pdftoppm to render the first page.
        if (!popplerAvailable())
            QSKIP("pdftoppm is not installed (poppler-utils)");
        QTemporaryDir dir;
        const QImage page = pdfPage(writePdf(dir, sampleRows, 1), 1, dir);
        QVERIFY(!page.isNull());
        int red = 0;
        int highest = page.height();
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x) {
                const QColor c = page.pixelColor(x, y);
                // Only strongly red pixels count, so black text and gray rules do not.
                if (c.red() > 150 && c.green() < 60 && c.blue() < 60) {
                    ++red;
                    highest = std::min(highest, y);
                }
            }
        QVERIFY2(red > 20, qPrintable(QString::number(red)));
        // The topmost red pixel must lie below the first eighth of the page, where the header and
        // daily table are expected.
        QVERIFY(highest > page.height() / 8); // below the header and the table
    }

    // 400 days: the table runs over pages, its header and the page's header on
    // each, every date once, "стр. N из M" counting them all.
    void pdfPaginates()
    {
        if (!popplerAvailable())
            QSKIP("pdftotext is not installed (poppler-utils)");
        // The days omit the ID column, so the database assigns them; each day's volume is 1000 +
        // its index.
        QByteArray rows = "INSERT INTO fio (ID, fio) VALUES (1, 'Долгий Лежащий Больной');\nINSERT INTO SUT "
                          "(IDN, SUT, SUTML) VALUES ";
        for (int d = 0; d < 400; ++d)
            rows += (d ? ", (1, '" : "(1, '") +
                    QDate(2023, 1, 1).addDays(d).toString(Qt::ISODate).toLatin1() + "', " +
                    QByteArray::number(1000 + d) + ")";
        rows += ";\n";
        QTemporaryDir dir;
        const QString pdf = writePdf(dir, rows, 1);
        const int pages = pdfPageCount(pdf);
        // 400 daily rows must run to at least eight pages.
        QVERIFY2(pages >= 8, qPrintable(QString::number(pages)));
        QString all;
        for (int n = 1; n <= pages; ++n) {
            const QString text = test::pdfText(pdf, n);
            QVERIFY2(text.contains(QStringLiteral("Долгий Лежащий Больной")), qPrintable(QString::number(n)));
            // Each page must number itself against the final page count.
            QVERIFY2(text.contains(QStringLiteral("стр. %1 из %2").arg(n).arg(pages)), qPrintable(text));
            // The last page is exempt from the daily table's header check.
            if (n < pages)
                QVERIFY2(text.contains(QStringLiteral("Суточный диурез (мл)")),
                         qPrintable(QString::number(n)));
            all += text;
        }
        // Every 37th date is sampled (11 dates). The trailing space separates the date from the
        // next cell in the extracted text.
        for (int d = 0; d < 400; d += 37) {
            const QString row = QDate(2023, 1, 1).addDays(d).toString(QStringLiteral("dd.MM.yyyy"));
            QVERIFY2(all.contains(row + QStringLiteral(" ")), qPrintable(row));
        }
        // 1399 is the last day's volume, 1000 + 399.
        QVERIFY(all.contains(QStringLiteral("1399")));
    }

    // A day's hourly table that fits on a page is moved whole to the next page
    // rather than split.
    void hourlyTableKeptTogether()
    {
        if (!popplerAvailable())
            QSKIP("pdftotext is not installed (poppler-utils)");
        QByteArray rows =
            "INSERT INTO fio (ID, fio) VALUES (1, 'Б');\nINSERT INTO SUT (ID, IDN, SUT, SUTML) VALUES ";
        // 30 days fill the daily table, which pushes the hourly tables of days 1 and 2 toward a
        // page break.
        for (int d = 0; d < 30; ++d)
            rows += (d ? ", (" : "(") + QByteArray::number(d + 1) + ", 1, '" +
                    QDate(2024, 1, 1).addDays(d).toString(Qt::ISODate).toLatin1() + "', 2000)";
        rows += ";\nINSERT INTO VREMIA (IDT, VREMIA, ML) VALUES ";
        // 24 entries each at five past the hour, so that times cannot be confused with whole hours
        // elsewhere.
        for (int day : {1, 2})
            for (int h = 0; h < 24; ++h)
                rows += QByteArray(day == 1 && h == 0 ? "(" : ", (") + QByteArray::number(day) +
                        ", '1899-12-30 " + QTime(h, 5).toString(QStringLiteral("HH:mm:ss")).toLatin1() +
                        "', " + QByteArray::number(100 + h) + ")";
        rows += ";\n";
        QTemporaryDir dir;
        const QString pdf = writePdf(dir, rows, 1);
        const int pages = pdfPageCount(pdf);
        int tablesSeen = 0;
        for (int n = 1; n <= pages; ++n) {
            const QString text = test::pdfText(pdf, n);
            // A table is counted on the page that shows its heading, and that same page must hold
            // all 24 of its times.
            for (const char *day : {"01.01.2024", "02.01.2024"}) {
                if (!text.contains(QStringLiteral("Почасовой диурез за ") + QLatin1String(day)))
                    continue;
                ++tablesSeen;
                for (int h = 0; h < 24; ++h)
                    QVERIFY2(
                        text.contains(QTime(h, 5).toString(QStringLiteral("HH:mm:ss"))),
                        qPrintable(QStringLiteral("%1 %2 on page %3").arg(QLatin1String(day)).arg(h).arg(n)));
            }
        }
        // Each of the two headings appears on exactly one page, and never again on the page a
        // split would have continued on.
        QCOMPARE(tablesSeen, 2);
    }

    // Ten days of 24 entries: the days follow one another, two to a page, rather
    // than one half-empty page each; a day's heading, all its entries and its
    // chart stay on one page.
    void daysShareAPage()
    {
        if (!popplerAvailable())
            QSKIP("pdftotext is not installed (poppler-utils)");
        QByteArray rows = "INSERT INTO fio (ID, fio) VALUES (1, 'Б');\nINSERT INTO SUT (ID, IDN, SUT, SUTML) VALUES ";
        // Ten days, 11 to 20 January, each with a daily volume of 2000.
        for (int d = 1; d <= 10; ++d)
            rows += (d > 1 ? ", (" : "(") + QByteArray::number(d) + ", 1, '2024-01-" +
                    QByteArray::number(10 + d) + "', 2000)";
        rows += ";\nINSERT INTO VREMIA (IDT, VREMIA, ML) VALUES ";
        // The volumes d*1000+h make each entry's number distinct, for example 3005 for day 3 at
        // 05:00.
        for (int d = 1; d <= 10; ++d)
            for (int h = 0; h < 24; ++h)
                rows += QByteArray(d == 1 && h == 0 ? "(" : ", (") + QByteArray::number(d) + ", '1899-12-30 " +
                        QTime(h, 0).toString(QStringLiteral("HH:mm:ss")).toLatin1() + "', " +
                        QByteArray::number(d * 1000 + h) + ")";
        rows += ";\n";
        QTemporaryDir dir;
        const QString pdf = writePdf(dir, rows, 1);
        const int pages = pdfPageCount(pdf);
        // With two days to a page the ten days need five pages, so more than six means days were
        // spread out.
        QVERIFY2(pages <= 6, qPrintable(QString::number(pages)));
        int days = 0;
        for (int n = 1; n <= pages; ++n) {
            const QString text = test::pdfText(pdf, n);
            for (int d = 1; d <= 10; ++d) {
                if (!text.contains(QStringLiteral("Почасовой диурез за %1.01.2024").arg(10 + d)))
                    continue;
                ++days;
                for (int h = 0; h < 24; ++h)
                    QVERIFY2(text.contains(QString::number(d * 1000 + h)),
                             qPrintable(QStringLiteral("day %1, entry %2, page %3").arg(d).arg(h).arg(n)));
                // The day's chart title must be on the same page as its heading.
                QVERIFY(text.count(QStringLiteral("Динамика почасового диуреза")) >= 1);
            }
        }
        QCOMPARE(days, 10);
    }

    // The name a print dialog proposes for a file: no ':' or '/' anywhere.
    void documentNameIsAFileName()
    {
        DiuresisReport report;
        // The name holds ':', '/' and double quotes, which must all be replaced in the proposed
        // file name.
        report.patientName = QStringLiteral("Иванов И.И. 1/2: \"Б\"");
        const ReportPrinter printer(report, QDateTime(QDate(2026, 12, 12), QTime(15, 4, 5)));
        // Each of these characters becomes '-', as do the colon in the time. For example, 1/2:
        // becomes 1-2- and 15:04:05 becomes 15-04 without the seconds.
        QCOMPARE(printer.documentName(), QStringLiteral("Дневник диуреза - Иванов И.И. 1-2- -Б- - 2026-12-12 15-04"));
    }

    // A day with more entries than a page holds runs over pages, the table's
    // header on each.
    void longHourlyTableSplits()
    {
        if (!popplerAvailable())
            QSKIP("pdftotext is not installed (poppler-utils)");
        QByteArray rows = "INSERT INTO fio (ID, fio) VALUES (1, 'Б');\n"
                          "INSERT INTO SUT (ID, IDN, SUT, SUTML) VALUES (1, 1, '2024-01-01', 9000);\n"
                          "INSERT INTO VREMIA (IDT, VREMIA, ML) VALUES ";
        // 90 entries 15 minutes apart; the last, m = 89, falls at 89 × 900 s = 22:15:00.
        for (int m = 0; m < 90; ++m)
            rows += QByteArray(m ? ", (1, '" : "(1, '") + "1899-12-30 " +
                    QTime(0, 0).addSecs(m * 900).toString(QStringLiteral("HH:mm:ss")).toLatin1() + "', 10)";
        rows += ";\n";
        QTemporaryDir dir;
        const QString pdf = writePdf(dir, rows, 1);
        int pagesWithHours = 0;
        // The running-total header is taken as the sign of an hourly table page, and each such
        // page must repeat the "Время" column header.
        for (int n = 1; n <= pdfPageCount(pdf); ++n) {
            const QString text = test::pdfText(pdf, n);
            if (!text.contains(QStringLiteral("Нарастающий итог (мл)")))
                continue;
            ++pagesWithHours;
            QVERIFY(text.contains(QStringLiteral("Время")));
        }
        QVERIFY2(pagesWithHours >= 2, qPrintable(QString::number(pagesWithHours)));
        const QString all = test::pdfText(pdf);
        // The last entry's time, and a running total of 90 × 10 = 900, must be printed.
        QVERIFY(all.contains(QStringLiteral("22:15:00")) && all.contains(QStringLiteral("900")));
    }
};

// QTEST_MAIN supplies main. The moc include is needed because TestReport declares Q_OBJECT inside
// this .cpp.
QTEST_MAIN(TestReport)
#include "tst_report.moc"
