// The journal on a PostgreSQL server, beside the file journal, in one run: the
// journal gestures right after another workstation's commit (so that the data sets
// read afresh), the start-up to the shown journal window on the server and on the
// file, a whole journal copied to the server by renkalo-db against psql's \copy of
// the same rows, and a ward of workstations (processes) saving and browsing on one
// journal at once, with every confirmed save checked on the server afterwards.
//
//     pg_bench [--rows N] [--repeat R] [--ward-seconds S] [--workstations W]
//              [--server URI] [--no-copy] [--no-ward]
//
// --rows N       hourly rows of the journal (1,000,000; 20000 for a quick run)
// --repeat R     runs of every timed gesture and start-up (21)
// --ward-seconds the ward's length (60); --workstations its processes (20)
// --server URI   a server of one's own (a libpq URI or key=value string naming a
//                role allowed to CREATE DATABASE): the benchmark makes databases
//                renkalo_bench_PID_* there and drops them at the end, also on a
//                failure or Ctrl-C. Without it the benchmark starts a throwaway
//                server as the tests do (scripts/pg-test-server, in /tmp).
//
// Internal: pg_bench --workstation K ... runs one workstation of the ward.

#include "Application.h"
#include "Dialogs.h"
#include "Errors.h"
#include "Journal.h"
#include "JournalConnection.h"
#include "JournalGenerator.h"
#include "JournalPage.h"
#include "Opn.h"
#include "PgDatabase.h"
#include "PgSchema.h"
#include "AggregateQuery.h"
#include "TableDataSet.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QWindow>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <memory>
#include <optional>
#include <random>
#include <vector>

using namespace renkalo;

namespace {

// ---- failures and clean-up ----------------------------------------------------------

// A failure of the benchmark itself: ends the run, the server stopped on the way out.
struct BenchFailure {
    QByteArray what;
};

[[noreturn]] void fail(const QByteArray &what)
{
    throw BenchFailure{what};
}

void check(bool ok, const char *what)
{
    if (!ok)
        fail(QByteArray("check failed: ") + what);
}

// What must run however the benchmark ends: the server stopped (or the databases on
// a given server dropped), the workstations killed. Prepared as plain argv arrays
// before anything starts, so that a signal handler can run it with fork and exec.
struct CleanUp {
    std::vector<QByteArray> args;
    std::vector<char *> argv;
    bool armed = false;
};
CleanUp cleanUp;
volatile sig_atomic_t cleaning = 0;
pid_t workerPids[64];
volatile sig_atomic_t workerCount = 0;

void armCleanUp(const QList<QByteArray> &args)
{
    cleanUp.args.assign(args.begin(), args.end());
    cleanUp.argv.clear();
    for (QByteArray &a : cleanUp.args)
        cleanUp.argv.push_back(a.data());
    cleanUp.argv.push_back(nullptr);
    cleanUp.armed = true;
}

// Async-signal-safe: kill, fork, execv, waitpid only.
void runCleanUp()
{
    if (cleaning)
        return;
    cleaning = 1;
    for (int i = 0; i < workerCount; ++i)
        if (workerPids[i] > 0)
            kill(workerPids[i], SIGKILL);
    if (!cleanUp.armed)
        return;
    if (chdir("/") != 0)
        return;
    const pid_t child = fork();
    if (child == 0) {
        execv(cleanUp.argv[0], cleanUp.argv.data());
        _exit(127);
    }
    if (child > 0) {
        int status = 0;
        waitpid(child, &status, 0);
    }
}

extern "C" void onSignal(int signal)
{
    runCleanUp();
    _exit(128 + signal);
}

// The server or the databases go with the object, also when a failure unwinds.
struct CleanUpGuard {
    ~CleanUpGuard() { runCleanUp(); }
};

// ---- figures ------------------------------------------------------------------------

struct Figure {
    QByteArray name;
    long long size;
    double value;
    QByteArray unit;
    QByteArray target;
    std::optional<bool> met;
};
std::vector<Figure> figures;

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const auto at = static_cast<std::size_t>(std::ceil(p * static_cast<double>(v.size()))) - 1;
    return v[std::min(at, v.size() - 1)];
}

void record(const char *name, long long size, double value, const char *unit, const QByteArray &target = {},
            std::optional<bool> met = {})
{
    figures.push_back({name, size, value, unit, target, met});
    std::fprintf(stderr, "  %-26s %9lld %12.3f %s\n", name, size, value, unit);
}

double msSince(const QElapsedTimer &clock)
{
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

qint64 realtimeMs()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

QByteArray loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return "?";
    return file.readAll().split(' ').mid(0, 3).join(' ');
}

void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// ---- the server -----------------------------------------------------------------------

// A libpq connection string naming another database of the same server.
QByteArray conninfoFor(const QByteArray &base, const QByteArray &database)
{
    char *error = nullptr;
    PQconninfoOption *options = PQconninfoParse(base.constData(), &error);
    if (!options) {
        const QByteArray text = error ? error : "?";
        PQfreemem(error);
        fail("not a libpq connection string: " + text);
    }
    QByteArray out;
    const auto add = [&](const char *key, const QByteArray &value) {
        QByteArray quoted = value;
        quoted.replace("\\", "\\\\").replace("'", "\\'");
        out += (out.isEmpty() ? "" : " ") + QByteArray(key) + "='" + quoted + "'";
    };
    for (PQconninfoOption *o = options; o->keyword; ++o)
        if (o->val && *o->val && qstrcmp(o->keyword, "dbname") != 0)
            add(o->keyword, o->val);
    add("dbname", database);
    PQconninfoFree(options);
    return out;
}

PgDatabase connectOrFail(const QByteArray &conninfo)
{
    try {
        return PgDatabase::connect(QString::fromUtf8(conninfo));
    } catch (const Error &e) {
        fail("cannot connect to " + conninfo + ": " + e.message().toUtf8());
    }
}

void execOrFail(PgDatabase &db, const QByteArray &sql)
{
    try {
        db.exec(sql);
    } catch (const Error &e) {
        fail(sql.left(80) + ": " + e.message().toUtf8());
    }
}

struct Server {
    QByteArray admin;    // a connection to make and drop databases over
    QByteArray prefix;   // of the databases made here
    QString script;
    QString dir;         // our own server's folder, or empty
};

Server startServer(const QString &given)
{
    Server server;
    server.script = QStringLiteral(RENKALO_SOURCE_DIR "/scripts/pg-test-server");
    if (!given.isEmpty()) {
        server.admin = given.toUtf8();
        server.prefix = "renkalo_bench_" + QByteArray::number(getpid()) + "_";
        // On a signal: the databases dropped by psql over the same connection.
        QList<QByteArray> drop{"/usr/bin/psql", "-q", "-X", server.admin};
        for (const char *name : {"journal", "psql", "copy", "copy2"})
            drop << "-c" << "DROP DATABASE IF EXISTS " + server.prefix + name + " WITH (FORCE)";
        armCleanUp(drop);
        return server;
    }
    server.dir = QStringLiteral("/tmp/rpgb-%1").arg(getpid());
    armCleanUp({"/bin/bash", QFile::encodeName(server.script), "stop", QFile::encodeName(server.dir)});
    QProcess start;
    start.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    start.start(QStringLiteral("/bin/bash"), {server.script, QStringLiteral("start"), server.dir});
    if (!start.waitForFinished(120000) || start.exitCode() != 0)
        fail("the test server did not start");
    QFile conninfo(server.dir + QStringLiteral("/conninfo"));
    if (!conninfo.open(QIODevice::ReadOnly))
        fail("no conninfo from the test server");
    server.admin = conninfo.readAll().trimmed();
    server.prefix = "bench_";
    return server;
}

