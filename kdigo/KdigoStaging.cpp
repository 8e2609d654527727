/*
 * Turns a patient's journal entries into urine output per kilogram and a KDIGO urine-output stage,
 * and reads and writes the patient's weight. compute runs in fixed steps. Entries with a date, a
 * time and a volume are placed on one millisecond axis and sorted, and each gets the interval its
 * volume was collected over. With a plausible weight, each entry also gets its own rate and the 6,
 * 12 and 24 hour window rates that decide its stage, and last each date gets its highest stage.
 * read gathers the raw entries through JournalWalker, and the weight functions query the fio table
 * on a PostgreSQL server or in an SQLite file.
 */
#include "KdigoStaging.h"

#include "DayNumberText.h"
#include "Errors.h"
#include "JournalWalker.h"
#include "PgDatabase.h"
#include "SqliteStatement.h"

#include <QLocale>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>

namespace renkalo {

namespace {

constexpr qint64 DayMs = 24 * KdigoStaging::HourMs;
// Prorated volumes carry rounding errors of the last bits: a rate that is the
// threshold itself must not fall below it by them.
constexpr double Tolerance = 1e-9;

struct Window {
    bool counts = false;
    double volume = 0;
};

// The volume collected in (t - hours, t] by the entries up to `last` (sorted by
// time, all at or before t), and whether their intervals cover all of it.
Window window(const std::vector<KdigoStaging::Entry> &entries, std::size_t last, int hours)
{
    const qint64 t = entries[last].at;
    const qint64 start = t - hours * KdigoStaging::HourMs;
    Window w;
    // coveredFrom is the earliest start reached so far. Example, window 06:00–12:00: entries at
    // 12:00 (2 h, 100 ml), 10:00 (3 h, 150 ml) and 07:00 (2 h, 60 ml) give 100 + 150 + 60 × 1/2 =
    // 280 ml. coveredFrom reaches 05:00, before the start, so the window counts.
    qint64 coveredFrom = t;
    bool hole = false;
    // Counts j down from last to 0 without the unsigned index wrapping below zero.
    for (std::size_t j = last + 1; j-- > 0;) {
        const KdigoStaging::Entry &e = entries[j];
        // An entry ending exactly at the window's start collected nothing inside it, nor did any
        // earlier entry.
        if (e.at <= start)
            break;
        // Ends come in decreasing order: one short of what is covered leaves a hole.
        if (e.at < coveredFrom)
            hole = true;
        const qint64 from = e.at - e.intervalMs;
        coveredFrom = std::min(coveredFrom, from);
        const qint64 overlap = e.at - std::max(from, start);
        w.volume += e.volume * (static_cast<double>(overlap) / static_cast<double>(e.intervalMs));
    }
    // A window does not count when it reaches back before the first entry, or when it takes in a
    // one-hour entry after a gap whose hour does not reach the previous entry.
    w.counts = !hole && coveredFrom <= start;
    return w;
}

bool below(double rate, double threshold)
{
    // Example: a rate of 0.5 computed as 0.49999999999 is not below 0.5, while 0.4999 is.
    return rate < threshold - Tolerance;
}

} // namespace

KdigoStaging KdigoStaging::compute(const std::vector<Input> &inputs, std::optional<double> weight)
{
    KdigoStaging result;
    // An implausible weight is dropped here, so the rate and stage steps below are skipped, just
    // as with no weight.
    if (weight && plausibleWeight(*weight))
        result.weight = weight;
    for (const Input &in : inputs) {
        // An entry lacking its day's date, its time or its volume cannot be placed; it is counted,
        // not kept.
        if (!in.date || !in.time || !in.volume) {
            ++result.unplaced;
            continue;
        }
        qint64 days = 0;
        qint64 unused = 0;
        qint64 ms = 0;
        // Whole days come from the date and milliseconds of the day come from the time, so the
        // time's own date part has no effect.
        DayNumberText::split(*in.date, days, unused);
        DayNumberText::split(*in.time, unused, ms);
        Entry e;
        e.at = days * DayMs + ms;
        // The day numbers' origin, so day 0 is 30.12.1899.
        e.date = QDate(1899, 12, 30).addDays(days);
        e.time = QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms));
        e.volume = *in.volume;
        result.entries.push_back(e);
    }
    // The sort is stable, so entries of one time keep the journal's order.
    std::stable_sort(result.entries.begin(), result.entries.end(),
                     [](const Entry &a, const Entry &b) { return a.at < b.at; });

    for (std::size_t i = 0; i < result.entries.size(); ++i) {
        Entry &e = result.entries[i];
        if (i == 0) {
            e.intervalMs = HourMs;
            e.gap = true;
            continue;
        }
        const Entry &previous = result.entries[i - 1];
        const qint64 since = e.at - previous.at;
        // Entries are visited in time order, so a third entry at the same time copies the same
        // interval again.
        if (since == 0) {
            // Two entries at one time: both collected over the same interval.
            e.intervalMs = previous.intervalMs;
            e.gap = previous.gap;
        } else if (since > DayMs) {
            e.intervalMs = HourMs;
            e.gap = true;
        } else {
            e.intervalMs = since;
        }
    }

    if (result.weight) {
        const double kg = *result.weight;
        for (std::size_t i = 0; i < result.entries.size(); ++i) {
            Entry &e = result.entries[i];
            // Example: 60 ml over a 2-hour interval for 60 kg is 60 / 60 / 2 = 0.5 ml/kg/h.
            e.perKgHour = e.volume / kg / e.intervalHours();
            // The windows end at the entry's time and take in every entry of that time.
            std::size_t last = i;
            while (last + 1 < result.entries.size() && result.entries[last + 1].at == e.at)
                ++last;
            const Window w6 = window(result.entries, last, 6);
            const Window w12 = window(result.entries, last, 12);
            const Window w24 = window(result.entries, last, 24);
            if (w6.counts)
                e.rate6 = w6.volume / kg / 6;
            if (w12.counts)
                e.rate12 = w12.volume / kg / 12;
            if (w24.counts)
                e.rate24 = w24.volume / kg / 24;
            // The first criterion that holds decides, the most severe first: with rate12 at 0.45
            // and rate6 at 0.4, the stage is 2. Anuria needs the 12-hour window to count and to
            // hold no urine at all.
            if (e.rate12 && w12.volume == 0) {
                e.stage = 3;
                e.criterion = Criterion::Anuria12;
            } else if (e.rate24 && below(*e.rate24, 0.3)) {
                e.stage = 3;
                e.criterion = Criterion::Below03For24;
            } else if (e.rate12 && below(*e.rate12, 0.5)) {
                e.stage = 2;
                e.criterion = Criterion::Below05For12;
            } else if (e.rate6 && below(*e.rate6, 0.5)) {
                e.stage = 1;
                e.criterion = Criterion::Below05For6;
            } else if (e.rate6 || e.rate12 || e.rate24) {
                e.stage = 0;
            }
        }
    }

    // Entries are in time order, so each date's entries are consecutive and one Day is appended
    // per date.
    for (const Entry &e : result.entries) {
        if (result.days.empty() || result.days.back().date != e.date)
            result.days.push_back({e.date, std::nullopt});
        Day &day = result.days.back();
        // A stage of 0 still fills an empty day, so a day shows 0 when windows counted and none
        // when none did.
        if (e.stage && (!day.stage || *e.stage > *day.stage))
            day.stage = e.stage;
    }
    return result;
}

