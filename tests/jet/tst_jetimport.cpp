#include "DayNumberText.h"
#include "FileDigest.h"
#include "ImportTemporary.h"
#include "IsolatedTask.h"
#include "JetImport.h"
#include "JournalSchema.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>

#include <cmath>
#include <csignal>
#include <cstring>

#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace renkalo;
using renkalo::test::digest;

namespace {

const QString fixtures = QStringLiteral(RENKALO_JET_FIXTURES);

struct Run {
    int code = -1;
    QString out;
    QString err;
};

Run runTool(const QStringList &arguments)
{
    Run run;
    QTextStream out(&run.out), err(&run.err);
    run.code = JetImport::run(arguments.mid(1), out, err);
    out.flush();
    err.flush();
    return run;
}

// The rows of a table in the new journal, by ID: each value as SQLite holds it.
QMap<qint64, QVariantList> journalRows(const QString &path, const TableSpec &table)
{
    QMap<qint64, QVariantList> rows;
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *stmt = nullptr;
    QByteArray sql = "SELECT ";
    for (const ColumnSpec &column : table.columns)
        sql += QByteArray(column.name) + ", ";
    sql.chop(2);
    sql += QByteArray(" FROM ") + table.name;
    sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        QVariantList values;
        for (int c = 0; c < static_cast<int>(table.columns.size()); ++c) {
            switch (sqlite3_column_type(stmt, c)) {
            case SQLITE_NULL:
                values << QVariant();
                break;
            case SQLITE_INTEGER:
                values << QVariant(sqlite3_column_int64(stmt, c));
                break;
            case SQLITE_TEXT:
                values << QVariant(
                    QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, c)),
                                      sqlite3_column_bytes(stmt, c)));
                break;
            default:
                values << QVariant(QStringLiteral("<other type>"));
            }
        }
        rows.insert(values[0].toLongLong(), values);
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return rows;
}

// A JSON date ("YYYY-MM-DD[ HH:MM[:SS]]") as the journal writes it.
QString journalDateText(const QString &json)
{
    if (json.size() == 10)
        return json + QStringLiteral(" 00:00:00");
    if (json.size() == 16)
        return json + QStringLiteral(":00");
    return json;
}

// Compares every row of the JSON the Jet file was made from with the new journal.
void compareWithJson(const QString &journalPath, const QString &jsonPath)
{
    QFile file(jsonPath);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QJsonObject json = QJsonDocument::fromJson(file.readAll()).object();
    for (const TableSpec *table :
         {&JournalSchema::patients(), &JournalSchema::days(), &JournalSchema::hours()}) {
        const QMap<qint64, QVariantList> rows = journalRows(journalPath, *table);
        const QJsonArray expected = json.value(QLatin1String(table->name)).toArray();
        QCOMPARE(rows.size(), expected.size());
        qint64 lastId = 0;
        for (const QJsonValue &value : expected) {
            const QJsonObject row = value.toObject();
            // A row without ID took the next key, as an AutoNumber does.
            const qint64 id = row.contains(u"ID") ? row.value(u"ID").toInteger() : lastId + 1;
            lastId = std::max(lastId, id);
            QVERIFY2(rows.contains(id),
                     qPrintable(QStringLiteral("%1 ID %2 missing").arg(table->name).arg(id)));
            const QVariantList &stored = rows[id];
            for (std::size_t c = 1; c < table->columns.size(); ++c) {
                const ColumnSpec &column = table->columns[c];
                const QJsonValue want = row.value(QLatin1String(column.name));
                const QVariant got = stored[static_cast<qsizetype>(c)];
                const QString where = QStringLiteral("%1 ID %2 %3: %4")
                                          .arg(table->name)
                                          .arg(id)
                                          .arg(column.name, got.toString());
                if (want.isNull() || want.isUndefined()) {
                    QVERIFY2(got.isNull(), qPrintable(where));
                    continue;
                }
                QVERIFY2(!got.isNull(), qPrintable(where));
                switch (column.kind) {
                case ColumnKind::Integer:
                    QVERIFY2(got.typeId() == QMetaType::LongLong && got.toLongLong() == want.toInteger(),
                             qPrintable(where));
                    break;
                case ColumnKind::Text:
                    QVERIFY2(got.typeId() == QMetaType::QString && got.toString() == want.toString(),
                             qPrintable(where));
                    break;
                case ColumnKind::DateTime:
                    if (want.isString()) {
                        QCOMPARE(got.toString(), journalDateText(want.toString()));
                    } else {
                        // A day number: the journal keeps it to the millisecond.
                        const std::optional<double> day = DayNumberText::parse(got.toString().toUtf8());
                        QVERIFY2(day.has_value(), qPrintable(where));
                        QVERIFY2(std::fabs(*day - want.toDouble()) <= 0.5 / 86400000.0 + 1e-9,
                                 qPrintable(where));
                    }
                    break;
                }
            }
        }
    }
}