// A new empty database on the server; its connection string.
QByteArray makeDatabase(const Server &server, const char *name)
{
    PgDatabase admin = connectOrFail(server.admin);
    const QByteArray database = server.prefix + name;
    execOrFail(admin, "DROP DATABASE IF EXISTS " + database + " WITH (FORCE)");
    execOrFail(admin, "CREATE DATABASE " + database);
    return conninfoFor(server.admin, database);
}

void dropDatabases(const Server &server)
{
    if (!server.dir.isEmpty())
        return; // the whole server goes
    PgDatabase admin = connectOrFail(server.admin);
    for (const char *name : {"journal", "psql", "copy", "copy2"})
        execOrFail(admin, "DROP DATABASE IF EXISTS " + server.prefix + name + " WITH (FORCE)");
}

// ---- filling the server journal -----------------------------------------------------

struct TableCopy {
    const char *sqlite;
    const char *server;
    const char *columns;
};
const TableCopy journalTables[] = {
    {"SELECT ID, fio FROM fio ORDER BY ID", "fio", "id, fio"},
    {"SELECT ID, IDN, SUT, SUTML FROM SUT ORDER BY ID", "sut", "id, idn, sut, sutml"},
    {"SELECT ID, IDT, VREMIA, ML FROM VREMIA ORDER BY ID", "vremia", "id, idt, vremia, ml"},
};

// The file journal's rows into the server journal by COPY FROM STDIN (and as CSV
// files for psql), every key kept; the identity columns then go on after them.
void fillServer(const QString &file, PgDatabase &db, const QString &csvFolder)
{
    sqlite3 *lite = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &lite, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        fail("cannot open the generated journal");
    // Filling is not measured: the audit and notify triggers stay quiet for it.
    execOrFail(db, "SET session_replication_role = replica");
    PGconn *conn = db.handle();
    for (const TableCopy &t : journalTables) {
        QFile csv(QStringLiteral("%1/%2.csv").arg(csvFolder, QLatin1String(t.server)));
        if (!csv.open(QIODevice::WriteOnly))
            fail("cannot write " + QFile::encodeName(csv.fileName()));
        PGresult *started =
            PQexec(conn, QByteArray("COPY " + QByteArray(t.server) + " (" + t.columns + ") FROM STDIN").constData());
        if (PQresultStatus(started) != PGRES_COPY_IN)
            fail(QByteArray("COPY ") + t.server + ": " + PQerrorMessage(conn));
        PQclear(started);
        sqlite3_stmt *read = nullptr;
        sqlite3_prepare_v2(lite, t.sqlite, -1, &read, nullptr);
        QByteArray copyChunk, csvChunk;
        const auto flush = [&] {
            if (PQputCopyData(conn, copyChunk.constData(), static_cast<int>(copyChunk.size())) != 1)
                fail(QByteArray("COPY data: ") + PQerrorMessage(conn));
            csv.write(csvChunk);
            copyChunk.clear();
            csvChunk.clear();
        };
        while (sqlite3_step(read) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(read); ++c) {
                const char *sep = c == 0 ? "" : "\t";
                const char *csvSep = c == 0 ? "" : ",";
                if (sqlite3_column_type(read, c) == SQLITE_NULL) {
                    copyChunk += sep + QByteArray("\\N");
                    csvChunk += csvSep;
                } else {
                    const QByteArray value(reinterpret_cast<const char *>(sqlite3_column_text(read, c)));
                    copyChunk += sep + value;
                    csvChunk += csvSep + value;
                }
            }
            copyChunk += '\n';
            csvChunk += '\n';
            if (copyChunk.size() > (1 << 20))
                flush();
        }
        flush();
        sqlite3_finalize(read);
        if (PQputCopyEnd(conn, nullptr) != 1)
            fail(QByteArray("COPY end: ") + PQerrorMessage(conn));
        PGresult *done = PQgetResult(conn);
        if (PQresultStatus(done) != PGRES_COMMAND_OK)
            fail(QByteArray("COPY ") + t.server + ": " + PQerrorMessage(conn));
        PQclear(done);
        while (PGresult *more = PQgetResult(conn))
            PQclear(more);
        execOrFail(db, "SELECT setval(pg_get_serial_sequence('" + QByteArray(t.server) +
                           "', 'id'), (SELECT coalesce(max(id), 0) + 1 FROM " + t.server + "), false)");
    }
    sqlite3_close(lite);
    execOrFail(db, "SET session_replication_role = DEFAULT");
    for (const TableCopy &t : journalTables)
        execOrFail(db, "VACUUM ANALYZE " + QByteArray(t.server));
}

// ---- the journal's dialogs ----------------------------------------------------------

// The save questions answered Yes; anything else is noted (and answered as it
// would be closed), for the benchmark to complain about or count.
struct DialogLog {
    QStringList others;
    int saves = 0;
    // The boxes about another workstation's change of the row saved, left with Esc.
    int conflicts = 0;
};

void answerDialogs(DialogLog &log)
{
    Dialogs::setPresenter([&log](const DialogRequest &request) {
        if (request.text == QStringLiteral("Хотите занести текущую запись в базу данных?")) {
            ++log.saves;
            return DialogButton::Yes;
        }
        if (request.title.endsWith(QStringLiteral("на другой рабочей станции"))) {
            ++log.conflicts;
            return request.closedAnswer();
        }
        log.others << request.text;
        return request.closedAnswer();
    });
}

// ---- the gestures after another workstation's change --------------------------------

// Another workstation: a connection of its own committing a row, and this journal's
// connection then holding the notice (read off the socket, untimed), so that the
// gesture after it must read afresh.
class OtherWorkstation {
public:
    OtherWorkstation(const QByteArray &conninfo, Journal &journal) : m_db(connectOrFail(conninfo)), m_journal(journal)
    {
        const PgResult last = m_db.query("SELECT max(id), (SELECT max(id) FROM fio) FROM sut");
        m_day = last.string(0, 0).toUtf8();
        m_patient = last.string(0, 1).toUtf8();
    }

    void commitChange()
    {
        JournalConnection &connection = *m_journal.ADOConnection1;
        const qint64 before = connection.dataVersion();
        // An hour, or every third time a day, on the last patient: elsewhere in the journal.
        if (++m_changes % 3 == 0)
            m_db.query("INSERT INTO sut (idn, sut, sutml) VALUES ($1, '2024-03-01', 1200)", {m_patient});
        else
            m_db.query("INSERT INTO vremia (idt, vremia, ml) VALUES ($1, '1899-12-30 12:30:00', 40)", {m_day});
        QElapsedTimer waited;
        waited.start();
        while (connection.dataVersion() == before) {
            pollfd fd{connection.server().socket(), POLLIN, 0};
            poll(&fd, 1, 20);
            if (waited.elapsed() > 5000)
                fail("the other workstation's change never reached the journal");
        }
    }

private:
    PgDatabase m_db;
    Journal &m_journal;
    QByteArray m_day, m_patient;
    int m_changes = 0;
};

