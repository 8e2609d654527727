/*
 * Checks, without a window, how the journal reads and writes its SQLite file. Day numbers go to
 * and from the file's date texts through DayNumberText and the row reader DayNumberReader, and
 * null bits are kept in a NullMask that is compared step by step with a plain vector. Most other
 * tests build a file with JournalFile, open a Journal on it while ScriptedDialogs answers its
 * questions, and compare the box texts and the active flags of the three tables and two queries
 * with what each case expects; OtherProgram then reads back, over its own connection, what a save
 * left in the file.
 */
#include "AggregateQuery.h"
#include "DayNumberText.h"
#include "ErrorReporting.h"
#include "Journal.h"
#include "JournalFixture.h"
#include "RowStore.h"
#include "ScriptedDialogs.h"
#include "TableDataSet.h"

#include <QRandomGenerator>
#include <QtTest>

using namespace renkalo;
using namespace renkalo::test;

class TestJournalDatabase : public QObject {
    Q_OBJECT
private slots:
    void dayNumbersAsText_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<double>("day");
        // Day 0 is the origin, 1899-12-30 at midnight.
        QTest::newRow("origin") << QByteArray("1899-12-30 00:00:00") << 0.0;
        QTest::newRow("a date") << QByteArray("2024-03-01 00:00:00") << 45352.0;
        QTest::newRow("noon") << QByteArray("2024-03-01 12:00:00") << 45352.5;
        QTest::newRow("a time of day") << QByteArray("1899-12-30 06:00:00") << 0.25;
        // Before the origin the time adds to the magnitude: date part -1 is 1899-12-29, and 06:00
        // makes it -1 - 0.25 = -1.25, not -0.75.
        QTest::newRow("before the origin") << QByteArray("1899-12-29 06:00:00") << -1.25;
        // Half a second is 0.5 / 86400 of a day; the text shows it as three decimals of the
        // second.
        QTest::newRow("milliseconds") << QByteArray("1899-12-30 00:00:00.500") << 0.5 / 86400;
    }
    void dayNumbersAsText()
    {
        QFETCH(QByteArray, text);
        QFETCH(double, day);
        QCOMPARE(DayNumberText::format(day), text);
        // Each row is checked both ways: the number formats to the text, and the text parses back
        // to the number.
        QCOMPARE(DayNumberText::parse(text).value(), day);
    }

    // A time that rounds to 24:00 belongs to the next day, before the origin too,
    // where the time is the fraction's magnitude.
    void midnightRollsOverToTheNextDay_data()
    {
        QTest::addColumn<double>("day");
        QTest::addColumn<QByteArray>("text");
        // 1e-11 of a day is under a millisecond, so the time rounds to 24:00 and the date moves on
        // to 2024-03-02.
        QTest::newRow("after the origin") << 45352.99999999999 << QByteArray("2024-03-02 00:00:00");
        // Date part 0 is the origin's own day; a magnitude just short of 1 rounds to 24:00, which
        // is 1899-12-31.
        QTest::newRow("on the origin's day") << -0.99999999999 << QByteArray("1899-12-31 00:00:00");
        // Date part -1 is 1899-12-29; rounding to 24:00 moves it one calendar day forward, onto
        // the origin.
        QTest::newRow("before the origin") << -1.99999999999 << QByteArray("1899-12-30 00:00:00");
    }
    void midnightRollsOverToTheNextDay()
    {
        QFETCH(double, day);
        QFETCH(QByteArray, text);
        QCOMPARE(DayNumberText::format(day), text);
    }

    // Reading a column's texts in a row remembers the last date; every value still
    // reads as it does alone.
    void readerAgreesWithParse()
    {
        // Texts around what the reader may carry from row to row: repeated dates, a T separator,
        // hour 25, a bad seconds digit, dates before the origin, fractions of a second, missing
        // seconds, a bare time, a date alone and an empty text.
        const QList<QByteArray> column{"1899-12-30 08:00:00", "1899-12-30 09:30:15", "1899-12-30T10:00:00",
                                       "1899-12-30 25:00:00", "1899-12-30 10:00:0x", "1899-12-29 06:00:00",
                                       "1899-12-29 07:00:00", "2024-03-01 00:00:00", "2024-03-01 12:00:00.500",
                                       "2024-03-01 13:00", "13:00:00", "2024-03-01 14:00:00", "2024-03-01", ""};
        // One reader serves the whole column, so the date remembered from earlier texts is in play
        // for each later one.
        DayNumberReader reader;
        for (const QByteArray &text : column) {
            const auto alone = DayNumberText::parse(text);
            // The reader takes a pointer and a length; the empty text passes length 0.
            const auto read = reader.parse(text.constData(), static_cast<int>(text.size()));
            // Failures must agree too: a text parse refuses must be refused by the reader.
            QVERIFY2(alone.has_value() == read.has_value(), text.constData());
            if (alone)
                QCOMPARE(*read, *alone);
        }
    }

    // The null bits against a plain model, through sets and erasures.
    void nullMaskFollowsModel()
    {
        // A fixed seed gives the same 4000 steps on every run, so a failing step number can be
        // found again.
        QRandomGenerator random(7);
        NullMask mask;
        std::vector<bool> model;
        for (int step = 0; step < 4000; ++step) {
            const int what = random.bounded(10);
            // Half the steps append a row, null one time in four; an empty model always appends,
            // since set and erase need a row that exists.
            if (what < 5 || model.empty()) {
                model.push_back(random.bounded(4) == 0);
                mask.set(model.size() - 1, model.back());
            } else if (what < 8) {
                const std::size_t row = random.bounded(static_cast<quint32>(model.size()));
                model[row] = random.bounded(2) == 0;
                mask.set(row, model[row]);
            } else {
                const std::size_t row = random.bounded(static_cast<quint32>(model.size()));
                model.erase(model.begin() + static_cast<std::ptrdiff_t>(row));
                mask.erase(row);
            }
            // Also checks 70 positions past the end: bits beyond the last row must read as not
            // null, even right after an erase.
            for (std::size_t r = 0; r < model.size() + 70; ++r)
                QVERIFY2(mask.test(r) == (r < model.size() && model[r]), qPrintable(QString::number(step)));
        }
        // Setting row 1000 to not null on an empty mask must allocate nothing.
        NullMask none;
        none.set(1000, false);
        QCOMPARE(none.bytesHeld(), std::size_t(0));
    }

    void otherTextFormsAreRead_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QVariant>("day");
        // No time of day gives the date's whole number.
        QTest::newRow("date only") << QByteArray("2024-03-01") << QVariant(45352.0);
        // A T separator and no seconds: 12:00 is half a day, 45352.5.
        QTest::newRow("T and minutes") << QByteArray("2024-03-01T12:00") << QVariant(45352.5);
        // A bare time is a fraction of the origin's day: 18 of 24 hours is 0.75.
        QTest::newRow("bare time") << QByteArray("18:00:00") << QVariant(0.75);
        // An invalid QVariant marks a text that must be refused: month 13, hour 24 and a trailing
        // zone letter are neither wrapped nor ignored.
        QTest::newRow("month 13") << QByteArray("2024-13-01") << QVariant();
        QTest::newRow("hour 24") << QByteArray("24:00:00") << QVariant();
        QTest::newRow("trailing zone") << QByteArray("2024-03-01 12:00:00Z") << QVariant();
        QTest::newRow("words") << QByteArray("yesterday") << QVariant();
    }
    void otherTextFormsAreRead()
    {
        QFETCH(QByteArray, text);
        QFETCH(QVariant, day);
        const auto parsed = DayNumberText::parse(text);
        QCOMPARE(parsed.has_value(), day.isValid());
        if (parsed)
            QCOMPARE(*parsed, day.toDouble());
    }

    // Every whole second of a day, on a date and alone, comes back bit for bit.
    void wholeSecondsRoundTripExactly()
    {
        // 86400 seconds on two dates; each value goes to text and back and is compared with !=,
        // since QCOMPARE would allow a fuzzy match for doubles.
        for (int s = 0; s < 86400; ++s) {
            for (double date : {0.0, 45352.0}) {
                const double value = date + s / 86400.0;
                const auto back = DayNumberText::parse(DayNumberText::format(value));
                if (!back || *back != value)
                    QFAIL(qPrintable(QStringLiteral("second %1 on day %2").arg(s).arg(date)));
            }
        }
    }

    void tableChecks_data()
    {
        QTest::addColumn<QByteArray>("schema");
        QTest::addColumn<QStringList>("boxes");
        // Each schema is opened with no rows. A column of the wrong kind closes only its own
        // table, while a missing table also closes the query that reads it.
        QTest::addColumn<QList<bool>>("open"); // ADOTable1..3, ADOQuery1..2

        const QByteArray fio = "CREATE TABLE fio (ID INTEGER PRIMARY KEY AUTOINCREMENT, fio VARCHAR(50));";
        const QByteArray sut = "CREATE TABLE SUT (ID INTEGER PRIMARY KEY, IDN INTEGER, SUT DATETIME, SUTML INTEGER);";
        const QByteArray vremia = "CREATE TABLE VREMIA (ID INTEGER PRIMARY KEY, IDT INTEGER, VREMIA DATETIME, ML INTEGER);";

        QTest::newRow("as expected") << fio + sut + vremia << QStringList() << QList<bool>{true, true, true, true, true};
        // ML declared REAL is reported as Float against the Integer it must be; only ADOTable3
        // stays closed, and the sum still opens.
        QTest::newRow("ML floating")
            << fio + sut + "CREATE TABLE VREMIA (ID INTEGER PRIMARY KEY, IDT INTEGER, VREMIA DATETIME, ML REAL);"
            << QStringList{"ADOTable3: Type mismatch for field 'ML', expecting: Integer actual: Float."}
            << QList<bool>{true, true, false, true, true};
        // SUT without SUTML: ADOTable2 fails its check, yet ADOTable3 still opens.
        QTest::newRow("SUTML missing")
            << fio + "CREATE TABLE SUT (ID INTEGER PRIMARY KEY, IDN INTEGER, SUT DATETIME);" + vremia
            << QStringList{"ADOTable2: Field 'SUTML' not found."} << QList<bool>{true, false, true, true, true};
                // The table and the count miss the same table: told once, naming the file.
        QTest::newRow("fio missing") << sut + vremia
                                     << QStringList{"В журнале «FILE» нет таблицы fio.\nСообщение SQLite: no such table: fio."}
                                     << QList<bool>{false, true, true, false, true};
                // Without VREMIA both ADOTable3 and ADOQuery2, the sum over VREMIA's ML, fail, and
                // one box covers the two.
                QTest::newRow("VREMIA missing") << fio + sut
                                        << QStringList{"В журнале «FILE» нет таблицы VREMIA.\nСообщение SQLite: no such table: VREMIA."}
                                        << QList<bool>{true, true, false, true, false};
        // BIGINT reads as LargeInt, which the Integer link column refuses; SMALLINT and TINYINT
        // pass in the last row.
        QTest::newRow("64-bit link")
            << fio + "CREATE TABLE SUT (ID INTEGER PRIMARY KEY, IDN BIGINT, SUT DATETIME, SUTML INTEGER);" + vremia
            << QStringList{"ADOTable2: Type mismatch for field 'IDN', expecting: Integer actual: LargeInt."}
            << QList<bool>{true, false, true, true, true};
        // DECIMAL reads as BCD, refused for the Integer volume.
        QTest::newRow("decimal volume")
            << fio + sut + "CREATE TABLE VREMIA (ID INTEGER PRIMARY KEY, IDT INTEGER, VREMIA DATETIME, ML DECIMAL(10,2));"
            << QStringList{"ADOTable3: Type mismatch for field 'ML', expecting: Integer actual: BCD."}
            << QList<bool>{true, true, false, true, true};
        // A TEXT column reads as WideString, refused where a DateTime is needed.
        QTest::newRow("text date")
            << fio + sut + "CREATE TABLE VREMIA (ID INTEGER PRIMARY KEY, IDT INTEGER, VREMIA TEXT, ML INTEGER);"
            << QStringList{"ADOTable3: Type mismatch for field 'VREMIA', expecting: DateTime actual: WideString."}
            << QList<bool>{true, true, false, true, true};
        // Narrower integer kinds, DATE and TIME for the date columns, NVARCHAR for the name, a
        // lower-case id and extra columns all pass without a box.
        QTest::newRow("narrower kinds and extra columns")
            << QByteArray("CREATE TABLE fio (ID INTEGER PRIMARY KEY, fio NVARCHAR(50), born DATE DEFAULT '1970-01-01');"
               "CREATE TABLE SUT (id INTEGER PRIMARY KEY, IDN SMALLINT, SUT DATE, SUTML TINYINT, note TEXT);"
               "CREATE TABLE VREMIA (ID INTEGER PRIMARY KEY, IDT INT, VREMIA TIME, ML INTEGER);")
            << QStringList() << QList<bool>{true, true, true, true, true};
    }
    void tableChecks()
    {
        QFETCH(QByteArray, schema);
        QFETCH(QStringList, boxes);
        QFETCH(QList<bool>, open);
        // An empty rows argument: the tables come from the case's own schema and start with no
        // rows.
        JournalFile file("", schema);
        ScriptedDialogs dialogs;
        Journal journal(nullptr, file.path);
                journal.open();
        // The path is only known once the temporary file exists, so FILE in the expected texts is
        // replaced here.
        boxes.replaceInStrings(QStringLiteral("FILE"), QFileInfo(file.path).absoluteFilePath());
        QCOMPARE(dialogs.askedTexts(), boxes);
        // The same order as the open column: the three tables, then the count and the sum.
        const QList<bool> actual{journal.ADOTable1->active(), journal.ADOTable2->active(), journal.ADOTable3->active(),
                                 journal.ADOQuery1->active(), journal.ADOQuery2->active()};
        QCOMPARE(actual, open);
        // What opened works on its own: a new patient is saved and counted, with
        // no further box.
        if (!open[0] || !open[3])
            return;
        // Only cases where the patients table and the count both opened get this far; the count
        // must go from 0 to 1.
        dialogs.clear();
        // Yes answers the save question that post asks.
        dialogs.answer(DialogButton::Yes);
        runGuarded([&] {
            journal.ADOTable1->append();
            journal.ADOTable1->setFieldByName("fio", "Сидоров");
            journal.ADOTable1->post();
        });
        QCOMPARE(dialogs.askedTexts(), QStringList{"Хотите занести текущую запись в базу данных?"});
        // The count reads 1 after the save, so it follows the new row without a re-open.
        QCOMPARE(journal.ADOQuery1->value().toInt(), 1);
    }

    // A new row leaves the columns the program does not know to their defaults.
    void extraColumnsKeepTheirDefaults()
    {
        // ward, with its default, is a column the program does not read.
        JournalFile file("", "CREATE TABLE fio (ID INTEGER PRIMARY KEY AUTOINCREMENT, fio VARCHAR(50), ward TEXT "
                             "DEFAULT 'ОРИТ');"
                             "CREATE TABLE SUT (ID INTEGER PRIMARY KEY, IDN INTEGER, SUT DATETIME, SUTML INTEGER);"
                             "CREATE TABLE VREMIA (ID INTEGER PRIMARY KEY, IDT INTEGER, VREMIA DATETIME, ML INTEGER);");
        ScriptedDialogs dialogs;
        Journal journal(nullptr, file.path);
        journal.open();
        // Only ID and fio become fields.
        QCOMPARE(journal.ADOTable1->fieldCount(), 2);
        journal.ADOTable1->insert();
        journal.ADOTable1->setFieldByName("fio", "Сидоров");
        dialogs.answer(DialogButton::Yes);
        journal.ADOTable1->post();
        OtherProgram other(file.path);
        // Read over the second connection: the saved row holds ward's default, so the insert left
        // that column to SQLite.
        QCOMPARE(other.scalar("SELECT ward FROM fio").toString(), QStringLiteral("ОРИТ"));
    }

    void missingFile()
    {
        // A fresh folder in which no file is made.
        QTemporaryDir dir;
        const QString path = dir.filePath("Renkalo.mdb");
        ScriptedDialogs dialogs;
        Journal journal(nullptr, path);
        journal.open();
                // Once, in Russian, naming the file, with SQLite's words as a detail; the data
        // sets are not tried, as they would fail for the same cause.
        const QString box = QStringLiteral("Не удалось открыть журнал «%1»: файла нет, или к нему или его папке нет "
                                           "доступа.\nСообщение SQLite: unable to open database file.")
                                .arg(path);
        QCOMPARE(dialogs.askedTexts(), QStringList{box});
        // The opening must not create the file.
        QVERIFY(!QFile::exists(path));
        QVERIFY(!journal.ADOTable1->active() && !journal.ADOQuery2->active());
        // The count holds no value, not 0, when nothing could be read.
        QVERIFY(!journal.ADOQuery1->value().isValid());
        // Each later re-read tries again and shows the box again.
        dialogs.clear();
        // Entering the daily grid re-reads the journal; with the file still missing, the opening
        // is tried and fails again.
        runGuarded([&] { journal.cxGrid1MouseEnter(); });
                QCOMPARE(dialogs.askedTexts(), QStringList{box});
        QVERIFY(!QFile::exists(path));
        // Not only the journal: no file of any kind appears in the folder.
        QVERIFY(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    }

    void fileOfAnotherFormatIsNeverWritten_data()
    {
        QTest::addColumn<QByteArray>("content");
        // 4096 zero bytes with the older engine's name text written at offset 4.
        QByteArray jet(4096, '\0');
        jet.replace(4, 15, "Standard Jet DB");
        QTest::newRow("an older engine's file") << jet;
        QTest::newRow("text") << QByteArray("Иванов;1500\n").repeated(300);
        // Starts with SQLite's header text but not its closing zero byte, so the header stays
        // invalid.
        QTest::newRow("empty-looking header") << QByteArray("SQLite format 3").append(QByteArray(600, '\x7f'));
    }
    void fileOfAnotherFormatIsNeverWritten()
    {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        const QString path = dir.filePath("Renkalo.mdb");
        {
            // The QFile closes at the end of its scope, so the content is on disk before the
            // modified time is taken.
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        const QDateTime modified = QFileInfo(path).lastModified();
        ScriptedDialogs dialogs;
        {
            // The journal is destroyed at the end of its scope, so any write on closing would
            // already be done before the checks below.
            Journal journal(nullptr, path);
            journal.open();
                        QCOMPARE(dialogs.askedTexts(),
                     QStringList{QStringLiteral("Файл «%1» не является журналом: это не база данных SQLite.\n"
                                                "Сообщение SQLite: file is not a database.")
                                     .arg(path)});
        }
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Same content, same modified time and a lone file in the folder: nothing was written, not
        // even a rollback journal.
        QCOMPARE(f.readAll(), content);
        QCOMPARE(QFileInfo(path).lastModified(), modified);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"Renkalo.mdb"});
    }

    void queryTexts()
    {
        // The path is never opened; the command texts and the parameter come from the constructor
        // alone.
        Journal journal(nullptr, "unused.mdb");
        QCOMPARE(journal.ADOQuery1->commandText(), QStringLiteral("Select COUNT(*)\r\nfrom fio\r\n"));
        QCOMPARE(journal.ADOQuery2->commandText(), QStringLiteral("Select SUM(ML)\r\nfrom VREMIA\r\nwhere IDT= :ID\r\n"));
        // The named :ID is sent to SQLite as a positional ?, while the command text keeps the
        // name.
        QCOMPARE(journal.ADOQuery2->sentText(), QByteArray("Select SUM(ML)\r\nfrom VREMIA\r\nwhere IDT= ?\r\n"));
        QCOMPARE(journal.ADOQuery2->parameter().toInt(), 27);
    }

    void aggregates()
    {
        JournalFile file;
        ScriptedDialogs dialogs;
        Journal journal(nullptr, file.path);
        journal.open();
        QCOMPARE(dialogs.asked().size(), 0);
        // Both aggregates expose their single value as Expr1000; the sample has two patients.
        QCOMPARE(journal.ADOQuery1->fieldByName("Expr1000").toInt(), 2);
        // 50 + 60 + 70 = 180.
        QCOMPARE(journal.ADOQuery2->fieldByName("Expr1000").toInt(), 180); // the first patient's first day
        // Day 11 becomes current, and the sum re-runs over its one hour, 80.
        journal.ADOTable2->next();
        QCOMPARE(journal.ADOQuery2->value().toInt(), 80);
        journal.ADOTable1->next(); // Petrov: one day, no hours
        // The patient's move brings day 12 into ADOTable2, and the sum's parameter follows it.
        QCOMPARE(journal.ADOQuery2->parameter().toInt(), 12);
        QVERIFY(journal.ADOQuery2->active());
        QVERIFY(!journal.ADOQuery2->value().isValid()); // no value, not 0
        // The field has no other name: asking for it by its SQL text throws Error.
        QVERIFY_THROWS_EXCEPTION(Error, journal.ADOQuery2->fieldByName("SUM(ML)"));
    }

    void emptyJournal()
    {
        // Schema only, no rows.
        JournalFile file("");
        ScriptedDialogs dialogs;
        Journal journal(nullptr, file.path);
        journal.open();
        QCOMPARE(dialogs.asked().size(), 0);
        // COUNT over no rows is a valid 0, while the sum with no current day has no value at all.
        QCOMPARE(journal.ADOQuery1->value().toInt(), 0);
        QVERIFY(journal.ADOQuery1->value().isValid());
        QVERIFY(journal.ADOQuery2->active());
        QVERIFY(!journal.ADOQuery2->value().isValid());
        QVERIFY(journal.ADOTable2->isEmpty() && journal.ADOTable3->isEmpty());
        // Both bof and eof: the empty patients table has no current record.
        QVERIFY(journal.ADOTable1->bof() && journal.ADOTable1->eof());
    }

    // A stray large key is no measure of the rows: the few rows cost what they are.
    void largeKeyReservesNoMemory()
    {
        // A fourth hour for day 10 with key 2000000000.
        JournalFile file(sampleRows + "INSERT INTO VREMIA (ID, IDT, VREMIA, ML) VALUES (2000000000, 10, "
                                      "'1899-12-30 11:00:00', 90);\n");
        ScriptedDialogs dialogs;
        Journal journal(nullptr, file.path);
        journal.open();
        QVERIFY(dialogs.asked().isEmpty());
        QVERIFY(journal.ADOTable3->active());
        QCOMPARE(journal.ADOTable3->recordCount(), 4);
        // 64u << 20 bytes is 64 MiB, far above what four rows take.
        QVERIFY2(journal.ADOTable3->bytesHeld() < 64u << 20, qPrintable(QString::number(journal.ADOTable3->bytesHeld())));
    }

    // Values another program left in the file that the columns cannot hold stop
    // the opening with a clear text instead of being shown wrong.
    // A value the journal cannot read hides nothing else: the table opens, the
    // value reads empty and marked, and the user is told once which it is.
    void unreadableValues_data()
    {
        // Each case writes one bad hour with key 1 beside a good one with key 2; listed is the
        // tail of the box naming the table, the key, the field and the raw value.
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("listed");
        // 5000000000 needs more than 32 bits, beyond an Integer field.
        QTest::newRow("volume beyond 32 bits")
            << QByteArray("(1, 1, '1899-12-30 08:00:00', 5000000000)") << "ML"
            << "таблица VREMIA, запись с ID 1, поле ML: «5000000000»";
        QTest::newRow("fractional volume") << QByteArray("(1, 1, '1899-12-30 08:00:00', 2.5)") << "ML"
                                           << "таблица VREMIA, запись с ID 1, поле ML: «2.5»";
        QTest::newRow("words for a volume") << QByteArray("(1, 1, '1899-12-30 08:00:00', 'n/a')") << "ML"
                                            << "таблица VREMIA, запись с ID 1, поле ML: «n/a»";
        QTest::newRow("unreadable time") << QByteArray("(1, 1, 'eight o''clock', 5)") << "VREMIA"
                                         << "таблица VREMIA, запись с ID 1, поле VREMIA: «eight o'clock»";
        QTest::newRow("empty date text") << QByteArray("(1, 1, '', 5)") << "VREMIA"
                                         << "таблица VREMIA, запись с ID 1, поле VREMIA: «»";
        QTest::newRow("31 February") << QByteArray("(1, 1, '2023-02-31', 5)") << "VREMIA"
                                     << "таблица VREMIA, запись с ID 1, поле VREMIA: «2023-02-31»";
        // The real 1e300 is listed in the text form SQLite gives it.
        QTest::newRow("a date beyond the calendar") << QByteArray("(1, 1, 1e300, 5)") << "VREMIA"
                                                    << "таблица VREMIA, запись с ID 1, поле VREMIA: «1.0e+300»";
        // -9e999 overflows to negative infinity when SQLite reads it.
        QTest::newRow("an infinite date") << QByteArray("(1, 1, -9e999, 5)") << "VREMIA"
                                          << "таблица VREMIA, запись с ID 1, поле VREMIA: «-Inf»";
    }
    void unreadableValues()
    {
        QFETCH(QByteArray, row);
        QFETCH(QString, field);
        QFETCH(QString, listed);
        JournalFile file("INSERT INTO fio VALUES (1, 'A'); INSERT INTO SUT VALUES (1, 1, '2024-03-01', 5);"
                         "INSERT INTO VREMIA VALUES " + row + ", (2, 1, '1899-12-30 09:00:00', 7);");
        ScriptedDialogs dialogs;
        Journal journal(nullptr, file.path);
        journal.open();
        // One box for the one bad value, ending with its description and a full stop.
        QCOMPARE(dialogs.asked().size(), 1);
        QVERIFY2(dialogs.askedTexts().first().endsWith(listed + u'.'), qPrintable(dialogs.askedTexts().first()));
        TableDataSet *hours = journal.ADOTable3;
        QVERIFY(hours->active());
        QCOMPARE(hours->recordCount(), 2);
        const int column = hours->fieldIndex(field);
        // The bad cell reads as an invalid value and is marked; the good row's cell in the same
        // column is not.
        QVERIFY(!hours->value(0, column).isValid());
        QVERIFY(hours->unreadable(0, column));
        QVERIFY(!hours->unreadable(1, column));
        // One unreadable hour does not keep the sum from having a value.
        QCOMPARE(journal.ADOQuery2->value().isValid(), true);
        // Read again: not told twice.
        journal.cxGrid1MouseEnter();
        // Read again through cxGrid1MouseEnter, the box count stays at one.
        QCOMPARE(dialogs.asked().size(), 1);
    }

    // A save of such a row leaves the unreadable value as the file holds it; a
    // value the user typed into that cell replaces it.
    void unreadableValuesAreNeverWrittenOverUnasked()
    {
        // Day 1's SUT is 31 February, which the reader refuses; the opening shows one box for it.
        JournalFile file("INSERT INTO fio VALUES (1, 'A'); INSERT INTO SUT VALUES (1, 1, '2023-02-31', 5);");
        ScriptedDialogs dialogs;
        Journal journal(nullptr, file.path);
        journal.open();
        QCOMPARE(dialogs.asked().size(), 1);
        TableDataSet *days = journal.ADOTable2;
        OtherProgram other(file.path);
        days->edit();
        // Only SUTML changes; the file must keep SUT's raw text.
        days->setFieldByName("SUTML", 6);
        dialogs.answer(DialogButton::Yes);
        days->post();
        QCOMPARE(other.scalar("SELECT SUT || '|' || SUTML FROM SUT").toString(), QStringLiteral("2023-02-31|6"));
        QVERIFY(days->unreadable(0, days->fieldIndex("SUT")));
        days->edit();
        // A valid day number set into the cell clears the mark at once, before the post.
        days->setFieldByName("SUT", 45352.0);
        QVERIFY(!days->unreadable(0, days->fieldIndex("SUT")));
        dialogs.answer(DialogButton::Yes);
        days->post();
        // The file now holds the formatted text of 45352 in place of the unreadable one.
        QCOMPARE(other.scalar("SELECT SUT FROM SUT").toString(), QStringLiteral("2024-03-01 00:00:00"));
        QVERIFY(!days->unreadable(0, days->fieldIndex("SUT")));
    }

    // A key beyond 32 bits: the row shows, and cannot be saved or deleted by a
    // key it does not have.
    void unreadableKey()
    {
        // Key 5000000000 needs more than 32 bits, so the second patient's ID is unreadable.
        JournalFile file("INSERT INTO fio VALUES (1, 'A'), (5000000000, 'B');");
        ScriptedDialogs dialogs;
        Journal journal(nullptr, file.path);
        journal.open();
        QCOMPARE(dialogs.asked().size(), 1);
        QVERIFY(dialogs.askedTexts().first().contains(u"запись с ID 5000000000, поле ID"));
        QCOMPARE(journal.ADOTable1->recordCount(), 2);
        journal.ADOTable1->last();
        // Yes answers the delete question; the last box then says the record was not deleted, and
        // both rows remain.
        dialogs.answer({DialogButton::Yes});
        runGuarded([&] { journal.ADOTable1->remove(); });
                QVERIFY(dialogs.askedTexts().last().startsWith(u"Запись не удалена: после того как программа её прочитала"));
        QCOMPARE(journal.ADOTable1->recordCount(), 2);
    }

    // Other tools may make the file with UTF-16 text: dates and names read the same.
    void utf16FileReadsAsUtf8One()
    {
        JournalFile file(sampleRows, "PRAGMA encoding = 'UTF-16le';" + JournalSchema::createStatements());
        QCOMPARE(OtherProgram(file.path).scalar("PRAGMA encoding").toString(), QStringLiteral("UTF-16le"));
        ScriptedDialogs dialogs;
        Journal journal(nullptr, file.path);
        journal.open();
        QCOMPARE(dialogs.askedTexts(), QStringList());
        QCOMPARE(journal.ADOTable1->fieldByName("fio").toString(), QStringLiteral("Иванов Иван Иванович"));
        QCOMPARE(journal.ADOTable2->fieldByName("SUT").toDouble(), 45352.0);
        // 08:00 is 8 of 24 hours of the origin's day.
        QCOMPARE(journal.ADOTable3->fieldByName("VREMIA").toDouble(), 8.0 / 24);
    }

    void numericDatesAreJulianDays()
    {
        // julianday stores a real number; the journal reads a numeric date as a Julian day, so it
        // comes back as 45352.
        JournalFile file("INSERT INTO fio VALUES (1, 'A'); INSERT INTO SUT VALUES (1, 1, julianday('2024-03-01'), 1);");
        ScriptedDialogs dialogs;
        Journal journal(nullptr, file.path);
        journal.open();
        QCOMPARE(journal.ADOTable2->fieldByName("SUT").toDouble(), 45352.0);
    }
};

// QTEST_GUILESS_MAIN runs the tests on a QCoreApplication, with no window.
QTEST_GUILESS_MAIN(TestJournalDatabase)
#include "tst_journaldatabase.moc"
