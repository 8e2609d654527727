/*
 * Qt Test cases that open a journal file through the OpenedJournal fixture and change the same
 * file through a second connection, j.other, which plays the other program. Each case scripts the
 * dialog answers with dialogs.answer before acting, then reads the texts of the boxes shown,
 * through step or askedTexts. It checks the tables, the sum query and what the second connection
 * reads back from the file. Each data-driven case pairs a _data method, which adds columns and
 * rows, with a test method that fetches them by the same names and types.
 */
#include "AggregateQuery.h"
#include "DayNumberText.h"
#include "ErrorReporting.h"
#include "Journal.h"
#include "JournalConnection.h"
#include "JournalFixture.h"
#include "OpenedJournal.h"
#include "ScriptedDialogs.h"
#include "TableDataSet.h"

#include <QtTest>

using namespace renkalo;
using namespace renkalo::test;

using Opened = OpenedJournal;

// Journal files that other programs touch: what they do to the file is never
// lost from sight, and never taken for the user's own save.
class TestJournalFaults : public QObject {
    Q_OBJECT
private slots:
    // A new row the file does not keep is no save: the values stay pending.
    void aNewRowTheFileDropsIsNoSave()
    {
        Opened j;
        // RAISE(IGNORE) makes SQLite skip the row without an error, so the insert statement
        // succeeds while nothing is stored; the journal can only see the failure by the row being
        // absent afterwards.
        j.other.exec("CREATE TRIGGER drop_hours BEFORE INSERT ON VREMIA BEGIN SELECT RAISE(IGNORE); END;");
        j.hours()->append();
        j.hours()->setFieldByName("ML", 40);
        // One Yes answers the save question; the second box is the refusal, which needs no
        // scripted answer.
        j.dialogs.answer(DialogButton::Yes);
        const QStringList boxes = j.step([&] { j.hours()->post(); });
        QCOMPARE(boxes.size(), 2);
                QCOMPARE(boxes[1], QStringLiteral("Журнал «%1» не принял новую запись таблицы VREMIA: её отклонило правило "
                                          "(триггер) в файле. Ничего не записано.")
                               .arg(j.journal.ADOConnection1->filePath()));
        // The row stays in Insert state with the typed 40, while the file still holds the
        // fixture's five VREMIA rows and the sum stays at 180.
        QCOMPARE(j.hours()->state(), DataSetState::Insert);
        QCOMPARE(j.hours()->fieldByName("ML").toInt(), 40);
        QCOMPARE(j.other.scalar("SELECT count(*) FROM VREMIA").toInt(), 5);
        QCOMPARE(j.journal.ADOQuery2->value().toInt(), 180);
    }

    // Tables that cannot take the rows as the program writes them are refused
    // when they open.
    void tablesThatCannotHoldTheRows_data()
    {
        // Column names and types here must match the QFETCH lines of tablesThatCannotHoldTheRows.
        QTest::addColumn<QByteArray>("hours");
                QTest::addColumn<QString>("box");
        // In Russian, naming the file (FILE here).
        const QString notPlain = QStringLiteral("Таблица VREMIA журнала «FILE» не годится для записей: это "
                                                "представление или таблица без rowid, программа не может хранить в "
                                                "ней записи.");
        const QString noKey = QStringLiteral("Таблица VREMIA журнала «FILE» не годится для записей: её столбец ID не "
                                             "является целочисленным первичным ключом (INTEGER PRIMARY KEY)");
        // The view VREMIA exposes the same four columns as table h but has no rowid of its own.
        QTest::newRow("a view") << QByteArray("CREATE TABLE h (ID INTEGER PRIMARY KEY, IDT INTEGER, VREMIA DATETIME, "
                                              "ML INTEGER); CREATE VIEW VREMIA AS SELECT * FROM h;")
                                                                << notPlain;
        QTest::newRow("without row ids")
            << QByteArray("CREATE TABLE VREMIA (ID INTEGER PRIMARY KEY, IDT INTEGER, VREMIA DATETIME, ML INTEGER) "
                          "WITHOUT ROWID;")
                        << notPlain;
        // Without PRIMARY KEY, ID is an ordinary column and the rowid is separate from it.
        QTest::newRow("a key that is no primary key")
                        << QByteArray("CREATE TABLE VREMIA (ID INTEGER, IDT INTEGER, VREMIA DATETIME, ML INTEGER);")
            << noKey;
        // In SQLite only the exact type name INTEGER makes a primary key an alias of the rowid;
        // INT PRIMARY KEY gets a separate key.
        QTest::newRow("a key that is no row id")
                        << QByteArray("CREATE TABLE VREMIA (ID INT PRIMARY KEY, IDT INTEGER, VREMIA DATETIME, ML INTEGER);")
            << noKey;
    }
    void tablesThatCannotHoldTheRows()
    {
        QFETCH(QByteArray, hours);
        QFETCH(QString, box);
        // The first argument is empty, and the schema is built from fio and SUT plus the VREMIA
        // variant of the row.
        Opened j("", "CREATE TABLE fio (ID INTEGER PRIMARY KEY AUTOINCREMENT, fio VARCHAR(50));"
                     "CREATE TABLE SUT (ID INTEGER PRIMARY KEY AUTOINCREMENT, IDN INTEGER, SUT DATETIME, SUTML INTEGER);" +
                         hours);
                // Exactly one box is expected, with FILE replaced by the real path; the days still
                // open and only the hours are refused.
                QCOMPARE(j.dialogs.askedTexts(), QStringList(1, QString(box).replace("FILE", j.journal.ADOConnection1->filePath())));
        QVERIFY(j.days()->active());
        QVERIFY(!j.hours()->active());
    }