// Counts the rows a data set read from the journal during a gesture.
struct ReadCounter {
    explicit ReadCounter(std::initializer_list<TableDataSet *> tables)
    {
        for (TableDataSet *t : tables)
            connections << QObject::connect(t, &TableDataSet::rowsChanged, [this, t] { rows += t->rowsReadLastTime(); });
    }
    ~ReadCounter()
    {
        for (const auto &c : connections)
            QObject::disconnect(c);
    }
    ReadCounter(const ReadCounter &) = delete;
    ReadCounter &operator=(const ReadCounter &) = delete;
    int rows = 0;
    QList<QMetaObject::Connection> connections;
};

void measureGestures(const QByteArray &conninfo, long long size, int repeat)
{
    DialogLog dialogs;
    answerDialogs(dialogs);
    Journal journal(nullptr, QString::fromUtf8(conninfo));
    journal.open();
    check(dialogs.others.isEmpty() && journal.ADOTable1->recordCount() > 2, "the server journal opened");
    OtherWorkstation other(conninfo, journal);
    TableDataSet *patients = journal.ADOTable1, *days = journal.ADOTable2, *hours = journal.ADOTable3;

    std::vector<double> click, save, enterDaily, nextPatient, nextDay, clickQuiet;
    const auto timed = [](std::vector<double> &into, auto &&gesture) {
        QElapsedTimer clock;
        clock.start();
        gesture();
        settle();
        into.push_back(msSince(clock));
    };
    for (int i = 0; i < repeat; ++i) {
        // A click on the other of the first two patients: the move, then the click's
        // own re-read of days and hours (DBGrid1CellClick), the sum following.
        {
            const int target = patients->currentRow() == 0 ? 1 : 0;
            other.commitChange();
            ReadCounter reads{days, hours};
            timed(click, [&] {
                patients->moveTo(target);
                journal.DBGrid1CellClick();
            });
            check(patients->currentRow() == target && reads.rows > 0, "a click on a patient reading afresh");
        }
        // The same click with nothing changed meanwhile: the rows held are reused.
        {
            const int target = patients->currentRow() == 0 ? 1 : 0;
            timed(clickQuiet, [&] {
                patients->moveTo(target);
                journal.DBGrid1CellClick();
            });
        }
        // Enter on a new hour: Insert, the time and volume typed, the row posted with
        // the save question answered Yes, the sum run again.
        {
            const int before = hours->recordCount();
            const int asked = dialogs.saves;
            other.commitChange();
            timed(save, [&] {
                hours->append();
                hours->setFieldByName(QStringLiteral("VREMIA"), 0.5 + i / 10000.0);
                hours->setFieldByName(QStringLiteral("ML"), 125);
                hours->post();
            });
            check(hours->recordCount() == before + 1 && dialogs.saves == asked + 1 &&
                      hours->state() == DataSetState::Browse,
                  "an hour saved");
        }
        // The pointer entering the daily grid on the other of the first two days.
        {
            days->currentRow() == 0 ? days->next() : days->first();
            settle();
            other.commitChange();
            ReadCounter reads{hours};
            timed(enterDaily, [&] { journal.cxGrid1MouseEnter(); });
            check(reads.rows > 0, "the hours read afresh on entering the daily grid");
        }
    }
    patients->moveTo(2);
    settle();
    for (int i = 0; i < repeat; ++i) {
        if (patients->currentRow() >= patients->recordCount() - 3) {
            patients->moveTo(2);
            settle();
        }
        const int from = patients->currentRow();
        other.commitChange();
        ReadCounter reads{days, hours};
        timed(nextPatient, [&] { patients->next(); });
        check(patients->currentRow() == from + 1 && reads.rows > 0, "the next patient read afresh");
    }
    for (int i = 0; i < repeat; ++i) {
        if (days->currentRow() >= days->recordCount() - 1) {
            days->first();
            settle();
        }
        const int from = days->currentRow();
        other.commitChange();
        ReadCounter reads{hours};
        timed(nextDay, [&] { days->next(); });
        check(days->currentRow() == from + 1 && reads.rows > 0, "the next day read afresh");
    }
    check(dialogs.others.isEmpty(), "no message but the save questions during the gestures");
    const auto fig = [&](const char *name, const std::vector<double> &times, double target) {
        const double m = median(times);
        if (target > 0)
            record(name, size, m, "ms", "<= " + QByteArray::number(target) + " ms", m <= target);
        else
            record(name, size, m, "ms");
    };
    fig("pg_click_changed", click, 5);
    fig("pg_enter_changed", save, 5);
    fig("pg_next_patient_changed", nextPatient, 5);
    fig("pg_next_day_changed", nextDay, 5);
    fig("pg_enter_daily_changed", enterDaily, 5);
    fig("pg_click_unchanged", clickQuiet, 0);
}

// ---- start-up -----------------------------------------------------------------------

