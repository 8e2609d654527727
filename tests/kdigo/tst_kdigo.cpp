// Urine output per kilogram and the KDIGO urine-output stage, on hand-computed cases.

#include "JournalFixture.h"
#include "Errors.h"
#include "KdigoStaging.h"
#include "RegionalFormats.h"

#include <QDateTime>
#include <QTest>

#include <limits>

using namespace renkalo;
using namespace renkalo::test;

using Inputs = std::vector<KdigoStaging::Input>;
Q_DECLARE_METATYPE(Inputs)
Q_DECLARE_METATYPE(KdigoStaging::Criterion)

namespace {

// 80 kg: 0.5 ml/kg/h is 40 ml an hour, 0.4 is 32, 0.3 is 24, 0.25 is 20.
constexpr double Kg = 80;
const QDate Day1(2024, 3, 1);

KdigoStaging::Input entry(const QDateTime &at, qint32 ml)
{
    return {RegionalFormats::dayNumber(at.date()), RegionalFormats::dayNumber(QDate(1899, 12, 30), at.time()),
            ml};
}

// `count` entries of `ml`, `stepHours` apart, the first at `first`.
Inputs series(QDateTime first, int count, qint32 ml, int stepHours = 1)
{
    Inputs result;
    for (int i = 0; i < count; ++i)
        result.push_back(entry(first.addSecs(qint64{i} * stepHours * 3600), ml));
    return result;
}

Inputs operator+(Inputs a, const Inputs &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

QDateTime at(int hour, int day = 0)
{
    return QDateTime(Day1.addDays(day), QTime(hour, 0));
}

// One character per entry: its stage, '-' for none.
QString stageString(const KdigoStaging &k)
{
    QString s;
    for (const auto &e : k.entries)
        s += e.stage ? QChar(u'0' + *e.stage) : QChar(u'-');
    return s;
}

} // namespace

class TestKdigo : public QObject {
    Q_OBJECT
private slots:
    void stages_data()
    {
        QTest::addColumn<Inputs>("inputs");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<KdigoStaging::Criterion>("criterion");
        using C = KdigoStaging::Criterion;
        // The first entry counts for one hour: six entries cover six hours.
        QTest::newRow("anuria 12 h") << series(at(1), 12, 0) << "-----1111113" << C::Anuria12;
        QTest::newRow("0.4 for 7 h") << series(at(1), 7, 32) << "-----11" << C::Below05For6;
        QTest::newRow("0.4 for 13 h") << series(at(1), 13, 32) << "-----11111122" << C::Below05For12;
        QTest::newRow("0.25 for 25 h") << series(at(1), 25, 20)
                                       << "-----111111222222222222"
                                          "33"
                                       << C::Below03For24;
        QTest::newRow("0.6") << series(at(1), 30, 48) << "-----" + QString(25, u'0') << C::None;
        QTest::newRow("0.5 exactly") << series(at(1), 8, 40) << "-----000" << C::None;
        // No window reaches over the gap: the entry after it counts for one hour.
        QTest::newRow("gap") << series(at(1), 12, 0) + series(at(14, 1), 6, 0) << "-----1111113-----1"
                             << C::Below05For6;
        QTest::newRow("across midnight, given out of order")
            << series(at(0, 1), 4, 48) + series(at(21), 3, 48) << "-----00" << C::None;
        // 01:00 40 ml, 04:00 72 ml over 3 h, then hourly 40: (00:00, 06:00] holds 192 ml.
        QTest::newRow("3-hour collection")
            << series(at(1), 1, 40) + series(at(4), 1, 72) + series(at(5), 3, 40) << "---11"
            << C::Below05For6;
        // At 09:00 the 6 h window starts at 03:00: two thirds of 05:00's 90 ml count,
        // 60 + 160 = 220 ml, 0.46 (all of it would make 0.52, none 0.33).
        QTest::newRow("straddling interval prorated")
            << series(at(2), 1, 40) + series(at(5), 1, 90) + series(at(6), 4, 40) << "---111"
            << C::Below05For6;
    }
    void stages()
    {
        QFETCH(Inputs, inputs);
        QFETCH(QString, expected);
        QFETCH(KdigoStaging::Criterion, criterion);
        const KdigoStaging k = KdigoStaging::compute(inputs, Kg);
        QCOMPARE(stageString(k), expected);
        QCOMPARE(k.entries.back().criterion, criterion);
        QCOMPARE(k.unplaced, 0);
        for (std::size_t i = 1; i < k.entries.size(); ++i)
            QVERIFY(k.entries[i - 1].at <= k.entries[i].at);
    }