    // A day or an hour is never saved under an owner another program deleted.
    void anOwnerDeletedMeanwhile_data()
    {
        QTest::addColumn<bool>("day");
        QTest::addColumn<bool>("newRow");
        QTest::addColumn<QString>("box");
        const QString patient = QStringLiteral("Больной, к которому относится эта запись, удалён другой программой. "
                                               "Запись не сохранена.");
        const QString ofDay = QStringLiteral("День, к которому относится эта запись, удалён другой программой. "
                                             "Запись не сохранена.");
        QTest::newRow("new day") << true << true << patient;
        QTest::newRow("changed day") << true << false << patient;
        QTest::newRow("new hour") << false << true << ofDay;
        QTest::newRow("changed hour") << false << false << ofDay;
    }
    void anOwnerDeletedMeanwhile()
    {
        QFETCH(bool, day);
        QFETCH(bool, newRow);
        QFETCH(QString, box);
        Opened j;
        // A day's owner is patient 1 in fio, and an hour's owner is day 10 in SUT; the second
        // connection deletes that owner below.
        TableDataSet *table = day ? j.days() : j.hours();
        j.other.exec(day ? "DELETE FROM fio WHERE ID = 1" : "DELETE FROM SUT WHERE ID = 10");
        // Covers both a new row and a change to the current row under the deleted owner.
        newRow ? table->append() : table->edit();
        table->setFieldByName(day ? "SUTML" : "ML", 123);
        j.dialogs.answer(DialogButton::Yes);
        // mid(1) drops the save question, leaving only the owner-deleted box.
        QCOMPARE(j.step([&] { table->post(); }).mid(1), QStringList{box});
        QVERIFY(table->editing());
        QCOMPARE(table->fieldByName(day ? "SUTML" : "ML").toInt(), 123);
        // No row with 123 reached the file, and the values stay in the edit buffer.
        QCOMPARE(j.other.scalar(day ? "SELECT count(*) FROM SUT WHERE SUTML = 123" : "SELECT count(*) FROM VREMIA WHERE ML = 123").toInt(), 0);
    }

    // What the file made of a save is what the journal shows, and the row can be
    // saved again.
    void theFilesValueIsHeld()
    {
        Opened j;
        // The update trigger adds 1000 only below 1000, so 7 becomes 1007 while 1500 stays 1500;
        // the insert trigger always adds 1000, so 5 becomes 1005.
        j.other.exec("CREATE TRIGGER more AFTER UPDATE OF ML ON VREMIA BEGIN "
                     "UPDATE VREMIA SET ML = NEW.ML + 1000 WHERE ID = NEW.ID AND NEW.ML < 1000; END;"
                     "CREATE TRIGGER more_new AFTER INSERT ON VREMIA BEGIN "
                     "UPDATE VREMIA SET ML = NEW.ML + 1000 WHERE ID = NEW.ID; END;");
        j.hours()->edit();
        j.hours()->setFieldByName("ML", 7);
        // One Yes for each of the three posts below.
        j.dialogs.answer({DialogButton::Yes, DialogButton::Yes, DialogButton::Yes});
        j.hours()->post();
        // The journal shows the value the trigger stored, 1007, not the typed 7.
        QCOMPARE(j.hours()->fieldByName("ML").toInt(), 1007);
        // The mouse-enter handler must keep showing 1007.
        j.journal.cxGrid1MouseEnter();
        QCOMPARE(j.hours()->fieldByName("ML").toInt(), 1007);
        j.hours()->edit();
        j.hours()->setFieldByName("ML", 1500);
        // Saving again raises no collision, because the held 1007 matches the file.
        QCOMPARE(j.step([&] { j.hours()->post(); }).size(), 1); // the question only: no collision
        QCOMPARE(j.other.scalar("SELECT ML FROM VREMIA WHERE ID = 100").toInt(), 1500);
        j.hours()->append();
        j.hours()->setFieldByName("ML", 5);
        j.hours()->post();
        QCOMPARE(j.hours()->fieldByName("ML").toInt(), 1005);
        // The new row's key comes from the file and is greater than 104.
        QVERIFY(j.hours()->currentKey().toInt() > 104);
    }

