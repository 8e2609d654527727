// The throwaway server's fixtures: what the tests of the server journal stand on.
#include "PgTestServer.h"

#include <QRegularExpression>
#include <QtTest>

#include <memory>

using namespace renkalo::test;

namespace {

// Builds the query whose single count is 1 while a database of the given name exists on the server
// and 0 once it is gone; databaseDroppedWithItsObject runs it before and after the fixture's
// scope.
QByteArray countOf(const QString &database)
{
    return "SELECT count(*) FROM pg_database WHERE datname = '" + database.toUtf8() + "'";
}

} // namespace

class TestPgServer : public QObject {
    Q_OBJECT

private slots:
    // Each test gets a database of its own, empty, reachable by both of libpq's forms.
    void databasesAreFreshAndSeparate()
    {
        PgTestDatabase first;
        // Each fixture passes through this macro before its name or connection strings are used.
        RENKALO_REQUIRE_PG_DATABASE(first);
        PgTestDatabase second;
        RENKALO_REQUIRE_PG_DATABASE(second);
        // Two fixtures alive in one test must get distinct names.
        QVERIFY(first.name() != second.name());

        PgPeer byConninfo(first.conninfo());
        PgPeer byUri(first.uri());
        QVERIFY(byConninfo.isConnected());
        QVERIFY(byUri.isConnected());
        QCOMPARE(byUri.scalar("SELECT current_database()"), QVariant(first.name()));
        const QByteArray tables = "SELECT count(*) FROM pg_tables WHERE schemaname = 'public'";
        // count(*) comes back as a long long, so the expected value is built as one;
        // peerScalarTypes checks the types row by row.
        QCOMPARE(byConninfo.scalar(tables), QVariant(0LL));

        // A table created through the conninfo form and counted through the URI form shows that
        // both forms reach the same database, while the second fixture's database still has no
        // tables.
        QVERIFY(byConninfo.exec("CREATE TABLE fio (ID integer); INSERT INTO fio VALUES (1)"));
        QCOMPARE(byUri.scalar("SELECT count(*) FROM fio"), QVariant(1LL));
        PgPeer other(second.conninfo());
        QCOMPARE(other.scalar(tables), QVariant(0LL));
    }

    void peerScalarTypes_data()
    {
        QTest::addColumn<QByteArray>("sql");
        QTest::addColumn<QVariant>("expected");
        // Every integer width is expected as a long long, float4, float8 and numeric as a double,
        // a timestamp as its text, and both a NULL and an empty result as an invalid QVariant.
        QTest::newRow("int2") << QByteArray("SELECT 7::int2") << QVariant(7LL);
        QTest::newRow("int4") << QByteArray("SELECT -1500") << QVariant(-1500LL);
        QTest::newRow("int8") << QByteArray("SELECT 9000000000::int8") << QVariant(9000000000LL);
        QTest::newRow("float4") << QByteArray("SELECT 1.5::float4") << QVariant(1.5);
        QTest::newRow("float8") << QByteArray("SELECT 0.1::float8") << QVariant(0.1);
        QTest::newRow("numeric") << QByteArray("SELECT 2.25::numeric") << QVariant(2.25);
        QTest::newRow("text") << QByteArray("SELECT 'Иванов Иван'") << QVariant(QStringLiteral("Иванов Иван"));
        QTest::newRow("timestamp") << QByteArray("SELECT timestamp '2024-03-01 08:00'")
                                   << QVariant(QStringLiteral("2024-03-01 08:00:00"));
        QTest::newRow("null") << QByteArray("SELECT NULL::int4") << QVariant();
        QTest::newRow("no row") << QByteArray("SELECT 1 WHERE false") << QVariant();
    }
    void peerScalarTypes()
    {
        QFETCH(QByteArray, sql);
        QFETCH(QVariant, expected);
        PgTestDatabase db;
        RENKALO_REQUIRE_PG_DATABASE(db);
        PgPeer peer(db.conninfo());
        const QVariant value = peer.scalar(sql);
        // The type ids are compared first, so a value that equals the expected one numerically but
        // has another type still fails.
        QCOMPARE(value.typeId(), expected.typeId());
        QCOMPARE(value, expected);
    }

    void peerReportsTheServersMessage()
    {
        PgTestDatabase db;
        RENKALO_REQUIRE_PG_DATABASE(db);
        PgPeer peer(db.conninfo());
        // The server's error text must reach the log as a warning; ignoreMessage both expects it
        // and keeps it out of the output.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("relation \"nowhere\" does not exist")));
        QVERIFY(!peer.exec("DELETE FROM nowhere"));
        // A failed statement leaves the peer able to run the next one.
        QVERIFY(peer.exec("SELECT 1"));
    }

    // The database goes with its object, even while another program is still on it.
    void databaseDroppedWithItsObject()
    {
        // Both peers are declared outside the block so they outlive db; admin connects to the
        // server itself, not to the test database.
        std::unique_ptr<PgPeer> admin, stillConnected;
        QString name;
        {
            PgTestDatabase db;
            RENKALO_REQUIRE_PG_DATABASE(db);
            name = db.name();
            admin = std::make_unique<PgPeer>(PgTestServer::conninfo());
            stillConnected = std::make_unique<PgPeer>(db.conninfo());
            // stillConnected has worked in the database and stays open when db is destroyed at the
            // end of the block.
            QVERIFY(stillConnected->exec("CREATE TABLE SUT (ID integer)"));
            QCOMPARE(admin->scalar(countOf(name)), QVariant(1LL));
        }
        // The row is gone after db's destructor even though stillConnected still holds its
        // connection.
        QCOMPARE(admin->scalar(countOf(name)), QVariant(0LL));
    }
};

QTEST_GUILESS_MAIN(TestPgServer)
#include "tst_pgserver.moc"