QStringList folderEntries(const QString &path)
{
    return QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

class TestJetImport : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        folder = std::make_unique<QTemporaryDir>();
        QVERIFY(folder->isValid());
    }

    void importsEveryValue_data()
    {
        QTest::addColumn<QString>("mdb");
        QTest::addColumn<QString>("json");
        QTest::addColumn<QStringList>("report");
        QTest::newRow("small") << "small.mdb"
                               << "small.json"
                               << QStringList{"  fio: 4 rows",
                                              "  SUT: 6 rows, 0 whose patient (IDN) does not exist",
                                              "  VREMIA: 7 rows, 1 whose day (IDT) does not exist"};
        QTest::newRow("5000 hours over many pages")
            << "sample5000.mdb"
            << "sample5000.json"
            << QStringList{"  fio: 9 rows", "  SUT: 212 rows, 3 whose patient (IDN) does not exist",
                           "  VREMIA: 5000 rows, 0 whose day (IDT) does not exist"};
        QTest::newRow("pages scattered, page map on pages of its own")
            << "sample5000-scattered.mdb"
            << "sample5000.json" << QStringList{"  VREMIA: 5000 rows, 0 whose day (IDT) does not exist"};
        QTest::newRow("dates before 1899, UTF-16 text, 50 characters")
            << "edge-ucs2.mdb"
            << "edge.json"
            << QStringList{"  fio: 3 rows", "  SUT: 4 rows, 1 whose patient (IDN) does not exist",
                           "  VREMIA: 3 rows, 1 whose day (IDT) does not exist"};
        QTest::newRow("deleted rows skipped")
            << "deleted-rows.mdb"
            << "small.json"
            << QStringList{"  fio: 4 rows", "  VREMIA: 7 rows, 1 whose day (IDT) does not exist"};
    }
    void importsEveryValue()
    {
        QFETCH(QString, mdb);
        QFETCH(QString, json);
        QFETCH(QStringList, report);
        const QString old = folder->filePath(mdb);
        QVERIFY(QFile::copy(fixtures + u'/' + mdb, old));
        const QByteArray before = digest(old);
        const QString journal = folder->filePath("Renkalo.mdb");

        const Run run = runTool({"import", old, journal});
        QVERIFY2(run.code == 0, qPrintable(run.err));
        const QStringList lines = run.out.split(u'\n');
        for (const QString &line : report)
            QVERIFY2(lines.contains(line), qPrintable(run.out));
        QVERIFY(run.out.contains(QRegularExpression("\n  time: [0-9.]+ s\n$")));
        compareWithJson(journal, fixtures + u'/' + json);
        if (QTest::currentTestFailed())
            return;

        QCOMPARE(digest(old), before);
        // Owner-only, nothing else left beside it, and a journal the program takes.
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(journal).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0600u);
        QCOMPARE(folderEntries(folder->path()), (QStringList{"Renkalo.mdb", mdb}));
        sqlite3 *db = nullptr;
        QCOMPARE(sqlite3_open_v2(QFile::encodeName(journal).constData(), &db, SQLITE_OPEN_READONLY, nullptr),
                 SQLITE_OK);
        for (const TableSpec *table :
             {&JournalSchema::patients(), &JournalSchema::days(), &JournalSchema::hours()})
            QCOMPARE(JournalSchema::check(db, *table, QLatin1String(table->name)), QString());
        sqlite3_stmt *integrity = nullptr;
        sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &integrity, nullptr);
        QCOMPARE(sqlite3_step(integrity), SQLITE_ROW);
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(integrity, 0))),
                 QByteArray("ok"));
        sqlite3_finalize(integrity);
        sqlite3_close(db);
    }

    // Values the library's date text gets wrong come over as the stored day number.
    void datesAsStored()
    {
        const QString journal = folder->filePath("Renkalo.mdb");
        QCOMPARE(runTool({"import", fixtures + "/edge-ucs2.mdb", journal}).code, 0);
        const auto days = journalRows(journal, JournalSchema::days());
        QCOMPARE(days[1][2].toString(), QString("1899-12-29 06:00:00")); // -1.25
        QCOMPARE(days[2][2].toString(), QString("1800-01-01 18:00:00"));
        QCOMPARE(days[3][2].toString(), QString("9999-12-31 12:00:00"));
        QCOMPARE(days[4][2].toString(), QString("0100-01-01 00:00:00"));
        const auto hours = journalRows(journal, JournalSchema::hours());
        QCOMPARE(hours[1][2].toString(), QString("1899-12-30 23:59:59.999")); // 0.99999999, not 24:00:00
        QCOMPARE(hours[2][2].toString(), QString("1899-12-30 00:00:01"));
        const auto patients = journalRows(journal, JournalSchema::patients());
        QCOMPARE(patients[2][1], QVariant(QString(""))); // empty, not NULL
        QCOMPARE(patients[1][1].toString().size(), 50);
        // New rows go on after the highest key imported.
        sqlite3 *db = nullptr;
        sqlite3_open(QFile::encodeName(journal).constData(), &db);
        QCOMPARE(sqlite3_exec(db, "INSERT INTO SUT (IDN) VALUES (1)", nullptr, nullptr, nullptr), SQLITE_OK);
        QCOMPARE(sqlite3_last_insert_rowid(db), 5);
        sqlite3_close(db);
    }

    void refusesDamagedFiles_data()
    {
        QTest::addColumn<QString>("mdb");
        QTest::addColumn<QString>("message");
        QTest::newRow("table missing") << "broken-no-vremia.mdb"
                                       << "table VREMIA is missing";
        QTest::newRow("ML as Double")
            << "broken-ml-double.mdb"
            << "table VREMIA: column ML is stored as Double, not as Long Integer: refused";
        QTest::newRow("unknown version") << "broken-version7.mdb"
                                         << "unknown Jet version 7";
        QTest::newRow("truncated") << "broken-truncated-half.mdb"
                                   << "83968 bytes, not a whole number of 4096-byte pages";
        QTest::newRow("definition zeroed")
            << "broken-vremia-definition-zeroed.mdb"
            << "table VREMIA: its definition page (page 6) is damaged: it is not a table definition";
        QTest::newRow("page map pointer damaged")
            << "broken-vremia-map-pointer.mdb"
            << "table VREMIA: its definition (page 6) is damaged: it has no page map";
        // The library dies of a segmentation fault reading this file's catalog:
        // the child does, the import reports it.
        QTest::newRow("reader crashes") << "broken-catalog-map.mdb"
                                        << "the Jet reader crashed on this file";
        QTest::newRow("a key twice") << "broken-duplicate-id.mdb"
                                     << "table VREMIA, ID 1001: UNIQUE constraint failed: VREMIA.ID";
        QTest::newRow("Jet 3") << "jet3"
                               << "a Jet 3 (Access 97) file";
        QTest::newRow("not Jet") << "sqlite"
                                 << "not a Jet database";
        QTest::newRow("too short") << "short"
                                   << "less than the two pages";
    }
    void refusesDamagedFiles()
    {
        QFETCH(QString, mdb);
        QFETCH(QString, message);
        const QString old = folder->filePath("Old.mdb");
        if (mdb == u"jet3" || mdb == u"short") {
            QFile source(fixtures + "/small.mdb");
            QVERIFY(source.open(QIODevice::ReadOnly));
            QByteArray bytes = source.readAll();
            if (mdb == u"jet3")
                bytes[0x14] = 0;
            else
                bytes.truncate(4096);
            QFile target(old);
            QVERIFY(target.open(QIODevice::WriteOnly));
            target.write(bytes);
        } else if (mdb == u"sqlite") {
            sqlite3 *db = nullptr;
            QCOMPARE(sqlite3_open(QFile::encodeName(old).constData(), &db), SQLITE_OK);
            QCOMPARE(
                sqlite3_exec(db, JournalSchema::createStatements().constData(), nullptr, nullptr, nullptr),
                SQLITE_OK);
            sqlite3_close(db);
        } else {
            QVERIFY(QFile::copy(fixtures + u'/' + mdb, old));
        }
        const QByteArray before = digest(old);
        const Run run = runTool({"import", old, folder->filePath("Renkalo.mdb")});
        QCOMPARE(run.code, 1);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        QVERIFY2(run.err.trimmed().endsWith("nothing was written"), qPrintable(run.err));
        QCOMPARE(digest(old), before);
        QCOMPARE(folderEntries(folder->path()), QStringList{"Old.mdb"});
    }

    // The rows read must be the rows the table stores; --force imports what was
    // read and says so.
    void storedCountChecked()
    {
        const QString old = folder->filePath("Old.mdb");
        QVERIFY(QFile::copy(fixtures + "/small.mdb", old));
        QFile file(old);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // VREMIA's definition is page 6; its row count at offset 16.
        QVERIFY(file.seek(6 * 4096 + 16));
        const char count[4] = {8, 0, 0, 0};
        file.write(count, 4);
        file.close();
        const QString journal = folder->filePath("Renkalo.mdb");

        Run run = runTool({"import", old, journal});
        QCOMPARE(run.code, 1);
        QVERIFY2(run.err.contains("table VREMIA: 7 rows read, but the table stores a count of 8"),
                 qPrintable(run.err));
        QVERIFY(!QFile::exists(journal));

        run = runTool({"import", "--force", old, journal});
        QVERIFY2(run.code == 0, qPrintable(run.err));
        QVERIFY2(run.out.contains(
                     "warning: table VREMIA: 7 rows read, but the table stores a count of 8; imported "
                     "anyway (--force)"),
                 qPrintable(run.out));
        QCOMPARE(journalRows(journal, JournalSchema::hours()).size(), 7);
    }

    void neverOverwrites_data()
    {
        QTest::addColumn<QString>("existing");
        QTest::newRow("journal") << "Renkalo.mdb";
        QTest::newRow("its rollback journal") << "Renkalo.mdb-journal";
    }
    void neverOverwrites()
    {
        QFETCH(QString, existing);
        QFile file(folder->filePath(existing));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("keep me");
        file.close();
        const Run run = runTool({"import", fixtures + "/small.mdb", folder->filePath("Renkalo.mdb")});
        QCOMPARE(run.code, 1);
        QVERIFY2(run.err.contains("already exists; nothing was written"), qPrintable(run.err));
        QCOMPARE(folderEntries(folder->path()), QStringList{existing});
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("keep me"));
    }

    void commandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        const QString usage = QStringLiteral("usage: renkalo-db import");
        QTest::newRow("no files") << QStringList{"import"} << usage;
        QTest::newRow("one file") << QStringList{"import", "a.mdb"} << usage;
        QTest::newRow("three files") << QStringList{"import", "a", "b", "c"} << usage;
        // Limits whose milliseconds overflowed the clock's int: negative, or wrapped
        // round to a small one.
        const QString range =
            QStringLiteral("renkalo-db: --time-limit takes whole seconds from 1 to 86400, not '");
        for (const char *limit : {"x", "0", "-1", "86401", "2147484", "4294968", "99999999999999999999"})
            QTest::newRow(qPrintable(QStringLiteral("time limit %1").arg(limit)))
                << QStringList{"import", "--time-limit", limit, "a", "b"} << range + limit + "'\n";
    }
    void commandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        const Run run = runTool(arguments);
        QCOMPARE(run.code, 2);
        QVERIFY2(run.err.startsWith(message), qPrintable(run.err));
    }

    // The longest limit is taken as it is.
    void longestTimeLimit()
    {
        const Run run = runTool(
            {"import", "--time-limit", "86400", fixtures + "/small.mdb", folder->filePath("Renkalo.mdb")});
        QVERIFY2(run.code == 0, qPrintable(run.err));
    }

    // The import's child ends with the import, and its temporary file goes: the
    // import killed with SIGKILL, ended with SIGTERM, or interrupted with Ctrl-C
    // (SIGINT to the whole process group). Here the import is a process of the
    // test's making, whose child reads on for a minute.
    void childAndTemporaryEndWithTheImport_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<bool>("toGroup");
        QTest::newRow("kill -9 of the parent") << int(SIGKILL) << false;
        QTest::newRow("SIGTERM") << int(SIGTERM) << false;
        QTest::newRow("Ctrl-C") << int(SIGINT) << true;
    }
    void childAndTemporaryEndWithTheImport()
    {
        QFETCH(int, signal);
        QFETCH(bool, toGroup);
        // Orphans come to the test, which can then tell how they ended.
        QCOMPARE(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
        int report[2];
        QCOMPARE(::pipe(report), 0);
        const QString journal = folder->filePath("Renkalo.mdb");
        const QString finished = folder->filePath("finished");
        const pid_t parent = ::fork();
        QVERIFY(parent >= 0);
        if (parent == 0) {
            ::setpgid(0, 0);
            ::close(report[0]);
            ImportTemporary temporary(journal);
            const QByteArray name = temporary.encodedPath() + '\n';
            if (::write(report[1], name.constData(), static_cast<size_t>(name.size())) != name.size())
                ::_exit(1);
            IsolatedTask::run(
                [&]() -> QByteArray {
                    const pid_t self = ::getpid();
                    if (::write(report[1], &self, sizeof self) != sizeof self)
                        ::_exit(1);
                    ::sleep(60);
                    QFile(finished).open(QIODevice::WriteOnly);
                    return "late";
                },
                120000);
            ::_exit(0);
        }
        ::close(report[1]);
        // Raw reads: the name, its line's end, then the child's process id.
        QByteArray received;
        pid_t child = 0;
        while (!received.contains('\n') ||
               received.size() < received.indexOf('\n') + 1 + qsizetype(sizeof child)) {
            char buffer[512];
            const ssize_t n = ::read(report[0], buffer, sizeof buffer);
            QVERIFY(n > 0);
            received.append(buffer, n);
        }
        ::close(report[0]);
        const qsizetype end = received.indexOf('\n');
        const QString temporary = QString::fromLocal8Bit(received.left(end));
        std::memcpy(&child, received.constData() + end + 1, sizeof child);
        QVERIFY2(temporary.contains(QStringLiteral("/.Renkalo.mdb.import-%1-").arg(parent)),
                 qPrintable(temporary));
        QVERIFY(QFile::exists(temporary));

        QCOMPARE(::kill(toGroup ? -parent : parent, signal), 0);
        int status = 0;
        QCOMPARE(::waitpid(parent, &status, 0), parent);
        QVERIFY2(WIFSIGNALED(status), qPrintable(QString::number(status, 16)));
        QCOMPARE(WTERMSIG(status), signal);
        // The child ends at once, not after its minute.
        QElapsedTimer clock;
        clock.start();
        pid_t ended = 0;
        while ((ended = ::waitpid(child, &status, WNOHANG)) == 0 && clock.elapsed() < 10000)
            QTest::qWait(10);
        if (ended == 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
        }
        QCOMPARE(ended, child);
        QVERIFY(WIFSIGNALED(status));
        QVERIFY(!QFile::exists(finished));
        QVERIFY2(!QFile::exists(temporary), qPrintable(temporary));
        QCOMPARE(folderEntries(folder->path()), QStringList());
    }

    // A temporary of a process that no longer runs (killed when nothing could
    // tidy up) goes with the next import into the folder; a live process's stays,
    // and so do other files.
    void staleTemporariesRemoved()
    {
        // A process id that is free: a child that has ended and been waited for.
        const pid_t gone = ::fork();
        if (gone == 0)
            ::_exit(0);
        QCOMPARE(::waitpid(gone, nullptr, 0), gone);
        const QStringList names{QStringLiteral(".Renkalo.mdb.import-%1-a1B2c3").arg(gone),
                                QStringLiteral(".Other.mdb.import-%1-zzzzzz").arg(gone),
                                QStringLiteral(".Renkalo.mdb.import-1-a1B2c3"),
                                QStringLiteral(".Renkalo.mdb.import-a1B2c3"),
                                QStringLiteral("notes.import-%1-a1B2c3").arg(gone)};
        for (const QString &name : names) {
            QFile file(folder->filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("patients' names");
        }
        const Run run = runTool({"import", fixtures + "/small.mdb", folder->filePath("Renkalo.mdb")});
        QVERIFY2(run.code == 0, qPrintable(run.err));
        QCOMPARE(folderEntries(folder->path()),
                 (QStringList{".Renkalo.mdb.import-1-a1B2c3", ".Renkalo.mdb.import-a1B2c3", "Renkalo.mdb",
                              QStringLiteral("notes.import-%1-a1B2c3").arg(gone)}));
    }

    // The child process: its result when it finishes, a clear status when it
    // crashes or runs past the limit, and the caller going on either way.
    void isolatedTask()
    {
        QByteArray big(1 << 20, 'x');
        big[12345] = 'y';
        IsolatedTask::Outcome outcome = IsolatedTask::run([&] { return big; }, 30000);
        QCOMPARE(outcome.status, IsolatedTask::Status::Finished);
        QCOMPARE(outcome.result, big);

        outcome = IsolatedTask::run(
            []() -> QByteArray {
                std::raise(SIGSEGV);
                return "unreached";
            },
            30000);
        QCOMPARE(outcome.status, IsolatedTask::Status::Crashed);
        QVERIFY(!outcome.problem.isEmpty());

        QElapsedTimer clock;
        clock.start();
        outcome = IsolatedTask::run(
            []() -> QByteArray {
                ::sleep(60);
                return "late";
            },
            300);
        QCOMPARE(outcome.status, IsolatedTask::Status::TimedOut);
        QVERIFY(clock.elapsed() < 10000);
    }

private:
    std::unique_ptr<QTemporaryDir> folder;
};

QTEST_GUILESS_MAIN(TestJetImport)
#include "tst_jetimport.moc"