const KdigoStaging::Entry *KdigoStaging::current() const
{
    // Searches back from the latest entry; an entry with stage 0 is returned too.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
        if (it->stage)
            return &*it;
    return nullptr;
}

std::optional<KdigoStaging::Patient> KdigoStaging::read(JournalSource db, qint32 patient)
{
    class Visitor : public JournalWalker::Visitor {
    public:
        Patient result;
        void patient(const JournalWalker::Patient &p) override { result.name = p.name; }
        void day(const JournalWalker::Day &d) override { m_date = d.date; }
        void hour(const JournalWalker::Hour &h) override
        {
            // An hour takes the date of the last day visited. An hour met before any day has no
            // date, and compute counts it as unplaced.
            result.entries.push_back({m_date, h.time, h.volume});
        }

    private:
        std::optional<double> m_date;
    } visitor;
    // A failed walk means no such patient and gives none.
    if (!JournalWalker(db).walk(patient, visitor))
        return std::nullopt;
    return std::move(visitor.result);
}

bool KdigoStaging::hasWeightColumn(JournalSource db)
{
    // On a server, the catalogue is asked for a live column ves of the visible table fio; a
    // positive attnum leaves out system columns.
    if (PgDatabase *server = db.server())
        return server
                   ->query("SELECT 1 FROM pg_catalog.pg_attribute a JOIN pg_catalog.pg_class c ON c.oid = a.attrelid "
                           "WHERE c.relname = 'fio' AND pg_catalog.pg_table_is_visible(c.oid) "
                           "AND a.attname = 'ves' AND a.attnum > 0 AND NOT a.attisdropped")
                   .rows() > 0;
    // In a file, the column name is matched without regard to case, and step() reports whether a
    // row came back.
    SqliteStatement column(
        db.file(), QByteArray("SELECT 1 FROM pragma_table_info('fio') WHERE name = 'VES' COLLATE NOCASE"));
    return column.step();
}

