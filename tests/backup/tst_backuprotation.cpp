/*
 * Checks the backup rotation rule in two ways: BackupRotation::kept and dueAtStart get lists of
 * times with a fixed now, and BackupFolder is run over real empty files in a temporary folder for
 * a whole year. The expected survivors follow one pattern throughout: all of today's backups, the
 * newest of each of the last seven days that have any, the newest of the last four ISO weeks and
 * the newest of each of the last twelve months. The year-long file test and the pure kept() case
 * share yearKept, so both paths must agree on the same 20 times.
 */
#include "BackupClock.h"
#include "BackupFolder.h"
#include "BackupRotation.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace renkalo;

namespace {

// Parses the same "yyyy-MM-dd HH:mm" form that texts() and keeps() print, so expected and actual
// strings compare exactly; malformed text yields an invalid QDateTime.
QDateTime at(const char *text)
{
    return QDateTime::fromString(QLatin1String(text), QStringLiteral("yyyy-MM-dd HH:mm"));
}

// One backup a day at 08:30 from `first` to `last`.
QList<QDateTime> daily(const char *first, const char *last)
{
    // Both ends are inclusive: daily("2026-03-01", "2026-03-10") gives ten times, the first on 1
    // March.
    QList<QDateTime> times;
    for (QDate day = QDate::fromString(QLatin1String(first), Qt::ISODate);
         day <= QDate::fromString(QLatin1String(last), Qt::ISODate); day = day.addDays(1))
        times << QDateTime(day, QTime(8, 30));
    return times;
}

QStringList texts(const QList<QDateTime> &times)
{
    QStringList result;
    // Uses the same format as at(), so an expected list built from these strings matches what
    // keeps() prints.
    for (const QDateTime &t : times)
        result << t.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    return result;
}

// 2025, a backup each morning: the last 7 days, the newest of the last 4 ISO weeks
// (2026-W01 starts on Monday 29 December) and of the last 12 months.
const QStringList yearKept{"2025-01-31 08:30", "2025-02-28 08:30", "2025-03-31 08:30", "2025-04-30 08:30",
                           "2025-05-31 08:30", "2025-06-30 08:30", "2025-07-31 08:30", "2025-08-31 08:30",
                           "2025-09-30 08:30", "2025-10-31 08:30", "2025-11-30 08:30", "2025-12-14 08:30",
                           "2025-12-21 08:30", "2025-12-25 08:30", "2025-12-26 08:30", "2025-12-27 08:30",
                           "2025-12-28 08:30", "2025-12-29 08:30", "2025-12-30 08:30", "2025-12-31 08:30"};

} // namespace

class TestBackupRotation : public QObject {
    Q_OBJECT
private slots:
    // Resets BackupClock after every test function, so a clock one test sets never reaches the
    // next.
    void cleanup() { BackupClock::set({}); }

    // Each row gives times in the order passed to kept() and lists the removed ones in that same
    // order. In "ten days", 4–10 March are the last seven days and 1 March is kept as the newest
    // of week 9. 10 March stands for week 11 and for March. That leaves only 2 and 3 March to go,
    // because 8 March already holds their week 10.
    void keeps_data()
    {
        QTest::addColumn<QList<QDateTime>>("times");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QStringList>("removed");

        // 1 March 2026 is a Sunday (week 9); 2-8 March week 10; 9-10 March week 11.
        QTest::newRow("ten days") << daily("2026-03-01", "2026-03-10") << at("2026-03-10 09:00")
                                  << QStringList{"2026-03-02 08:30", "2026-03-03 08:30"};
        // Of the two backups on 9 March only the 18:00 one survives as that day's newest, while
        // all three of today's stay.
        QTest::newRow("today's all kept, yesterday's newest")
            << QList<QDateTime>{at("2026-03-09 08:30"), at("2026-03-09 18:00"), at("2026-03-10 08:30"),
                                at("2026-03-10 12:00"), at("2026-03-10 18:00")}
            << at("2026-03-10 19:00") << QStringList{"2026-03-09 08:30"};
        // Both entries print the same text, so the removed list shows only that exactly one of the
        // two identical times is dropped.
        QTest::newRow("the same minute: the later sequence is newer")
            << QList<QDateTime>{at("2026-03-09 08:30"), at("2026-03-09 08:30")} << at("2026-03-10 08:00")
            << QStringList{"2026-03-09 08:30"};
        // Nine daily backups, long before now: the seven newest of them (3–9 January) stay though
        // they lie far outside the last seven calendar days. 1–2 January go because 5 January
        // already stands for their ISO week and 9 January for the month.
        QTest::newRow("a long absence keeps the last days that have backups")
            << daily("2025-01-01", "2025-01-09") << at("2026-06-01 10:00")
            << QStringList{"2025-01-01 08:30", "2025-01-02 08:30"};
        // The 1 May backup lies after now and is kept, yet the removed list equals that of "ten
        // days", so it takes no day, week or month from the others.
        QTest::newRow("clock set back: a backup of the future is kept and counts for nothing")
            << (daily("2026-03-01", "2026-03-10") << at("2026-05-01 08:30")) << at("2026-03-10 09:00")
            << QStringList{"2026-03-02 08:30", "2026-03-03 08:30"};
        QList<QDateTime> firsts;
        // The first of each month from January 2025 to February 2026 makes fourteen backups; the
        // twelve newest months survive, and January and February 2025 go.
        for (int m = 0; m < 14; ++m)
            firsts << QDateTime(QDate(2025, 1, 1).addMonths(m), QTime(8, 30));
        QTest::newRow("fourteen months keep twelve")
            << firsts << at("2026-02-01 10:00") << QStringList{"2025-01-01 08:30", "2025-02-01 08:30"};
        // Removing each yearKept string once from the 365 daily texts leaves the 345 expected
        // removals, still in date order.
        QList<QDateTime> year = daily("2025-01-01", "2025-12-31");
        QStringList yearRemoved = texts(year);
        for (const QString &kept : yearKept)
            yearRemoved.removeOne(kept);
        QTest::newRow("a year of days") << year << at("2025-12-31 20:00") << yearRemoved;
        // An empty list gives an empty result, with no error.
        QTest::newRow("nothing") << QList<QDateTime>{} << at("2025-12-31 20:00") << QStringList{};
    }
    void keeps()
    {
        QFETCH(QList<QDateTime>, times);
        QFETCH(QDateTime, now);
        QFETCH(QStringList, removed);
        // kept() returns one flag per input time at the same index; the size check guards the
        // index loop below.
        const QList<bool> keep = BackupRotation::kept(times, now);
        QCOMPARE(keep.size(), times.size());
        QStringList actual;
        // Removed times are collected in input order, so each removed list in keeps_data must
        // follow the order of its times.
        for (qsizetype i = 0; i < times.size(); ++i) {
            if (!keep[i])
                actual << times[i].toString(QStringLiteral("yyyy-MM-dd HH:mm"));
        }
        QCOMPARE(actual, removed);
    }