    // Dates are judged as they will be stored; the calendar has no 31 February.
    void datesAsStored_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("stored");
        // A fraction of .999 day is 86313.6 seconds, which is stored as 23:58:33.600.
        QTest::newRow("last moment of 9999") << 2958465.999 << true << "9999-12-31 23:58:33.600";
        // This fraction rounds up past the last day of 9999, so the value is refused and the
        // stored text is not used.
        QTest::newRow("rounds into 10000") << 2958465.999999995 << false << "";
        // Rounds to exactly -1 day, stored with no milliseconds.
        QTest::newRow("rounds to 31.12.1899") << -0.999999995 << true << "1899-12-31 00:00:00";
    }
    void datesAsStored()
    {
        QFETCH(double, value);
        QFETCH(bool, accepted);
        QFETCH(QString, stored);
        Opened j;
        j.days()->edit();
        // trySetValue returns whether the value was taken; a refused value ends the case before
        // any save.
        QCOMPARE(j.days()->trySetValue(j.days()->fieldIndex("SUT"), value), accepted);
        if (!accepted)
            return;
        j.dialogs.answer(DialogButton::Yes);
        j.days()->post();
        QCOMPARE(j.other.scalar("SELECT SUT FROM SUT WHERE ID = 10").toString(), stored);
    }

    void impossibleCalendarDates_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("read");
        QTest::newRow("31 February") << QByteArray("2023-02-31") << false;
        QTest::newRow("31 April") << QByteArray("2023-04-31 08:00:00") << false;
        QTest::newRow("29 February of a common year") << QByteArray("2023-02-29") << false;
        QTest::newRow("29 February of a leap year") << QByteArray("2024-02-29") << true;
        // 1900 is a century year not divisible by 400, so it has no 29 February; 2000 is divisible
        // by 400 and does.
        QTest::newRow("29 February 1900") << QByteArray("1900-02-29") << false;
        QTest::newRow("29 February 2000") << QByteArray("2000-02-29") << true;
    }
    void impossibleCalendarDates()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, read);
        // Both DayNumberText::parse and DayNumberReader must reject or accept the same texts.
        QCOMPARE(DayNumberText::parse(text).has_value(), read);
        DayNumberReader reader;
        QCOMPARE(reader.parse(text.constData(), int(text.size())).has_value(), read);
    }

    // Text that is no valid Unicode is refused, not stored as "?".
    void loneSurrogatesAreRefused()
    {
        Opened j;
        j.patients()->edit();
        QString name = QStringLiteral("Иванов ");
        // 0xD800 is a high surrogate with no low surrogate after it, so the string is not valid
        // UTF-16.
        name.append(QChar(0xD800));
        QString error;
        // Column 1 is fio, as the error text names.
        QVERIFY(!j.patients()->trySetValue(1, name, &error));
                QCOMPARE(error, QStringLiteral("Текст для столбца fio содержит недопустимые знаки (непарный суррогат Юникода)"));
        // The refused text leaves the fixture's name in the field.
        QCOMPARE(j.patients()->fieldByName("fio").toString(), QStringLiteral("Иванов Иван Иванович"));
    }

    // Days that fail to open leave the hours and the sum empty.
    void aFailedMasterLeavesItsDetailsEmpty()
    {
        Opened j;
        QCOMPARE(j.journal.ADOQuery2->value().toInt(), 180);
        // Renaming SUT makes the days query fail the next time it opens.
        j.other.exec("ALTER TABLE SUT RENAME TO SUT_old");
        // Clicking the patients grid reopens the days; the failure shows exactly one box.
        QCOMPARE(j.step([&] { j.journal.DBGrid1CellClick(); }).size(), 1);
        QVERIFY(!j.days()->active());
        QVERIFY(j.hours()->active() && j.hours()->isEmpty());
        // The sum query holds no value at all, rather than 0 or the old 180.
        QVERIFY(!j.journal.ADOQuery2->value().isValid());
    }

    // Memory follows the rows, not the largest key.
    void memoryFollowsTheRows()
    {
        // Keys near a million with only three rows: the memory held must stay under 4096 bytes, so
        // storage cannot grow with the largest key.
        Opened j("INSERT INTO fio VALUES (999997, 'A'), (999998, 'B'), (999999, 'C');");
        QCOMPARE(j.patients()->recordCount(), 3);
        QVERIFY2(j.patients()->bytesHeld() < 4096, qPrintable(QString::number(j.patients()->bytesHeld())));
    }
};

// Runs the tests without a GUI application, and the moc include is needed because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestJournalFaults)
#include "tst_journalfaults.moc"
