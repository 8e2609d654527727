#include "JournalChoice.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace renkalo;

class TestJournalChoice : public QObject {
    Q_OBJECT
private slots:
    void commandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("journal");
        QTest::addColumn<bool>("remember");
        QTest::addColumn<bool>("error");
        QTest::newRow("nothing") << QStringList{} << QString() << false << false;
        QTest::newRow("a URI") << QStringList{"--journal", "postgresql://ward-db/renkalo"}
                               << "postgresql://ward-db/renkalo" << false << false;
        QTest::newRow("with =, remembered") << QStringList{"--remember", "--journal=host=ward-db dbname=renkalo"}
                                            << "host=ward-db dbname=renkalo" << true << false;
        QTest::newRow("Qt's own options left alone") << QStringList{"-style", "fusion", "--journal", "a.mdb"}
                                                     << "a.mdb" << false << false;
        QTest::newRow("no name") << QStringList{"--journal"} << QString() << false << true;
        QTest::newRow("empty name") << QStringList{"--journal="} << QString() << false << true;
        QTest::newRow("remember without a journal") << QStringList{"--remember"} << QString() << true << true;
    }
    void commandLine()
    {
        QFETCH(QStringList, arguments);
        const JournalChoice::CommandLine parsed = JournalChoice::parse(arguments);
        QFETCH(bool, error);
        QCOMPARE(!parsed.error.isEmpty(), error);
        if (!error) {
            QTEST(parsed.journal, "journal");
            QTEST(parsed.remember, "remember");
        }
    }

    // --journal, then RENKALO_JOURNAL, then the settings file, then Renkalo.mdb.
    void precedence()
    {
        QTemporaryDir dir;
        const QString settings = dir.filePath(QStringLiteral("renkalo.conf"));
        QCOMPARE(JournalChoice::choose({}, {}, settings), QStringLiteral("Renkalo.mdb"));
        QFile file(settings);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // As a user writes it by hand: no section, a key=value string as the value.
        file.write("journal=host=ward-db dbname=renkalo\n");
        file.close();
        QCOMPARE(JournalChoice::choose({}, {}, settings), QStringLiteral("host=ward-db dbname=renkalo"));
        QCOMPARE(JournalChoice::choose({}, QStringLiteral("postgresql://env/j"), settings),
                 QStringLiteral("postgresql://env/j"));
        QCOMPARE(JournalChoice::choose(QStringLiteral("b.mdb"), QStringLiteral("postgresql://env/j"), settings),
                 QStringLiteral("b.mdb"));
    }

    // QSettings' own place for organisation and application "renkalo".
    void settingsFileIsTheUsersConfig()
    {
        QTemporaryDir home;
        qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
        QCOMPARE(JournalChoice::settingsFile(), home.filePath(QStringLiteral("renkalo/renkalo.conf")));
        qunsetenv("XDG_CONFIG_HOME");
    }

    // What --remember writes is read back as written; a file as its full path;
    // never a password.
    void remember_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("stored");
        QTest::newRow("URI") << "postgresql://ward-db:5433/renkalo?sslmode=verify-full"
                             << "postgresql://ward-db:5433/renkalo?sslmode=verify-full";
        QTest::newRow("several hosts") << "postgresql://db1,db2/renkalo" << "postgresql://db1,db2/renkalo";
        QTest::newRow("conninfo") << "host=ward-db dbname=renkalo user=nurse" << "host=ward-db dbname=renkalo user=nurse";
        QTest::newRow("file") << "Renkalo.mdb" << QDir::current().absoluteFilePath(QStringLiteral("Renkalo.mdb"));
        QTest::newRow("password in a URI") << "postgresql://nurse:secret@ward-db/renkalo" << QString();
        QTest::newRow("password in a conninfo") << "host=ward-db dbname=renkalo password=secret" << QString();
        QTest::newRow("password in a URI's query") << "postgresql://ward-db/renkalo?password=secret" << QString();
    }
    void remember()
    {
        QFETCH(QString, name);
        QFETCH(QString, stored);
        QTemporaryDir dir;
        const QString settings = dir.filePath(QStringLiteral("renkalo/renkalo.conf"));
        QString error;
        QCOMPARE(JournalChoice::remember(name, settings, &error), !stored.isEmpty());
        QCOMPARE(JournalChoice::remembered(settings), stored);
        if (stored.isEmpty()) {
            QVERIFY(error.contains(QLatin1String("does not store passwords")));
            QVERIFY(!QFile::exists(settings));
        }
    }
};

QTEST_GUILESS_MAIN(TestJournalChoice)
#include "tst_journalchoice.moc"
