#include "JournalKdigoTool.h"

#include "Errors.h"
#include "JournalConnection.h"
#include "JournalFileTool.h"
#include "JournalOpening.h"
#include "JournalSchema.h"
#include "KdigoStaging.h"
#include "PatientOption.h"
#include "PgDatabase.h"
#include "PgSchema.h"
#include "SqliteDatabase.h"

#include <QFileInfo>

#include <sqlite3.h>

#include <cmath>
#include <optional>

namespace renkalo {

namespace {

struct Options {
    QString path;
    std::optional<qint32> patient;
    std::optional<double> weight;
};

std::optional<Options> parse(const QStringList &arguments, QTextStream &err)
{
    Options o;
    for (qsizetype i = 2; i < arguments.size(); ++i) {
        const QString &a = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (a == u"--patient" && hasValue && !o.patient) {
            if (!readPatientOption(arguments, i, o.patient, err))
                return std::nullopt;
        } else if (a == u"--weight" && hasValue && !o.weight) {
            bool ok = false;
            // Either decimal mark: a weight typed as the locale writes it.
            const double kg = QString(arguments[++i]).replace(u',', u'.').toDouble(&ok);
            if (!ok || !KdigoStaging::plausibleWeight(kg)) {
                err << "renkalo-db: --weight takes the weight in kilograms ("
                    << KdigoStaging::weightRangeText(false) << "), not '" << arguments[i] << "'\n";
                return std::nullopt;
            }
            o.weight = kg;
        } else if (!a.startsWith(u"--") && o.path.isEmpty()) {
            o.path = a;
        } else {
            err << "renkalo-db: unexpected argument '" << a << "'\n";
            return std::nullopt;
        }
    }
    if (o.path.isEmpty() || !o.patient) {
        err << "renkalo-db: kdigo needs PATH and --patient ID\n";
        return std::nullopt;
    }
    return o;
}

QString optionalFigure(const std::optional<double> &value)
{
    return value ? KdigoStaging::figure(*value) : QString();
}

} // namespace

int JournalKdigoTool::kdigo(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    const auto o = parse(arguments, err);
    if (!o)
        return JournalFileTool::Usage;
    const QString shown = shownJournal(o->path);
    try {
        JournalForReading journal(o->path);
        const JournalSource db = journal.source();
        const auto patient = KdigoStaging::read(db, *o->patient);
        if (!patient) {
            err << "renkalo-db: " << shown << ": no patient with ID " << *o->patient << "\n";
            return JournalFileTool::Failed;
        }
        const KdigoStaging::StoredWeight stored = KdigoStaging::readWeight(db, *o->patient);
        const std::optional<double> weight = o->weight ? o->weight : stored.kg;
        if (!weight && !stored.refused.isEmpty()) {
            err << "renkalo-db: " << shown << ": the stored weight of patient " << *o->patient << " ("
                << patient->name << "), VES '" << stored.refused << "', is no weight in kilograms ("
                << KdigoStaging::weightRangeText(false) << ") and is not used: give it with --weight KG\n";
            return JournalFileTool::Failed;
        }
        if (!weight) {
            err << "renkalo-db: " << shown << ": no weight for patient " << *o->patient << " ("
                << patient->name << "): give it with --weight KG"
                << (KdigoStaging::hasWeightColumn(db)
                        ? QStringLiteral(", or keep it in the journal's column VES\n")
                        : QStringLiteral(
                              ", or keep it in the journal (renkalo-db upgrade PATH adds the column "
                              "VES)\n"));
            return JournalFileTool::Failed;
        }
        const KdigoStaging k = KdigoStaging::compute(patient->entries, weight);
        out << "date,time,ml,interval_h,ml_kg_h,rate6,rate12,rate24,stage\n";
        for (const KdigoStaging::Entry &e : k.entries) {
            out << e.date.toString(Qt::ISODate) << ',' << e.time.toString(QStringLiteral("hh:mm:ss")) << ','
                << e.volume << ',' << KdigoStaging::figure(e.intervalHours()) << ','
                << optionalFigure(e.perKgHour) << ',' << optionalFigure(e.rate6) << ','
                << optionalFigure(e.rate12) << ',' << optionalFigure(e.rate24) << ','
                << (e.stage ? QString::number(*e.stage) : QString()) << "\n";
        }
        if (k.unplaced > 0)
            err << "renkalo-db: " << k.unplaced
                << " entries could not be placed in time (no time, no volume or a day without a date): left "
                   "out\n";
    } catch (const Error &e) {
        return reportJournalFailure(shown, e, err, JournalFileTool::Failed, JournalFileTool::Locked);
    }
    return JournalFileTool::Ok;
}

namespace {

// The weight column on a server: double precision, as a new server journal has it.
int upgradeOnServer(const QString &name, QTextStream &out, QTextStream &err)
{
    const QString shown = shownJournal(name);
    try {
        PgDatabase db = openServerJournal(name, false);
        for (const TableSpec *table :
             {&JournalSchema::patients(), &JournalSchema::days(), &JournalSchema::hours()}) {
            const QString problem = PgSchema::check(db, *table, QLatin1String(table->name), shown);
            if (!problem.isEmpty())
                throw Error(problem);
        }
        if (KdigoStaging::hasWeightColumn(JournalSource(db, shown))) {
            out << "table fio: the weight column VES is there already; nothing was changed\n";
            return JournalFileTool::Ok;
        }
        db.exec("ALTER TABLE fio ADD COLUMN ves double precision");
        out << "table fio: the weight column VES added\n";
    } catch (const Error &e) {
        err << "renkalo-db: " << shown << ": " << e.message() << "\n";
        return JournalFileTool::Failed;
    }
    return JournalFileTool::Ok;
}

} // namespace

int JournalKdigoTool::upgrade(const QString &path, QTextStream &out, QTextStream &err)
{
    if (PgDatabase::isServerName(path))
        return upgradeOnServer(path, out, err);
    JournalConnection connection(path);
    try {
        if (QFileInfo(path).isDir())
            throw Error(QStringLiteral("is a folder, not a journal file"));
        connection.open();
        sqlite3 *db = connection.handle();
        for (const TableSpec *table :
             {&JournalSchema::patients(), &JournalSchema::days(), &JournalSchema::hours()}) {
            const QString problem = JournalSchema::check(db, *table, QLatin1String(table->name));
            if (!problem.isEmpty())
                throw Error(problem);
        }
        if (KdigoStaging::hasWeightColumn(db)) {
            out << "table fio: the weight column VES is there already; nothing was changed\n";
            return JournalFileTool::Ok;
        }
        if (sqlite3_exec(db, JournalSchema::weightColumnStatement().constData(), nullptr, nullptr, nullptr) !=
            SQLITE_OK)
            throw Error(QString::fromUtf8(sqlite3_errmsg(db)));
        out << "table fio: the weight column VES added\n";
    } catch (const Error &e) {
        err << "renkalo-db: " << path << ": " << e.message() << "\n";
        return JournalFileTool::Failed;
    }
    return JournalFileTool::Ok;
}

} // namespace renkalo