    void figures()
    {
        // The 3-hour collection: its own rate over its interval.
        KdigoStaging k =
            KdigoStaging::compute(series(at(1), 1, 40) + series(at(4), 1, 72) + series(at(5), 3, 40), Kg);
        const KdigoStaging::Entry &collected = k.entries[1];
        QCOMPARE(KdigoStaging::figure(collected.intervalHours()), QStringLiteral("3.00"));
        QCOMPARE(KdigoStaging::figure(*collected.perKgHour), QStringLiteral("0.30"));
        QCOMPARE(KdigoStaging::figure(k.entries[0].intervalHours()), QStringLiteral("1.00"));
        QCOMPARE(KdigoStaging::figure(*k.entries.back().rate6), QStringLiteral("0.40"));
        QVERIFY(!k.entries.back().rate12);

        k = KdigoStaging::compute(series(at(2), 1, 40) + series(at(5), 1, 90) + series(at(6), 4, 40), Kg);
        QCOMPARE(KdigoStaging::figure(*k.entries.back().rate6), QStringLiteral("0.46"));

        // The 24-hour rate counts from the 24th hour on, across midnight.
        k = KdigoStaging::compute(series(at(1), 25, 20), Kg);
        QVERIFY(!k.entries[22].rate24);
        QCOMPARE(KdigoStaging::figure(*k.entries[23].rate24), QStringLiteral("0.25"));
        QCOMPARE(k.entries[23].date, Day1.addDays(1));
        QCOMPARE(k.entries[23].time, QTime(0, 0));
        QCOMPARE(k.entries[23].intervalMs, KdigoStaging::HourMs);
        QCOMPARE(k.current()->stage, 3);
    }

    void gapBreaksWindows()
    {
        const KdigoStaging k = KdigoStaging::compute(series(at(1), 12, 48) + series(at(14, 1), 2, 48), Kg);
        const KdigoStaging::Entry &afterGap = k.entries[12];
        QVERIFY(afterGap.gap);
        QCOMPARE(afterGap.intervalMs, KdigoStaging::HourMs);
        QCOMPARE(KdigoStaging::figure(*afterGap.perKgHour), QStringLiteral("0.60"));
        QVERIFY(!afterGap.rate6 && !afterGap.rate12 && !afterGap.rate24);
        // 24 hours and a minute is a gap, 24 hours is not.
        QVERIFY(
            KdigoStaging::compute(series(at(1), 1, 1) + series(at(1, 1), 1, 1), Kg).entries[1].intervalMs ==
            24 * KdigoStaging::HourMs);
        QVERIFY(KdigoStaging::compute({entry(at(1), 1), entry(at(1, 1).addSecs(60), 1)}, Kg).entries[1].gap);
    }

    void dailyStages()
    {
        // Day 1: 01:00..23:00 reaches stage 2; day 2: 00:00 and 01:00 stage 3.
        const KdigoStaging k = KdigoStaging::compute(series(at(1), 25, 20), Kg);
        QCOMPARE(k.days.size(), std::size_t{2});
        QCOMPARE(k.days[0].date, Day1);
        QCOMPARE(k.days[0].stage, 2);
        QCOMPARE(k.days[1].stage, 3);
        // A day where no window counts has no stage.
        QCOMPARE(KdigoStaging::compute(series(at(1), 3, 0), Kg).days.front().stage, std::nullopt);
    }