QString KdigoStaging::weightRangeText(bool russian)
{
    // The Russian minimum takes the Russian decimal comma, "0,2"; the maximum is whole and needs
    // none.
    return russian ? QStringLiteral("%1–%2 кг")
                         .arg(QLocale(QLocale::Russian).toString(MinWeightKg), QString::number(MaxWeightKg))
                   : QStringLiteral("%1 to %2 kg").arg(MinWeightKg).arg(MaxWeightKg);
}

KdigoStaging::StoredWeight KdigoStaging::readWeight(JournalSource db, qint32 patient)
{
    StoredWeight result;
    if (!hasWeightColumn(db))
        return result;
    if (PgDatabase *server = db.server()) {
        const PgResult weight = server->query("SELECT ves FROM fio WHERE id = $1", {QByteArray::number(patient)});
        // No such patient, or a null value, gives neither a weight nor a refusal.
        if (weight.rows() == 0 || weight.isNull(0, 0))
            return result;
        bool number = false;
        // The value is read as text and parsed. Text that does not parse as a number, or a number
        // that is not a plausible weight, is refused with its text kept.
        const double kg = QByteArray(weight.text(0, 0), weight.length(0, 0)).toDouble(&number);
        if (number && plausibleWeight(kg)) {
            result.kg = kg;
            return result;
        }
        result.refused = weight.string(0, 0);
        // A refused text longer than 40 characters is cut to 40 and an ellipsis is added.
        if (result.refused.size() > 40)
            result.refused = result.refused.left(40) + QChar(0x2026);
        return result;
    }
    SqliteStatement weight(db.file(), QByteArray("SELECT VES FROM fio WHERE ID = ?"));
    weight.bindInt(1, patient);
    if (!weight.step() || weight.columnType(0) == SQLITE_NULL)
        return result;
    const int type = weight.columnType(0);
    const double kg = weight.columnDouble(0);
    // Only the integer and real storage classes are taken, so a value stored as text is refused
    // even when it reads as a number.
    if ((type == SQLITE_INTEGER || type == SQLITE_FLOAT) && plausibleWeight(kg)) {
        result.kg = kg;
        return result;
    }
    result.refused = weight.columnText(0);
    if (result.refused.size() > 40)
        result.refused = result.refused.left(40) + QChar(0x2026);
    return result;
}

QString KdigoStaging::refusedWeightText(const QString &refused)
{
    return QStringLiteral("Вес больного в базе данных («%1») не подходит (допустимо %2): он не учтён.")
        .arg(refused, weightRangeText(true));
}

void KdigoStaging::saveWeight(JournalSource db, qint32 patient, double kg)
{
    if (!plausibleWeight(kg))
        throw Error(QStringLiteral("Вес %1 кг вне допустимых пределов (%2)")
                        .arg(QLocale(QLocale::Russian).toString(kg), weightRangeText(true)));
    if (!hasWeightColumn(db))
        throw Error(QStringLiteral("В базе данных нет столбца веса больного (VES)"));
    // The weight is kept to one decimal, as the window shows it: 72.34 kg is stored as 72.3.
    const double kept = std::round(kg * 10) / 10;
    if (PgDatabase *server = db.server()) {
        const PgResult update = server->query("UPDATE fio SET ves = $1 WHERE id = $2",
                                              {QByteArray::number(kept, 'g', 17), QByteArray::number(patient)});
        // One updated row is expected; no updated row means the patient is no longer in the table.
        if (update.affected() != 1)
            throw Error(QStringLiteral("Больной больше не найден в базе данных"));
        return;
    }
    SqliteStatement update(db.file(), QByteArray("UPDATE fio SET VES = ? WHERE ID = ?"));
    update.bindDouble(1, kept);
    update.bindInt(2, patient);
    update.step();
    // sqlite3_changes counts the rows that the latest statement on this connection changed; any
    // count but one is reported as the patient gone.
    if (sqlite3_changes(db.file()) != 1)
        throw Error(QStringLiteral("Больной больше не найден в базе данных"));
}

QString KdigoStaging::criterionText(Criterion criterion)
{
    switch (criterion) {
    case Criterion::None:
        return QString();
    case Criterion::Below05For6:
        return QStringLiteral("менее 0,5 мл/кг/ч за 6 часов");
    case Criterion::Below05For12:
        return QStringLiteral("менее 0,5 мл/кг/ч за 12 часов");
    case Criterion::Below03For24:
        return QStringLiteral("менее 0,3 мл/кг/ч за 24 часа");
    case Criterion::Anuria12:
        return QStringLiteral("анурия 12 часов");
    }
    // Reached only for a value outside the enumerators.
    return QString();
}

} // namespace renkalo