void waitExposed(QWidget *window)
{
    QElapsedTimer deadline;
    deadline.start();
    while (!(window->windowHandle() && window->windowHandle()->isExposed()) && deadline.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    check(window->windowHandle() && window->windowHandle()->isExposed(), "the window exposed");
    QCoreApplication::processEvents();
}

// The journal's window as the main window builds it (the data components, then the
// page over them, then the opening) and shown up to its first exposure: the same
// steps for a file and for a server journal, which the main window cannot yet be
// pointed at.
double showJournalWindow(const QString &journalName, DialogLog &dialogs)
{
    QCursor::setPos(-1000, -1000);
    QElapsedTimer clock;
    clock.start();
    auto window = std::make_unique<QWidget>();
    window->setFixedSize(688, 402);
    auto *journal = new Journal(window.get(), journalName);
    auto *sheet = new QWidget(window.get());
    sheet->resize(678, 333);
    auto *page = new JournalPage(sheet, journal);
    journal->open();
    window->show();
    waitExposed(window.get());
    const double ms = msSince(clock);
    check(dialogs.others.isEmpty() && journal->ADOTable1->recordCount() > 2, "the journal window opened");
    delete page;
    window.reset();
    settle();
    return ms;
}

double showMainWindow()
{
    QCursor::setPos(-1000, -1000);
    QElapsedTimer clock;
    clock.start();
    auto window = std::make_unique<TForm1>();
    Form1 = window.get();
    window->show();
    waitExposed(window.get());
    const double ms = msSince(clock);
    window.reset();
    settle();
    return ms;
}

void measureStartup(const QString &file, const QByteArray &conninfo, long long size, int repeat)
{
    DialogLog dialogs;
    answerDialogs(dialogs);
    // Once each untimed: fonts, style and the server's caches warmed alike.
    showJournalWindow(file, dialogs);
    showJournalWindow(QString::fromUtf8(conninfo), dialogs);
    std::vector<double> fileTimes, serverTimes, mainTimes;
    for (int i = 0; i < repeat; ++i) {
        for (int which = 0; which < 2; ++which) {
            if ((which == 0) == (i % 2 == 0))
                fileTimes.push_back(showJournalWindow(file, dialogs));
            else
                serverTimes.push_back(showJournalWindow(QString::fromUtf8(conninfo), dialogs));
        }
    }
    // The data components' opening alone, without widgets: where the difference lies.
    std::vector<double> fileOpen, serverOpen;
    for (int i = 0; i < repeat; ++i) {
        for (const bool server : {i % 2 == 0, i % 2 != 0}) {
            QElapsedTimer clock;
            clock.start();
            Journal journal(nullptr, server ? QString::fromUtf8(conninfo) : file);
            journal.open();
            (server ? serverOpen : fileOpen).push_back(msSince(clock));
        }
    }
    check(dialogs.others.isEmpty(), "the journal opened without a message");
    // A bare libpq connection made and closed: what every opening on a server pays.
    std::vector<double> connects;
    for (int i = 0; i < repeat; ++i) {
        QElapsedTimer clock;
        clock.start();
        PgDatabase bare = connectOrFail(conninfo);
        bare.close();
        connects.push_back(msSince(clock));
    }
    // The main window on the file (Renkalo.mdb in the working folder), as page_bench.
    for (int i = 0; i < std::max(3, repeat / 2); ++i)
        mainTimes.push_back(showMainWindow());
    const double f = median(fileTimes), s = median(serverTimes);
    record("startup_window", size, f, "ms");
    record("pg_startup_window", size, s, "ms", "<= 1.5 x startup_window", s <= 1.5 * f);
    record("pg_startup_ratio", size, s / f, "x", "<= 1.5", s / f <= 1.5);
    record("startup_main_window", size, median(mainTimes), "ms");
    record("engine_open", size, median(fileOpen), "ms");
    record("pg_engine_open", size, median(serverOpen), "ms");
    record("pg_connect", size, median(connects), "ms");
}

// ---- moving a journal ---------------------------------------------------------------

struct Run {
    bool ok = false;
    double ms = 0;
    QByteArray output;
};

Run runTimed(const QString &program, const QStringList &args, int timeoutMs = 600000)
{
    Run run;
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer clock;
    clock.start();
    process.start(program, args);
    const bool finished = process.waitForFinished(timeoutMs);
    run.ms = msSince(clock);
    run.output = process.readAll();
    run.ok = finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    return run;
}

void measureCopy(const Server &server, const QString &tool, const QString &file, const QString &csvFolder,
                 long long size)
{
    // psql's \copy of the same rows into the same schema, in one transaction. The
    // copy loads without an audit row per copied row (one row names the copy), so
    // psql's tables go without the row audit too: like against like.
    const QByteArray psqlTarget = makeDatabase(server, "psql");
    {
        PgDatabase db = connectOrFail(psqlTarget);
        execOrFail(db, PgSchema::createStatements());
        execOrFail(db, "DROP TRIGGER fio_audit ON fio; DROP TRIGGER sut_audit ON sut; "
                       "DROP TRIGGER vremia_audit ON vremia");
    }
    QStringList psqlArgs{QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"),
                         QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-1"), QString::fromUtf8(psqlTarget)};
    for (const TableCopy &t : journalTables)
        psqlArgs << QStringLiteral("-c")
                 << QStringLiteral("\\copy %1 (%2) FROM '%3/%1.csv' CSV")
                        .arg(QLatin1String(t.server), QLatin1String(t.columns), csvFolder);
    const Run psql = runTimed(QStringLiteral("/usr/bin/psql"), psqlArgs);
    if (!psql.ok)
        fail("psql \\copy failed: " + psql.output);
    record("psql_copy", size, psql.ms, "ms");

    // renkalo-db copy, when this build's tool has it.
    const Run help = runTimed(tool, {QStringLiteral("--help")}, 20000);
    if (!QFileInfo::exists(tool) || !help.output.contains("renkalo-db copy")) {
        std::fprintf(stderr, "note: %s has no copy command yet; copy_to_server skipped\n", qPrintable(tool));
        return;
    }
    // Into a blank database, or, if the tool wants the tables made first, into one
    // made with renkalo-db create (untimed).
    QByteArray target = makeDatabase(server, "copy");
    Run copy = runTimed(tool, {QStringLiteral("copy"), file, QString::fromUtf8(target)});
    if (!copy.ok) {
        std::fprintf(stderr, "note: copy into a blank database: %s", copy.output.constData());
        target = makeDatabase(server, "copy2");
        const Run create = runTimed(tool, {QStringLiteral("create"), QString::fromUtf8(target)});
        if (!create.ok)
            fail("renkalo-db create failed: " + create.output);
        copy = runTimed(tool, {QStringLiteral("copy"), file, QString::fromUtf8(target)});
        if (!copy.ok)
            fail("renkalo-db copy failed: " + copy.output);
        std::fprintf(stderr, "note: copy_to_server into a database made by renkalo-db create\n");
    }
    std::fprintf(stderr, "%s", copy.output.constData());
    {
        PgDatabase db = connectOrFail(target);
        const PgResult count = db.query("SELECT count(*) FROM vremia");
        check(count.string(0, 0).toLongLong() >= size - 24, "every hourly row copied");
    }
    record("copy_to_server", size, copy.ms, "ms");
    record("copy_ratio", size, copy.ms / psql.ms, "x", "<= 3", copy.ms / psql.ms <= 3);
}

// ---- the ward -----------------------------------------------------------------------

// The ward's rows: a patient whose days 0..W-1 belong to the workstations, one by
// one, and a shared day with a few hours that every workstation edits now and then.
struct WardLayout {
    int patient = 0;
    std::vector<int> days; // per workstation
    int sharedDay = 0;
    std::vector<int> sharedHours;
};

// ML = (workstation + 1) * markerBase + seq, seq >= 1: above every generated volume.
constexpr int markerBase = 100000;
int markerOf(int workstation, int seq)
{
    return (workstation + 1) * markerBase + seq;
}
int stationOf(int marker)
{
    return marker / markerBase - 1;
}

WardLayout makeWard(PgDatabase &db, int workstations)
{
    WardLayout ward;
    ward.patient = db.query("INSERT INTO fio (fio) VALUES ('Палата') RETURNING id").string(0, 0).toInt();
    for (int w = 0; w <= workstations; ++w) {
        const QByteArray date = QStringLiteral("2024-05-%1").arg(w + 1, 2, 10, QLatin1Char('0')).toUtf8();
        const int day = db.query("INSERT INTO sut (idn, sut, sutml) VALUES ($1, $2, 0) RETURNING id",
                                 {QByteArray::number(ward.patient), date})
                            .string(0, 0)
                            .toInt();
        (w < workstations ? ward.days.push_back(day) : void(ward.sharedDay = day));
    }
    for (int h = 0; h < 3; ++h)
        ward.sharedHours.push_back(
            db.query("INSERT INTO vremia (idt, vremia, ml) VALUES ($1, $2, $3) RETURNING id",
                     {QByteArray::number(ward.sharedDay),
                      QByteArray("1899-12-30 0") + QByteArray::number(h) + ":00:00", QByteArray::number(h + 1)})
                .string(0, 0)
                .toInt());
    return ward;
}

QString layoutArgument(const WardLayout &ward)
{
    QStringList parts{QString::number(ward.patient), QString::number(ward.sharedDay)};
    QStringList days, shared;
    for (int d : ward.days)
        days << QString::number(d);
    for (int h : ward.sharedHours)
        shared << QString::number(h);
    return parts.join(u',') + u':' + days.join(u',') + u':' + shared.join(u',');
}

WardLayout parseLayout(const QString &text)
{
    WardLayout ward;
    const QStringList parts = text.split(u':');
    check(parts.size() == 3, "the ward's layout");
    const QStringList head = parts[0].split(u',');
    ward.patient = head.value(0).toInt();
    ward.sharedDay = head.value(1).toInt();
    for (const QString &d : parts[1].split(u','))
        ward.days.push_back(d.toInt());
    for (const QString &h : parts[2].split(u','))
        ward.sharedHours.push_back(h.toInt());
    return ward;
}

int rowOfKey(const TableDataSet *table, int key)
{
    for (int r = 0; r < table->recordCount(); ++r)
        if (table->value(r, 0).toInt() == key)
            return r;
    return -1;
}

// One workstation of the ward: saves an hour of its own day every 100 ms, now and
// then edits a shared hour (read one tick, written the next, as a user who reads
// then types), browses, and follows the others' changes as the page would: the
// hours (and sum) read again on changedElsewhere while nothing is pending. The
// observer (workstation 0) instead walks every other workstation's day on each
// change and notes when it first shows each of their rows.
class Workstation : public QObject {
public:
    Workstation(int number, const QString &conninfo, const WardLayout &ward, qint64 startMs, int seconds,
                const QString &outName)
        : m_number(number), m_ward(ward), m_startMs(startMs), m_endMs(startMs + qint64(seconds) * 1000),
          m_journal(nullptr, conninfo), m_random(static_cast<unsigned>(number * 7919 + 17)), m_outFile(outName)
    {
        if (!m_outFile.open(QIODevice::WriteOnly | QIODevice::Truncate))
            fail("cannot write " + QFile::encodeName(outName));
        m_out.setDevice(&m_outFile);
        answerDialogs(m_dialogs);
    }

    int run()
    {
        m_journal.open();
        if (!m_dialogs.others.isEmpty())
            fail("the journal did not open: " + m_dialogs.others.join(u'\n').toUtf8());
        TableDataSet *patients = m_journal.ADOTable1;
        patients->moveTo(rowOfKey(patients, m_ward.patient));
        check(patients->currentKey().toInt() == m_ward.patient, "the ward's patient");
        goToDay(m_ward.days[static_cast<std::size_t>(m_number)]);
        QObject::connect(m_journal.ADOConnection1, &JournalConnection::changedElsewhere, this,
                         &Workstation::changed);
        // Back after a lost connection: read again, as the page does.
        QObject::connect(&m_journal, &Journal::cameBack, this, &Workstation::changed);
        m_journal.ADOConnection1->watchChanges(true);
        const qint64 wait = m_startMs - realtimeMs();
        if (wait > 0)
            usleep(static_cast<useconds_t>(wait * 1000));
        auto *ticks = new QTimer(this);
        ticks->setTimerType(Qt::PreciseTimer);
        ticks->setInterval(100);
        QObject::connect(ticks, &QTimer::timeout, this, &Workstation::tick);
        ticks->start();
        QCoreApplication::exec();
        m_out << "done " << m_number << " dialogs " << m_dialogs.others.size() << "\n";
        for (const QString &text : std::as_const(m_dialogs.others))
            m_out << "dialog " << QString(text).replace(u'\n', u' ') << "\n";
        m_out.flush();
        return 0;
    }

private:
    bool observer() const { return m_number == 0; }

    void goToDay(int key)
    {
        TableDataSet *days = m_journal.ADOTable2;
        if (days->currentKey().toInt() == key)
            return;
        const int row = rowOfKey(days, key);
        check(row >= 0, "a day of the ward");
        days->moveTo(row);
    }

    void tick()
    {
        const qint64 now = realtimeMs();
        // The observer goes on watching a little after the others stop.
        if (now >= m_endMs + (observer() ? 2500 : 0)) {
            QCoreApplication::quit();
            return;
        }
        if (now >= m_endMs)
            return;
        // The journal lost (a server restart): nothing to do until it comes back
        // by itself.
        if (!journalShown()) {
            m_sharedPending = false;
            return;
        }
        try {
            if (!toWardPatient())
                return;
            if (m_sharedPending)
                writeShared();
            else if (std::uniform_int_distribution<int>(0, 19)(m_random) == 0)
                readShared();
            else
                saveOwn();
            browse();
        } catch (const SilentAbort &) {
            m_out << "error silent abort\n";
        } catch (const Error &e) {
            m_out << "error " << QString(e.message()).replace(u'\n', u' ') << "\n";
            if (m_journal.ADOTable3->editing())
                m_journal.ADOTable3->cancel();
        }
    }

    void saveOwn()
    {
        goToDay(m_ward.days[static_cast<std::size_t>(m_number)]);
        TableDataSet *hours = m_journal.ADOTable3;
        const int marker = markerOf(m_number, ++m_seq);
        hours->append();
        hours->setFieldByName(QStringLiteral("VREMIA"), (m_seq % 1440) / 1440.0);
        hours->setFieldByName(QStringLiteral("ML"), marker);
        const qint64 started = realtimeMs();
        QElapsedTimer clock;
        clock.start();
        hours->post();
        const double ms = msSince(clock);
        m_out << "save " << m_number << ' ' << marker << ' ' << hours->currentKey().toInt() << ' ' << started << ' '
              << realtimeMs() << ' ' << ms << "\n";
    }

    void readShared()
    {
        goToDay(m_ward.sharedDay);
        TableDataSet *hours = m_journal.ADOTable3;
        m_sharedKey = m_ward.sharedHours[std::uniform_int_distribution<std::size_t>(0, m_ward.sharedHours.size() - 1)(
            m_random)];
        const int row = rowOfKey(hours, m_sharedKey);
        check(row >= 0, "a shared hour");
        hours->moveTo(row);
        m_sharedPending = true;
    }

    void writeShared()
    {
        m_sharedPending = false;
        TableDataSet *hours = m_journal.ADOTable3;
        const int marker = markerOf(m_number, ++m_seq);
        // The row as read a tick ago (a refresh keeps the current row by its key).
        check(hours->currentKey().toInt() == m_sharedKey, "the shared hour still current");
        // What the user edits: the row as shown now (the others' changes followed
        // meanwhile); the save must replace exactly this value or be refused.
        m_sharedRead = hours->fieldByName(QStringLiteral("ML")).toInt();
        hours->edit();
        hours->setFieldByName(QStringLiteral("ML"), marker);
        QElapsedTimer clock;
        clock.start();
        QString outcome = QStringLiteral("saved");
        const int conflictsBefore = m_dialogs.conflicts;
        try {
            hours->post();
        } catch (const SilentAbort &) {
            // The box about the other workstation's change, left as Esc leaves it.
            outcome = m_dialogs.conflicts > conflictsBefore ? QStringLiteral("collision")
                                                            : QStringLiteral("refused silently");
            hours->cancel();
        } catch (const Error &e) {
            outcome = QStringLiteral("refused ") + QString(e.message()).replace(u'\n', u' ');
            hours->cancel();
        }
        const double ms = msSince(clock);
        m_out << "shared " << m_number << ' ' << marker << ' ' << m_sharedKey << ' ' << m_sharedRead << ' ' << ms
              << ' ' << outcome << "\n";
        goToDay(m_ward.days[static_cast<std::size_t>(m_number)]);
    }

    void browse()
    {
        TableDataSet *hours = m_journal.ADOTable3;
        if (m_sharedPending || hours->recordCount() == 0)
            return;
        hours->moveTo(std::uniform_int_distribution<int>(0, hours->recordCount() - 1)(m_random));
        if (++m_browses % 10 == 0)
            m_journal.cxGrid1MouseEnter();
    }

    // Another workstation committed: the page's re-read, at the next settle.
    void changed()
    {
        if (m_refreshQueued)
            return;
        m_refreshQueued = true;
        QTimer::singleShot(0, this, [this] {
            m_refreshQueued = false;
            try {
                follow();
            } catch (const Error &e) {
                m_out << "error " << QString(e.message()).replace(u'\n', u' ') << "\n";
            }
        });
    }

    // After a reconnection the journal keeps the current rows, or falls back to
    // the first where one was closed: the ward's patient again.
    bool toWardPatient()
    {
        TableDataSet *patients = m_journal.ADOTable1;
        if (patients->currentKey().toInt() == m_ward.patient)
            return true;
        const int row = rowOfKey(patients, m_ward.patient);
        if (row < 0)
            return false;
        patients->moveTo(row);
        return patients->currentKey().toInt() == m_ward.patient;
    }

    bool journalShown() const
    {
        return m_journal.ADOConnection1->isOpen() && m_journal.ADOTable1->active() && m_journal.ADOTable2->active() &&
               m_journal.ADOTable3->active();
    }

    void follow()
    {
        TableDataSet *hours = m_journal.ADOTable3;
        if (hours->editing() || !journalShown())
            return;
        if (!toWardPatient())
            return;
        if (!observer()) {
            hours->refresh();
            m_journal.ADOQuery2->close();
            m_journal.ADOQuery2->open();
            return;
        }
        if (m_sharedPending)
            return; // the read shared row stays current until written
        for (std::size_t w = 1; w < m_ward.days.size(); ++w) {
            goToDay(m_ward.days[w]);
            const int ml = hours->fieldIndex(QStringLiteral("ML"));
            const qint64 now = realtimeMs();
            for (int r = hours->recordCount() - 1; r >= 0; --r) {
                const int marker = hours->value(r, ml).toInt();
                if (stationOf(marker) == static_cast<int>(w) && !m_seenMarkers.contains(marker)) {
                    m_seenMarkers.insert(marker);
                    m_out << "seen " << marker << ' ' << now << "\n";
                }
            }
        }
        goToDay(m_ward.days[0]);
    }

    int m_number;
    WardLayout m_ward;
    qint64 m_startMs, m_endMs;
    Journal m_journal;
    DialogLog m_dialogs;
    std::mt19937 m_random;
    QFile m_outFile;
    QTextStream m_out;
    int m_seq = 0;
    int m_browses = 0;
    bool m_sharedPending = false;
    int m_sharedKey = 0;
    int m_sharedRead = 0;
    bool m_refreshQueued = false;
    QSet<int> m_seenMarkers;
};

struct SaveRecord {
    int key;
    qint64 startedMs;
    qint64 committedMs;
};
struct SharedRecord {
    int marker, key, readMl;
    QString outcome;
};

// With a server folder: the server restarted `restartAfterS` seconds into the
// ward (every connection dropped), the ward's own figures as ward_restart_*.
void measureWard(const QByteArray &conninfo, long long size, int workstations, int seconds, const QString &folder,
                 const Server *restarted = nullptr, int restartAfterS = 0)
{
    WardLayout ward;
    {
        PgDatabase db = connectOrFail(conninfo);
        ward = makeWard(db, workstations);
    }
    const qint64 startMs = realtimeMs() + 3000 + 150 * workstations;
    std::vector<std::unique_ptr<QProcess>> processes;
    QStringList outputs;
    for (int w = 0; w < workstations; ++w) {
        const QString out = QStringLiteral("%1/workstation-%2.txt").arg(folder).arg(w);
        outputs << out;
        auto process = std::make_unique<QProcess>();
        process->setProcessChannelMode(QProcess::ForwardedChannels);
        process->start(QCoreApplication::applicationFilePath(),
                       {QStringLiteral("--workstation"), QString::number(w), QStringLiteral("--conninfo"),
                        QString::fromUtf8(conninfo), QStringLiteral("--ward"), layoutArgument(ward),
                        QStringLiteral("--start-ms"), QString::number(startMs), QStringLiteral("--ward-seconds"),
                        QString::number(seconds), QStringLiteral("--out"), out});
        check(process->waitForStarted(10000), "a workstation started");
        if (workerCount < 64)
            workerPids[workerCount] = static_cast<pid_t>(process->processId());
        workerCount = workerCount + 1;
        processes.push_back(std::move(process));
    }
    const double loadBefore = loadAverage().split(' ').value(0).toDouble();
    qint64 restartedMs = 0;
    if (restarted) {
        const qint64 wait = startMs + qint64(restartAfterS) * 1000 - realtimeMs();
        if (wait > 0)
            usleep(static_cast<useconds_t>(wait * 1000));
        QProcess restart;
        restart.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        restart.start(QStringLiteral("/bin/bash"), {restarted->script, QStringLiteral("restart"), restarted->dir});
        check(restart.waitForFinished(120000) && restart.exitCode() == 0, "the server restarted");
        restartedMs = realtimeMs();
        std::fprintf(stderr, "ward: server restarted %.1f s into the ward\n",
                     static_cast<double>(restartedMs - startMs) / 1000);
    }
    for (auto &process : processes) {
        const qint64 left = startMs + qint64(seconds) * 1000 + 60000 - realtimeMs();
        if (!process->waitForFinished(static_cast<int>(std::max<qint64>(left, 1000))) || process->exitCode() != 0)
            fail("a workstation failed or did not finish");
    }
    workerCount = 0;

    // What the workstations said.
    std::map<int, SaveRecord> saves; // marker → the row and commit time
    std::vector<SharedRecord> shared;
    std::map<int, qint64> seen;
    std::vector<double> saveMs;
    QStringList errors;
    int dialogs = 0;
    int doneCount = 0;
    for (const QString &name : std::as_const(outputs)) {
        QFile file(name);
        check(file.open(QIODevice::ReadOnly), "a workstation's output");
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine()).trimmed();
            const QStringList f = line.split(u' ');
            if (f[0] == u"save" && f.size() == 7) {
                saves[f[2].toInt()] = {f[3].toInt(), f[4].toLongLong(), f[5].toLongLong()};
                saveMs.push_back(f[6].toDouble());
            } else if (f[0] == u"shared" && f.size() >= 7) {
                shared.push_back({f[2].toInt(), f[3].toInt(), f[4].toInt(), f.mid(6).join(u' ')});
                if (f[6] == u"saved")
                    saveMs.push_back(f[5].toDouble());
            } else if (f[0] == u"seen" && f.size() == 3) {
                seen.emplace(f[1].toInt(), f[2].toLongLong());
            } else if (f[0] == u"done") {
                ++doneCount;
                dialogs += f.value(3).toInt();
            } else if (f[0] == u"error" || f[0] == u"dialog") {
                errors << line;
            }
        }
    }
    check(doneCount == workstations, "every workstation finished its run");

    // What the server holds.
    PgDatabase db = connectOrFail(conninfo);
    std::multimap<int, int> rows; // marker → row id
    {
        const PgResult r = db.query("SELECT ml, id FROM vremia WHERE ml >= $1", {QByteArray::number(markerBase)});
        for (int i = 0; i < r.rows(); ++i)
            rows.emplace(r.string(i, 0).toInt(), r.string(i, 1).toInt());
    }
    int lost = 0, duplicates = 0;
    for (const auto &[marker, save] : saves) {
        const auto [from, to] = rows.equal_range(marker);
        const auto count = std::distance(from, to);
        if (count == 0 || from->second != save.key) {
            if (++lost <= 5)
                std::fprintf(stderr, "  lost: marker %d row %d (%d on the server)\n", marker, save.key,
                             count ? from->second : -1);
        }
    }
    for (auto it = rows.begin(); it != rows.end(); it = rows.upper_bound(it->first))
        if (rows.count(it->first) > 1)
            ++duplicates;
    {
        const PgResult r = db.query("SELECT count(*) FROM (SELECT new_values->>'ml' FROM renkalo_audit "
                                    "WHERE table_name = 'vremia' AND action = 'INSERT' AND (new_values->>'ml')::int >= $1 "
                                    "GROUP BY 1 HAVING count(*) > 1) d",
                                    {QByteArray::number(markerBase)});
        duplicates += r.string(0, 0).toInt();
    }
    // The shared hours' changes, in the audit's order: each saved edit must have
    // replaced the very value its workstation read (else it overwrote another's
    // change unrefused); each refusal must follow a change of that row by another.
    struct Change {
        int oldMl, newMl;
    };
    QHash<int, std::vector<Change>> changes;
    {
        const PgResult r = db.query(
            "SELECT row_id, (old_values->>'ml')::int, (new_values->>'ml')::int FROM renkalo_audit "
            "WHERE table_name = 'vremia' AND action = 'UPDATE' AND row_id = ANY($1::int[]) ORDER BY id",
            {"{" + QByteArray::number(ward.sharedHours[0]) + "," + QByteArray::number(ward.sharedHours[1]) + "," +
             QByteArray::number(ward.sharedHours[2]) + "}"});
        for (int i = 0; i < r.rows(); ++i)
            changes[r.string(i, 0).toInt()].push_back({r.string(i, 1).toInt(), r.string(i, 2).toInt()});
    }
    int sharedSaved = 0, collisions = 0, unrefused = 0, spurious = 0, otherRefusals = 0;
    for (const SharedRecord &s : shared) {
        const std::vector<Change> &rowChanges = changes[s.key];
        const auto mine = std::find_if(rowChanges.begin(), rowChanges.end(),
                                       [&](const Change &c) { return c.newMl == s.marker; });
        if (s.outcome == u"saved") {
            ++sharedSaved;
            if (mine == rowChanges.end()) {
                if (++lost <= 5)
                    std::fprintf(stderr, "  lost: shared edit %d of row %d\n", s.marker, s.key);
            } else if (mine->oldMl != s.readMl) {
                if (++unrefused <= 5)
                    std::fprintf(stderr, "  overwritten: edit %d of row %d read %d, replaced %d\n", s.marker,
                                 s.key, s.readMl, mine->oldMl);
            }
            if (std::count_if(rowChanges.begin(), rowChanges.end(), [&](const Change &c) { return c.newMl == s.marker; }) > 1)
                ++duplicates;
        } else {
            if (mine != rowChanges.end())
                ++unrefused; // refused, yet written
            if (s.outcome == u"collision") {
                ++collisions;
                if (std::none_of(rowChanges.begin(), rowChanges.end(),
                                 [&](const Change &c) { return c.oldMl == s.readMl && c.newMl != s.marker; }))
                    ++spurious;
            } else {
                ++otherRefusals;
                errors << s.outcome;
            }
        }
    }
    // Visibility: from a workstation's confirmed commit to the observer showing it.
    std::vector<double> visible;
    int unseen = 0;
    for (const auto &[marker, save] : saves) {
        if (stationOf(marker) == 0)
            continue;
        const auto at = seen.find(marker);
        if (at == seen.end()) {
            ++unseen;
            visible.push_back(std::numeric_limits<double>::infinity());
        } else {
            visible.push_back(static_cast<double>(std::max<qint64>(0, at->second - save.committedMs)));
        }
    }
    for (const QString &e : std::as_const(errors).mid(0, 20))
        std::fprintf(stderr, "  workstation: %s\n", qPrintable(e));
    if (restarted) {
        // Workstations that saved nothing once the server was back.
        std::set<int> savedAfter;
        for (const auto &[marker, save] : saves)
            if (save.startedMs >= restartedMs)
                savedAfter.insert(stationOf(marker));
        const int stalled = workstations - static_cast<int>(savedAfter.size());
        std::fprintf(stderr, "ward with a restart: %zu saves, %d lost, %d duplicates, %d stalled, %lld messages\n",
                     saves.size(), lost, duplicates, stalled, static_cast<long long>(errors.size()));
        record("ward_restart_saves", size, static_cast<double>(saves.size()) + sharedSaved, "saves");
        record("ward_restart_saves_lost", size, lost, "saves", "0", lost == 0);
        record("ward_restart_duplicates", size, duplicates, "rows", "0", duplicates == 0);
        record("ward_restart_stalled", size, stalled, "stations", "0", stalled == 0);
        return;
    }
    std::fprintf(stderr, "ward: %zu saves of own hours, %d shared edits saved, %zu shared attempts, load %.2f -> %s\n",
                 saves.size(), sharedSaved, shared.size(), loadBefore, loadAverage().constData());
    record("ward_saves", size, static_cast<double>(saves.size()) + sharedSaved, "saves");
    record("ward_saves_lost", size, lost, "saves", "0", lost == 0);
    record("ward_duplicates", size, duplicates, "rows", "0", duplicates == 0);
    record("ward_collisions", size, collisions, "refused");
    record("ward_collisions_unrefused", size, unrefused, "edits", "0", unrefused == 0);
    record("ward_collisions_spurious", size, spurious, "refused", "0", spurious == 0);
    record("ward_other_refusals", size, otherRefusals + static_cast<double>(errors.size() - otherRefusals) + dialogs,
           "messages");
    record("ward_save_median_ms", size, median(saveMs), "ms");
    record("ward_save_p99_ms", size, percentile(saveMs, 0.99), "ms");
    record("ward_visible_median_ms", size, median(visible), "ms");
    const double p99 = percentile(visible, 0.99);
    record("ward_visible_p99_ms", size, p99, "ms", "<= 1000 ms", p99 <= 1000);
    record("ward_unseen", size, unseen, "saves");
}