    // With now at 09:00 on 10 March, a backup is due when none exists, when the only one is from
    // an earlier day, or when today's exists but the journal changed since; only an unchanged
    // journal with a backup from today makes none due.
    void dueAtStart_data()
    {
        QTest::addColumn<QList<QDateTime>>("times");
        QTest::addColumn<bool>("changed");
        QTest::addColumn<bool>("due");
        QTest::newRow("no backup yet") << QList<QDateTime>{} << true << true;
        QTest::newRow("yesterday's only") << QList<QDateTime>{at("2026-03-09 18:00")} << false << true;
        QTest::newRow("today's, unchanged since")
            << QList<QDateTime>{at("2026-03-10 08:30")} << false << false;
        QTest::newRow("today's, changed since (a failed backup at exit)")
            << QList<QDateTime>{at("2026-03-10 08:30")} << true << true;
    }
    void dueAtStart()
    {
        QFETCH(QList<QDateTime>, times);
        QFETCH(bool, changed);
        QFETCH(bool, due);
        QCOMPARE(BackupRotation::dueAtStart(times, changed, at("2026-03-10 09:00")), due);
    }

    // The folder walked through 2025 a day at a time, rotated after each day's backup
    // as the program does, ends as the rotation of the whole year at once; names
    // that are not backups of this journal are never touched.
    void aYearOfDailyRotationsOnFiles()
    {
        QTemporaryDir dir;
        // These names resemble a backup: the journal itself, another journal's backup name and a
        // backup name with an extra suffix. They must all survive 365 rotations.
        const QStringList strangers{"Renkalo.mdb", "notes.txt", "Other-2025-01-01T08-30.mdb",
                                    "Renkalo-2025-01-01T08-30.mdb.bak"};
        for (const QString &name : strangers) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // Each day's backup is made as an empty file, then rotation runs one minute later with
        // that as now, so every step sees the new backup as today's.
        for (const QDateTime &t : daily("2025-01-01", "2025-12-31")) {
            QFile file(dir.filePath(BackupFolder::fileName("Renkalo", t)));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.close();
            BackupFolder::rotate(dir.path(), "Renkalo", t.addSecs(60));
        }
        QStringList kept;
        // The list must come back oldest first, since it is compared with yearKept in that order.
        for (const BackupEntry &entry : BackupFolder::list(dir.path(), "Renkalo"))
            kept << entry.time.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
        QCOMPARE(kept, yearKept);
        for (const QString &name : strangers)
            QVERIFY2(QFile::exists(dir.filePath(name)), qPrintable(name));
    }

    void names()
    {
        // The name carries the minute with '-' in place of ':' and no seconds; a sequence number
        // adds a "-N" suffix before the extension.
        QCOMPARE(BackupFolder::fileName("Renkalo", at("2026-12-12 08:30")),
                 QString("Renkalo-2026-12-12T08-30.mdb"));
        QCOMPARE(BackupFolder::fileName("Renkalo", at("2026-12-12 08:30"), 3),
                 QString("Renkalo-2026-12-12T08-30-3.mdb"));
        // The backups folder is a sibling named "backups" in the journal's own directory.
        QCOMPARE(BackupFolder::forJournal("/data/Renkalo.mdb"), QString("/data/backups"));
    }
};

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestBackupRotation)
#include "tst_backuprotation.moc"
