/*
 * Checks that russianCount prefixes the number and picks the noun form the last digits call for:
 * ending in 1 but not 11 takes the first form, 2 to 4 but not 12 to 14 the second, and everything
 * else the third. Negative counts follow their absolute value, and the minimum qint64, whose
 * absolute value no qint64 can hold, must still print and take the third form.
 */
#include "RussianPlural.h"

#include <QtTest>

using namespace renkalo;

class TestRussianPlural : public QObject {
    Q_OBJECT
private slots:
    void countAgreesWithItsNoun_data()
    {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("text");
        // Each row is named after its expected text, so a failing row names itself.
        const auto row = [](qint64 n, const char *text) {
            QTest::newRow(text) << n << QString::fromUtf8(text);
        };
        row(0, "0 записей");
        row(1, "1 запись");
        row(2, "2 записи");
        row(4, "4 записи");
        row(5, "5 записей");
        row(11, "11 записей");
        row(12, "12 записей");
        row(14, "14 записей");
        row(20, "20 записей");
        row(21, "21 запись");
        row(22, "22 записи");
        row(101, "101 запись");
        row(111, "111 записей");
        row(112, "112 записей");
        row(1000001, "1000001 запись");
        row(-1, "-1 запись");
        row(-12, "-12 записей");
        row(std::numeric_limits<qint64>::min(), "-9223372036854775808 записей");
    }
    void countAgreesWithItsNoun()
    {
        QFETCH(qint64, count);
        QFETCH(QString, text);
        QCOMPARE(russianCount(count, QStringLiteral("запись"), QStringLiteral("записи"),
                              QStringLiteral("записей")),
                 text);
    }
};

// No widgets are used, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestRussianPlural)
#include "tst_russianplural.moc"
