/*
 * Turns a Jet 4 journal into a new SQLite journal. run parses the command line and calls import,
 * which refuses a missing source, an existing target or SQLite side file, and a header that
 * headerProblem rejects, all before anything is written. It then makes a temporary file beside the
 * target and runs convert in a child process under the time limit. convert copies the three
 * tables, builds the indexes, commits, syncs and sends back a report. Only when the child reports
 * success is the temporary renamed to the target without replacing; otherwise ImportTemporary
 * removes it.
 */
#include "JetImport.h"

#include "DayNumberText.h"
#include "Errors.h"
#include "ExportFile.h"
#include "ImportTemporary.h"
#include "IsolatedTask.h"
#include "JetFile.h"
#include "JournalSchema.h"
#include "NoReplaceRename.h"
#include "SqliteStatement.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace renkalo {

namespace {

// Reads errno as it stands, so it must be called right after the failing call, before anything
// else can change errno.
QString systemError()
{
    return QString::fromLocal8Bit(strerror(errno));
}

// Owns an SQLite connection. exec runs one or more statements and turns a failure into
// renkalo::Error with SQLite's message; count returns the first column of the first row, or 0 when
// there is no row.
struct Database {
    sqlite3 *db = nullptr;
    ~Database() { sqlite3_close_v2(db); }
    void exec(const QByteArray &sql)
    {
        char *message = nullptr;
        if (sqlite3_exec(db, sql.constData(), nullptr, nullptr, &message) != SQLITE_OK) {
            const QString text = QString::fromUtf8(message ? message : sqlite3_errmsg(db));
            sqlite3_free(message);
            throw Error(text);
        }
    }
    qint64 count(const QByteArray &sql)
    {
        SqliteStatement select(db, sql);
        return select.step() ? select.columnInt(0) : 0;
    }
};

// Copies one table: every row, its ID and each value as stored. Rows go in by
// the hundred, one statement for many: the statement's own cost, and the update
// of the table's highest key, come once a hundred rows.
JetFile::TableCount copyTable(JetFile &jet, sqlite3 *db, const TableSpec &table)
{
    // Example: for a table of three columns the batch statement has 100 tuples of three marks, 300
    // parameters, and 250 rows go in as two batches followed by 50 single inserts.
    constexpr int Batch = 100;
    const auto insertStatement = [&](int rows) {
        QByteArray columns, marks;
        for (const ColumnSpec &column : table.columns) {
            columns += (columns.isEmpty() ? "\"" : ", \"") + QByteArray(column.name) + "\"";
            marks += marks.isEmpty() ? "?" : ", ?";
        }
        QByteArray sql = "INSERT INTO \"" + QByteArray(table.name) + "\" (" + columns + ") VALUES ";
        for (int r = 0; r < rows; ++r)
            sql += (r ? ", (" : "(") + marks + ")";
        return sql;
    };
    SqliteStatement many(db, insertStatement(Batch));
    SqliteStatement one(db, insertStatement(1));
    const int width = static_cast<int>(table.columns.size());
    std::vector<std::vector<JetValue>> pending;
    pending.reserve(Batch);

    const auto insert = [&](SqliteStatement &statement, int first, int count) {
        for (int r = 0; r < count; ++r) {
            const std::vector<JetValue> &values = pending[static_cast<std::size_t>(first + r)];
            for (int k = 0; k < width; ++k) {
                // Parameters are numbered from 1 across all tuples: in a three-column table, row
                // 2, column 1 is parameter 2 * 3 + 1 + 1 = 8.
                const int position = r * width + k + 1;
                const JetValue &value = values[static_cast<std::size_t>(k)];
                if (value.isNull) {
                    statement.bindNull(position);
                    continue;
                }
                switch (table.columns[static_cast<std::size_t>(k)].kind) {
                case ColumnKind::Integer:
                    statement.bindInt(position, value.integer);
                    break;
                case ColumnKind::DateTime:
                    // Dates are stored as the text DayNumberText gives for the day number, not as
                    // a number.
                    statement.bindText(position, DayNumberText::format(value.dayNumber));
                    break;
                case ColumnKind::Text:
                    statement.bindText(position, value.text);
                    break;
                }
            }
        }
        // A failing insert is reported with the IDs of its rows, taken from each row's first
        // column, so a batch failure names the range it covered, such as IDs 401 to 500.
        try {
            statement.step();
        } catch (const Error &e) {
            const qint64 from = pending[static_cast<std::size_t>(first)][0].integer;
            const qint64 to = pending[static_cast<std::size_t>(first + count - 1)][0].integer;
            throw Error(QStringLiteral("table %1, %2: %3")
                            .arg(QLatin1String(table.name),
                                 from == to ? QStringLiteral("ID %1").arg(from)
                                            : QStringLiteral("IDs %1 to %2").arg(from).arg(to),
                                 e.message()));
        }
        // Reset after each step so that the same prepared statement serves the next batch with new
        // bindings.
        statement.reset();
    };
    const JetFile::TableCount count = jet.readTable(table, [&](const std::vector<JetValue> &values) {
        // Copied, since readTable reuses the vector it passes.
        pending.push_back(values);
        if (static_cast<int>(pending.size()) == Batch) {
            insert(many, 0, Batch);
            pending.clear();
        }
    });
    // The rows left over, fewer than a batch, go in one by one through the single-row statement.
    for (int r = 0; r < static_cast<int>(pending.size()); ++r)
        insert(one, r, 1);
    return count;
}

// Rows whose link names no row of the master table (or is empty).
qint64 rowsWithoutOwner(Database &database, const TableSpec &table, const TableSpec &master)
{
    // The link column is the one the table spec names. A row counts when its link is NULL or holds
    // a value absent from the master's ID column.
    const QByteArray link = table.columns[static_cast<std::size_t>(table.linkColumn)].name;
    return database.count("SELECT COUNT(*) FROM \"" + QByteArray(table.name) + "\" WHERE \"" + link +
                          "\" IS NULL OR \"" + link + "\" NOT IN (SELECT ID FROM \"" +
                          QByteArray(master.name) + "\")");
}

// Opens the path only to fsync it, and returns false when either call fails. With O_RDONLY |
// O_DIRECTORY a folder is synced, so that a new name in it is kept.
bool syncPath(const QByteArray &path, int flags)
{
    const int fd = ::open(path.constData(), flags | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

} // namespace

// In import this runs in the child, and any Error it throws becomes the child's error reply.
QStringList JetImport::convert(const QString &jetPath, const QString &path, bool force)
{
    JetFile jet(jetPath);
    Database database;
    // ImportTemporary has already made the file, so it is opened without SQLITE_OPEN_CREATE.
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &database.db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
        throw Error(QString::fromUtf8(database.db ? sqlite3_errmsg(database.db) : "out of memory"));
    // A failed import deletes the file: it needs no rollback journal, and it is
    // synced once, when complete.
    database.exec("PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; PRAGMA cache_size = -65536; BEGIN;");
    // The tables first, their indexes after the rows: faster than keeping them up
    // row by row.
    QByteArray tables, indexes;
    // Each line of createStatements is taken as one statement; lines that start with CREATE INDEX
    // are held back until all rows are in.
    for (const QByteArray &statement : JournalSchema::createStatements().split('\n')) {
        if (!statement.trimmed().isEmpty())
            (statement.startsWith("CREATE INDEX") ? indexes : tables) += statement + "\n";
    }
    database.exec(tables);

    QStringList report;
    // The three arrays are indexed together: patients have no master, days belong to a patient and
    // hours to a day. The order matters, since a master is copied before the rows that refer to it
    // are checked against it.
    const TableSpec *masters[] = {nullptr, &JournalSchema::patients(), &JournalSchema::days()};
    const TableSpec *journalTables[] = {&JournalSchema::patients(), &JournalSchema::days(),
                                        &JournalSchema::hours()};
    const char *owners[] = {"", "patient", "day"};
    QStringList warnings;
    for (int t = 0; t < 3; ++t) {
        const TableSpec &table = *journalTables[t];
        const JetFile::TableCount count = copyTable(jet, database.db, table);
        // read and stored differ when rows are missing or when deleted rows were counted. Without
        // --force the whole import stops, and the temporary is removed.
        if (count.read != count.stored) {
            const QString mismatch =
                QStringLiteral("table %1: %2 rows read, but the table stores a count of %3")
                    .arg(QLatin1String(table.name))
                    .arg(count.read)
                    .arg(count.stored);
            if (!force)
                throw Error(mismatch +
                            QStringLiteral(" (the file is damaged, or holds deleted rows the reader "
                                           "does not skip; --force imports the rows read)"));
            // Warnings are appended after the table lines of the report.
            warnings << QStringLiteral("warning: %1; imported anyway (--force)").arg(mismatch);
        }
        QString line = QStringLiteral("  %1: %2 rows").arg(QLatin1String(table.name)).arg(count.read);
        if (masters[t]) {
            line += QStringLiteral(", %1 whose %2 (%3) does not exist")
                        .arg(rowsWithoutOwner(database, table, *masters[t]))
                        .arg(QLatin1String(owners[t]),
                             QLatin1String(table.columns[static_cast<std::size_t>(table.linkColumn)].name));
        }
        report << line;
    }
    const QStringList others = jet.otherTables();
    if (!others.isEmpty())
        report << QStringLiteral("  not imported: the tables %1, which are not the journal's")
                      .arg(others.join(u", "));
    report << warnings;
    // Indexes are built once all rows are in, then the single transaction opened by BEGIN is
    // committed.
    database.exec(indexes);
    database.exec("COMMIT;");
    // Closed explicitly so that a failure is reported; db is then cleared so that the Database
    // destructor does not close it again.
    if (sqlite3_close(database.db) != SQLITE_OK)
        throw Error(QString::fromUtf8(sqlite3_errmsg(database.db)));
    database.db = nullptr;
    // With synchronous OFF nothing has been synced so far; this one fsync makes the complete file
    // durable before it is renamed.
    if (!syncPath(QFile::encodeName(path), O_RDWR))
        throw Error(QStringLiteral("cannot write %1: %2").arg(path, systemError()));
    return report;
}

int JetImport::import(const QString &jetPath, const QString &journalPath, const Options &options,
                      QTextStream &out, QTextStream &err)
{
    QElapsedTimer clock;
    clock.start();
    // Every failure is written to err with the program's prefix and gives exit status 1.
    const auto fail = [&](const QString &problem) {
        err << "renkalo-db: " << problem << "\n";
        err.flush();
        return 1;
    };
    const QFileInfo jetInfo(jetPath);
    if (!jetInfo.exists())
        return fail(QStringLiteral("%1: no such file").arg(jetPath));
    if (!jetInfo.isFile())
        return fail(QStringLiteral("%1: not a file").arg(jetPath));
    if (const QString why = ExportFile::newFileRefusal(journalPath, jetPath, false); !why.isEmpty())
        return fail(why + QStringLiteral("; nothing was written"));
    // lstat also sees a dangling symbolic link, so any name already at NEW, or an SQLite side file
    // left beside it, refuses the import.
    for (const char *suffix : {"", "-journal", "-wal", "-shm"}) {
        const QString name = journalPath + QLatin1String(suffix);
        struct stat st {};
        if (lstat(QFile::encodeName(name).constData(), &st) == 0)
            return fail(QStringLiteral("%1 already exists; nothing was written").arg(name));
    }
    {
        QFile file(jetPath);
        if (!file.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("%1: %2").arg(jetPath, file.errorString()));
        // Checked in the parent too, so a file that is plainly not Jet 4 is refused without
        // starting a child.
        const QString problem = JetFile::headerProblem(file.read(JetFile::PageSize), file.size());
        if (!problem.isEmpty())
            return fail(QStringLiteral("%1: %2; nothing was written").arg(jetPath, problem));
    }

    // The new file is made under a temporary name in the folder of NEW, readable by
    // its owner only, as it holds patients' names.
    ImportTemporary temporary(journalPath);
    if (temporary.path().isEmpty())
        return fail(
            QStringLiteral("cannot create a file beside %1: %2").arg(journalPath, temporary.errorString()));
    const QString temporaryPath = temporary.path();
    const QFileInfo target(journalPath);

    // Flushed before the child is forked, so text buffered in these streams is not written by both
    // processes.
    out.flush();
    err.flush();
    const bool force = options.force;
    const IsolatedTask::Outcome outcome = IsolatedTask::run(
        [&]() -> QByteArray {
            try {
                return "ok\n" + convert(jetPath, temporaryPath, force).join(u'\n').toUtf8();
            } catch (const Error &e) {
                return "error\n" + e.message().toUtf8();
            }
        },
        options.timeLimitSeconds * 1000);

    QString problem;
    QStringList report;
    // mid(3) and mid(6) skip the prefixes "ok\n" and "error\n"; a finished reply that does not
    // start with ok is taken as an error reply.
    if (outcome.status == IsolatedTask::Status::Finished && outcome.result.startsWith("ok\n")) {
        report = QString::fromUtf8(outcome.result.mid(3)).split(u'\n');
    } else if (outcome.status == IsolatedTask::Status::Finished) {
        problem = QStringLiteral("%1: %2").arg(jetPath, QString::fromUtf8(outcome.result.mid(6)));
    } else if (outcome.status == IsolatedTask::Status::TimedOut) {
        problem = QStringLiteral("%1: the reading was %2").arg(jetPath, outcome.problem);
    } else if (outcome.status == IsolatedTask::Status::Crashed) {
        problem =
            QStringLiteral("%1: the Jet reader crashed on this file (%2): it is damaged in a way the checks "
                           "did not catch")
                .arg(jetPath, outcome.problem);
    } else {
        problem = QStringLiteral("cannot start the reading: %1").arg(outcome.problem);
    }
    if (problem.isEmpty()) {
        // The temporary takes the final name only if nothing is there yet. release keeps
        // ImportTemporary from deleting the file; on any failure the file is deleted instead.
        if (renameNoReplace(temporary.encodedPath(), QFile::encodeName(journalPath)))
            temporary.release();
        else
            problem = QStringLiteral("cannot name the new journal %1: %2").arg(journalPath, systemError());
    }
    if (!problem.isEmpty())
        return fail(problem + QStringLiteral("; nothing was written"));
    // Syncs the folder so that the new name lasts; the result is not checked, since the journal is
    // already in place.
    syncPath(QFile::encodeName(target.absolutePath()), O_RDONLY | O_DIRECTORY);

    out << "Imported " << jetPath << " into " << journalPath << ":\n";
    for (const QString &line : std::as_const(report))
        out << line << "\n";
    // The elapsed time covers the checks, the child and the rename, shown with two decimals, for
    // example 1.25 s.
    out << "  time: " << QString::number(clock.elapsed() / 1000.0, 'f', 2) << " s\n";
    out.flush();
    return 0;
}

int JetImport::run(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    Options options;
    QStringList paths;
    // --force and --time-limit may come anywhere; every other argument is a path, so a trailing
    // --time-limit with no value counts as a path.
    for (int i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == u"--force") {
            options.force = true;
        } else if (arguments[i] == u"--time-limit" && i + 1 < arguments.size()) {
            // Checked as a number first: a limit in milliseconds must fit the
            // clock's int, or it wraps round to a negative or a small one.
            bool ok = false;
            const qlonglong seconds = arguments[++i].toLongLong(&ok);
            if (!ok || seconds < 1 || seconds > Options::MaxTimeLimitSeconds) {
                err << "renkalo-db: --time-limit takes whole seconds from 1 to "
                    << Options::MaxTimeLimitSeconds << ", not '" << arguments[i] << "'\n";
                // Exit status 2 is for a misused command line, 1 for a failed import and 0 for
                // success.
                return 2;
            }
            options.timeLimitSeconds = static_cast<int>(seconds);
        } else {
            paths << arguments[i];
        }
    }
    if (paths.size() != 2) {
        err << "usage: renkalo-db import [--force] [--time-limit SECONDS] OLD.mdb NEW\n";
        return 2;
    }
    return import(paths[0], paths[1], options, out, err);
}

} // namespace renkalo