    // No weight, or none a patient can have: no rates, no stages, rather than
    // stage 3 throughout or figures 300 digits long.
    void noWeight()
    {
        for (const std::optional<double> weight :
             {std::optional<double>(), std::optional<double>(0.0), std::optional<double>(1e308),
              std::optional<double>(5000), std::optional<double>(0.001), std::optional<double>(1e-300),
              std::optional<double>(std::numeric_limits<double>::infinity())}) {
            const KdigoStaging k = KdigoStaging::compute(series(at(1), 13, 0), weight);
            QVERIFY(!k.weight);
            QCOMPARE(k.entries.size(), std::size_t{13});
            QCOMPARE(stageString(k), QString(13, u'-'));
            QVERIFY(!k.entries.back().perKgHour && !k.entries.back().rate6);
            QCOMPARE(k.current(), nullptr);
        }
    }

    void unplacedEntries()
    {
        Inputs inputs = series(at(1), 2, 40);
        inputs.push_back({std::nullopt, 0.5, 10});                               // a day without a date
        inputs.push_back({RegionalFormats::dayNumber(Day1), std::nullopt, 10});  // no time
        inputs.push_back({RegionalFormats::dayNumber(Day1), 0.5, std::nullopt}); // no volume
        const KdigoStaging k = KdigoStaging::compute(inputs, Kg);
        QCOMPARE(k.unplaced, 3);
        QCOMPARE(k.entries.size(), std::size_t{2});
    }

    void readsJournal()
    {
        // Ivanov's hours come from his two days; the weight only where VES exists.
        JournalFile file;
        OtherProgram other(file.path);
        const auto patient = KdigoStaging::read(other.handle(), 1);
        QVERIFY(patient);
        QCOMPARE(patient->name, QStringLiteral("Иванов Иван Иванович"));
        const KdigoStaging k = KdigoStaging::compute(patient->entries, 80);
        QCOMPARE(k.entries.size(), std::size_t{4});
        QCOMPARE(k.entries[3].date, QDate(2024, 3, 2));
        QCOMPARE(k.entries[3].time, QTime(8, 0));
        QCOMPARE(k.entries[3].intervalMs, 22 * KdigoStaging::HourMs); // since 10:00 the day before
        QVERIFY(!KdigoStaging::read(other.handle(), 99));
        QVERIFY(!KdigoStaging::hasWeightColumn(other.handle()));
        QCOMPARE(KdigoStaging::storedWeight(other.handle(), 1), std::nullopt);
        QVERIFY(other.exec("ALTER TABLE fio ADD COLUMN VES REAL; UPDATE fio SET VES = 72.5 WHERE ID = 1;"));
        QVERIFY(KdigoStaging::hasWeightColumn(other.handle()));
        QCOMPARE(KdigoStaging::storedWeight(other.handle(), 1), 72.5);
        QCOMPARE(KdigoStaging::storedWeight(other.handle(), 2), std::nullopt);
        // A stored weight out of the range is named, not used.
        for (const char *stored : {"1e308", "5000", "0.001", "1e-300", "'heavy'"}) {
            QVERIFY(other.exec(QByteArray("UPDATE fio SET VES = ") + stored + " WHERE ID = 1;"));
            const KdigoStaging::StoredWeight w = KdigoStaging::readWeight(other.handle(), 1);
            QVERIFY2(!w.kg && !w.refused.isEmpty(), stored);
            QVERIFY(KdigoStaging::refusedWeightText(w.refused).contains(u"0,2–650 кг"));
        }
        QVERIFY(KdigoStaging::readWeight(other.handle(), 2).refused.isEmpty());
        // Nor is one kept.
        for (const double kg : {0.1, 651.0, 1e308})
            QVERIFY_THROWS_EXCEPTION(Error, KdigoStaging::saveWeight(other.handle(), 1, kg));
        KdigoStaging::saveWeight(other.handle(), 1, 0.2);
        QCOMPARE(KdigoStaging::storedWeight(other.handle(), 1), 0.2);
    }
};

QTEST_GUILESS_MAIN(TestKdigo)
#include "tst_kdigo.moc"