int workstationMain(const QStringList &args)
{
    const auto value = [&](const char *name) {
        const qsizetype at = args.indexOf(QLatin1String(name));
        return at >= 0 && at + 1 < args.size() ? args[at + 1] : QString();
    };
    try {
        Workstation station(value("--workstation").toInt(), value("--conninfo"), parseLayout(value("--ward")),
                            value("--start-ms").toLongLong(), value("--ward-seconds").toInt(), value("--out"));
        return station.run();
    } catch (const BenchFailure &f) {
        std::fprintf(stderr, "workstation %s: %s\n", qPrintable(value("--workstation")), f.what.constData());
    } catch (const Error &e) {
        std::fprintf(stderr, "workstation %s: %s\n", qPrintable(value("--workstation")), qPrintable(e.message()));
    }
    return 1;
}

int option(const QStringList &args, const char *name, int fallback)
{
    const qsizetype at = args.indexOf(QLatin1String(name));
    if (at < 0)
        return fallback;
    bool ok = false;
    const int value = at + 1 < args.size() ? args[at + 1].toInt(&ok) : 0;
    if (!ok || value <= 0) {
        std::fprintf(stderr, "usage: pg_bench [--rows N] [--repeat R] [--ward-seconds S] [--workstations W] "
                             "[--server URI] [--no-copy] [--no-ward]\n");
        std::exit(2);
    }
    return value;
}

int benchMain(const QStringList &args)
{
    const int rows = option(args, "--rows", 1000000);
    const int repeat = option(args, "--repeat", 21);
    const int seconds = option(args, "--ward-seconds", 60);
    const int workstations = std::min(option(args, "--workstations", 20), 60);
    const qsizetype serverAt = args.indexOf(QStringLiteral("--server"));
    const QString given = serverAt >= 0 ? args.value(serverAt + 1) : QString();

    CleanUpGuard guard;
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (int s : {SIGINT, SIGTERM, SIGHUP})
        sigaction(s, &action, nullptr);

    QTemporaryDir dir;
    const QString folder = dir.path();
    const QByteArray loadBefore = loadAverage();
    QElapsedTimer step;
    step.start();
    const Server server = startServer(given);
    std::fprintf(stderr, "server ready in %.1f s\n", static_cast<double>(step.restart()) / 1000);

    // The same rows in the file and on the server.
    QDir::setCurrent(folder);
    const QString file = QDir(folder).absoluteFilePath(QStringLiteral("Renkalo.mdb"));
    const int written = bench::generateJournal(file, rows);
    std::fprintf(stderr, "%d hourly rows generated in %.1f s\n", written, static_cast<double>(step.restart()) / 1000);
    const QByteArray conninfo = makeDatabase(server, "journal");
    {
        PgDatabase db = connectOrFail(conninfo);
        execOrFail(db, PgSchema::createStatements());
        fillServer(file, db, folder);
    }
    std::fprintf(stderr, "server journal filled in %.1f s\n", static_cast<double>(step.restart()) / 1000);

    std::fprintf(stderr, "start-up\n");
    measureStartup(file, conninfo, rows, repeat);
    std::fprintf(stderr, "gestures after another workstation's change\n");
    measureGestures(conninfo, rows, repeat);
    if (!args.contains(QStringLiteral("--no-copy"))) {
        std::fprintf(stderr, "copy\n");
        measureCopy(server, QStringLiteral(RENKALO_DB_TOOL), file, folder, rows);
    }
    if (!args.contains(QStringLiteral("--no-ward"))) {
        std::fprintf(stderr, "ward: %d workstations for %d s\n", workstations, seconds);
        measureWard(conninfo, rows, workstations, seconds, folder);
        // A server of one's own is not restarted.
        if (!server.dir.isEmpty()) {
            // Long enough after the restart for every workstation to be back
            // (reconnections after 1, 2 and 4 s) and to save again.
            const int restartSeconds = std::max(seconds, 20);
            std::fprintf(stderr, "ward with a server restart: %d workstations for %d s, the restart 8 s in\n",
                         workstations, restartSeconds);
            const QByteArray restartJournal = makeDatabase(server, "restart");
            {
                PgDatabase db = connectOrFail(restartJournal);
                execOrFail(db, PgSchema::createStatements());
            }
            measureWard(restartJournal, rows, workstations, restartSeconds, folder, &server, 8);
        }
    }
    QDir::setCurrent(QDir::rootPath());
    dropDatabases(server);

    std::printf("%-28s %9s %12s %9s  %-26s %s\n", "figure", "size", "median", "unit", "target", "");
    for (const Figure &f : figures) {
        const char *verdict = !f.met ? "" : *f.met ? "met" : "MISSED";
        std::printf("%-28s %9lld %12.3f %9s  %-26s %s\n", f.name.constData(), f.size, f.value, f.unit.constData(),
                    f.target.constData(), verdict);
    }
    std::printf("load average before and after (1, 5, 15 min): %s / %s\n", loadBefore.constData(),
                loadAverage().constData());
    std::printf(
        "size: hourly rows asked for; times are medians of %d runs unless named p99.\n"
        "pg_*_changed: the journal's data components on the server journal, each gesture right after a second\n"
        "connection committed an hour or a day (its notice already on this connection), so the rows are read\n"
        "afresh; pg_enter_changed: an hour appended and posted (save question Yes, sum run again);\n"
        "pg_enter_daily_changed: the pointer entering the daily grid (hours read again); pg_click_unchanged: the\n"
        "click with nothing changed. startup_window / pg_startup_window: the journal's window (data components,\n"
        "journal page, opening) shown to its first exposure, on the file and on the server, in turn;\n"
        "startup_main_window: the whole main window on the file, as page_bench (it opens Renkalo.mdb only);\n"
        "engine_open / pg_engine_open: the data components' opening alone (connection, five data sets);\n"
        "pg_connect: a bare libpq connection to the local server made and closed.\n"
        "copy_to_server: renkalo-db copy FILE URI as a whole command; psql_copy: psql -1 with \\copy of the\n"
        "three tables' CSV into an empty database with the same schema, without the row audit, as the copy\n"
        "loads. ward_*: W processes on one journal,\n"
        "an hour saved every 100 ms (1 in 20 an edit of one of three shared hours, read a tick before), the\n"
        "hours followed on each change; p99 over all saves; visibility from a save's confirmed commit until\n"
        "workstation 0 shows the row (its days walked on each change); unseen ones count as infinite.\n"
        "ward_restart_*: the same ward on a journal of its own for at least 20 s, the server restarted 8 s in\n"
        "(scripts/pg-test-server restart; not with --server): saves confirmed yet missing, rows saved twice,\n"
        "and workstations that saved nothing after the restart (stalled).\n",
        repeat);
    for (const Figure &f : figures)
        std::printf("figure %s %lld %.3f\n", f.name.constData(), f.size, f.value);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    bool workstation = false;
    for (int i = 1; i < argc; ++i)
        workstation = workstation || std::strcmp(argv[i], "--workstation") == 0;
    if (workstation) {
        QCoreApplication application(argc, argv);
        return workstationMain(QCoreApplication::arguments());
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    setUpApplication(application);
    try {
        return benchMain(QCoreApplication::arguments());
    } catch (const BenchFailure &f) {
        std::fprintf(stderr, "pg_bench: %s\n", f.what.constData());
    } catch (const Error &e) {
        std::fprintf(stderr, "pg_bench: %s\n", qPrintable(e.message()));
    }
    return 1;
}
