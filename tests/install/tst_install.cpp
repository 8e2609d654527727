// Installs the build into a temporary DESTDIR and packs it with CPack, then checks
// what a desktop and a package manager see of it.

#include "ProgramInfo.h"

#include <QImageReader>
#include <QtTest>

#include <sys/stat.h>

namespace {

// An exit code of -1 marks a run that failed to start, timed out or crashed; err then holds the
// program name and Qt's error text.
struct Finished {
    int exitCode = -1;
    QString out;
    QString err;
};

// Waits up to 300000 ms, five minutes, for builds and packaging; output is decoded in the local
// 8-bit encoding.
Finished run(const QString &program, const QStringList &arguments,
             const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    Finished result;
    if (!process.waitForFinished(300000) || process.exitStatus() != QProcess::NormalExit) {
        result.err = program + QStringLiteral(": ") + process.errorString();
        return result;
    }
    result.exitCode = process.exitCode();
    result.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    result.err = QString::fromLocal8Bit(process.readAllStandardError());
    return result;
}

// Without these variables a Qt program finds neither an X11 nor a Wayland display and is not told
// which platform plugin to use.
QProcessEnvironment withoutDisplay()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QLatin1String(name));
    return environment;
}

// One list serves both the expected file list and the image check, so the two cannot disagree.
constexpr int IconSizes[] = {16, 32, 48, 64, 128, 256};

QString iconPath(int size)
{
    // The size fills %1 twice, so 48 gives a 48x48 folder, as the hicolor icon theme lays them
    // out.
    return QStringLiteral("usr/share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(renkalo::ApplicationId);
}

// Every file an installation under /usr holds, relative to the root.
QStringList expectedFiles()
{
    // The list is sorted because it is compared with sorted listings of the installed tree and of
    // the package contents; any extra or missing file fails.
    const QString id = QLatin1String(renkalo::ApplicationId);
    QStringList files{"usr/bin/renkalo",
                      "usr/bin/renkalo-db",
                      "usr/libexec/renkalo/Renkalo",
                      "usr/share/applications/" + id + ".desktop",
                      "usr/share/metainfo/" + id + ".metainfo.xml",
                      "usr/share/man/man1/renkalo.1.gz",
                      "usr/share/man/man1/renkalo-db.1.gz"};
    for (int size : IconSizes)
        files << iconPath(size);
    files.sort();
    return files;
}

QString desktopEntryValue(const QString &text, const QString &key)
{
    // MultilineOption makes ^ and $ match at each line, so the first key=value line is found; the
    // key goes into the pattern unescaped, and a missing key yields an empty string.
    const QRegularExpression line(QStringLiteral("^%1=(.*)$").arg(key), QRegularExpression::MultilineOption);
    return line.match(text).captured(1);
}

ino_t inode(const QString &path)
{
    struct stat st {};
    // 0 stands for a failed stat; comparing inodes shows whether a journal file was kept or
    // replaced by a new one.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

} // namespace

// Every slot checks the one installation that initTestCase makes under a temporary DESTDIR.
class TestInstall : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // The DESTDIR root; with the /usr prefix, files land under m_root/usr.
    QString m_root;

    QString installed(const QString &path) const { return m_root + u'/' + path; }

private slots:
    // A failing install stops the whole test case, since every later slot reads from the installed
    // tree.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_root = m_dir.filePath(QStringLiteral("root"));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DESTDIR"), m_root);
        // RENKALO_CMAKE and RENKALO_BUILD_DIR come from the build as preprocessor macros.
        const Finished install = run(QStringLiteral(RENKALO_CMAKE),
                                     {"--install", RENKALO_BUILD_DIR, "--prefix", "/usr"}, environment);
        QVERIFY2(install.exitCode == 0, qPrintable(install.err));
    }

    void installedFiles()
    {
        QStringList files;
        // Hidden files are included, so a stray dotfile in the install also fails the comparison.
        QDirIterator it(m_root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << QDir(m_root).relativeFilePath(it.next());
        files.sort();
        QCOMPARE(files, expectedFiles());
    }

    void validatorsPass_data()
    {
        const QString id = QLatin1String(renkalo::ApplicationId);
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("desktop entry")
            << "desktop-file-validate" << QStringList{installed("usr/share/applications/" + id + ".desktop")};
        QTest::newRow("AppStream metainfo")
            << "appstreamcli"
            << QStringList{"validate", "--no-net", installed("usr/share/metainfo/" + id + ".metainfo.xml")};
    }
    void validatorsPass()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        // The validators are found through PATH in the normal environment.
        const Finished check = run(program, arguments);
        QVERIFY2(check.exitCode == 0, qPrintable(check.out + check.err));
        // desktop-file-validate prints its warnings but leaves the exit code at 0.
        if (program == u"desktop-file-validate")
            QVERIFY2(check.out.isEmpty(), qPrintable(check.out));
    }

    // The menu entry starts the installed launcher and shows the installed icon,
    // and the metadata points at the entry.
    void entryPointsAtInstalledFiles()
    {
        const QString id = QLatin1String(renkalo::ApplicationId);
        QFile desktop(installed("usr/share/applications/" + id + ".desktop"));
        QVERIFY(desktop.open(QIODevice::ReadOnly));
        const QString entry = QString::fromUtf8(desktop.readAll());
        // Exec must be the bare launcher name with no arguments, resolved through PATH once
        // installed.
        QCOMPARE(desktopEntryValue(entry, "Exec"), QStringLiteral("renkalo"));
        QCOMPARE(desktopEntryValue(entry, "Icon"), id);

        QFile metainfo(installed("usr/share/metainfo/" + id + ".metainfo.xml"));
        QVERIFY(metainfo.open(QIODevice::ReadOnly));
        const QString xml = QString::fromUtf8(metainfo.readAll());
        QVERIFY(xml.contains("<id>" + id + "</id>"));
        QVERIFY(xml.contains("<launchable type=\"desktop-id\">" + id + ".desktop</launchable>"));
    }

    void iconSizes()
    {
        for (int size : IconSizes) {
            QImageReader icon(installed(iconPath(size)));
            // The reader checks only format and dimensions, one icon for each listed size.
            QCOMPARE(icon.format(), QByteArray("png"));
            QCOMPARE(icon.size(), QSize(size, size));
        }
    }

    void answersWithoutDisplay_data()
    {
        // The version line is expected as " <version>" followed by a newline, so the --version
        // answer must match its whole first line; --help is checked only by its opening words.
        const QString version = QStringLiteral(" %1\n").arg(QLatin1String(renkalo::ProgramVersion));
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("answer");
        QTest::newRow("launcher --version") << "usr/bin/renkalo"
                                            << "--version"
                                            << "Renkalo" + version;
        QTest::newRow("launcher --help") << "usr/bin/renkalo"
                                         << "--help"
                                         << "Usage: renkalo ";
        QTest::newRow("program --version") << "usr/libexec/renkalo/Renkalo"
                                           << "--version"
                                           << "Renkalo" + version;
        QTest::newRow("program --help") << "usr/libexec/renkalo/Renkalo"
                                        << "--help"
                                        << "Usage: Renkalo ";
        QTest::newRow("renkalo-db --version") << "usr/bin/renkalo-db"
                                              << "--version"
                                              << "renkalo-db" + version;
        QTest::newRow("renkalo-db --help") << "usr/bin/renkalo-db"
                                           << "--help"
                                           << "Usage: renkalo-db ";
    }
    void answersWithoutDisplay()
    {
        QFETCH(QString, program);
        QFETCH(QString, option);
        QFETCH(QString, answer);
        // With no display at all, each program must still answer these options and exit with 0.
        const Finished answered = run(installed(program), {option}, withoutDisplay());
        QVERIFY2(answered.exitCode == 0, qPrintable(answered.err));
        QVERIFY2(answered.out.startsWith(answer), qPrintable(answered.out));
    }

    void launcherWithoutDisplayMakesNothing()
    {
        const QString home = m_dir.filePath(QStringLiteral("no-display"));
        QProcessEnvironment environment = withoutDisplay();
        // A home folder that must not be created when the launcher refuses to start.
        environment.insert(QStringLiteral("RENKALO_HOME"), home);
        const Finished launch = run(installed("usr/bin/renkalo"), {}, environment);
        QCOMPARE(launch.exitCode, 1);
        QVERIFY2(launch.err.contains("needs a display"), qPrintable(launch.err));
        QVERIFY(!QFileInfo::exists(home));
    }

    void launcherStartsProgramInDataFolder_data()
    {
        QTest::addColumn<bool>("journalBefore");
        // How the user names a journal of their own, if at all.
        QTest::addColumn<QString>("named");
        QTest::newRow("first start") << false << "";
        QTest::newRow("journal kept") << true << "";
        QTest::newRow("server by --journal") << false << "--journal";
        QTest::newRow("server by RENKALO_JOURNAL") << false << "RENKALO_JOURNAL";
        QTest::newRow("server in renkalo.conf") << false << "renkalo.conf";
    }
    void launcherStartsProgramInDataFolder()
    {
        QFETCH(bool, journalBefore);
        QFETCH(QString, named);
        // A separate home per data row keeps the rows from seeing each other's journals.
        const QString home =
            m_dir.filePath(QStringLiteral("home-%1").arg(QLatin1String(QTest::currentDataTag())));
        const QString journal = home + QStringLiteral("/Renkalo.mdb");
        ino_t before = 0;
        if (journalBefore) {
            QVERIFY(QDir().mkpath(home));
            // The journal is made beforehand with the database tool, and its inode is noted to
            // show later that the launcher kept it.
            QCOMPARE(run(installed("usr/bin/renkalo-db"), {"create", journal}).exitCode, 0);
            before = inode(journal);
        }

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Only DISPLAY is left for the launcher's check; the offscreen platform means no real
        // display is ever opened.
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        // A display for the launcher to see; the program draws offscreen.
        environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":renkalo-test"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("RENKALO_HOME"), home);
        // A server that is not there: the program says so, and no file is made.
        const QString server = QStringLiteral("postgresql://127.0.0.1:1/renkalo?connect_timeout=1");
        QStringList arguments;
        if (named == u"--journal")
            arguments << named << server;
        if (named == u"RENKALO_JOURNAL")
            environment.insert(named, server);
        const QString config = home + QStringLiteral("-config");
        // A config folder of its own per row keeps the user's real settings out, and gives the
        // renkalo.conf row a place for its file.
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        if (named == u"renkalo.conf") {
            QVERIFY(QDir().mkpath(config + QStringLiteral("/renkalo")));
            QFile file(config + QStringLiteral("/renkalo/renkalo.conf"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("journal=" + server.toUtf8() + "\n");
        }
        QProcess launcher;
        launcher.setProcessEnvironment(environment);
        launcher.start(installed("usr/bin/renkalo"), arguments);
        QVERIFY(launcher.waitForStarted());

        // The launcher execs the program, which keeps its process id.
        const QString proc = QStringLiteral("/proc/%1/").arg(launcher.processId());
        // Canonical path, because the /proc exe link points at the resolved file.
        const QString program = QFileInfo(installed("usr/libexec/renkalo/Renkalo")).canonicalFilePath();
        const auto exe = [&] { return QFileInfo(proc + "exe").symLinkTarget(); };
        // Waits up to 60 s until the process has either exited or its image has become the
        // program's.
        QTRY_VERIFY_WITH_TIMEOUT(launcher.state() != QProcess::Running || exe() == program, 60000);
        // If the process has exited, its error output is shown as the reason.
        QVERIFY2(launcher.state() == QProcess::Running, qPrintable(launcher.readAllStandardError()));
        QCOMPARE(exe(), program);
        // The program runs with the data folder as its working directory.
        QCOMPARE(QFileInfo(proc + "cwd").symLinkTarget(), QFileInfo(home).canonicalFilePath());
        launcher.terminate();
        QVERIFY(launcher.waitForFinished());

        // When a server is named, no local journal file may appear.
        if (!named.isEmpty()) {
            QVERIFY(!QFileInfo::exists(journal));
            return;
        }
        // The journal the program created or kept must pass the database tool's check.
        const Finished check = run(installed("usr/bin/renkalo-db"), {"check", journal});
        QVERIFY2(check.exitCode == 0, qPrintable(check.out + check.err));
        if (journalBefore)
            QCOMPARE(inode(journal), before);
        // A folder the launcher makes is its owner's only, as the journal in it.
        struct stat folder {};
        QCOMPARE(::stat(QFile::encodeName(home).constData(), &folder), 0);
        // Only a folder the launcher created itself is checked; in the journal-kept row mkpath
        // made it with default permissions.
        if (!journalBefore)
            QCOMPARE(folder.st_mode & 0777, 0700u);
    }

    void debianPackage()
    {
        const QString packages = m_dir.filePath(QStringLiteral("packages"));
        const Finished pack =
            run(QStringLiteral(RENKALO_CPACK),
                {"-G", "DEB", "--config", RENKALO_BUILD_DIR "/CPackConfig.cmake", "-B", packages});
        QVERIFY2(pack.exitCode == 0, qPrintable(pack.out + pack.err));
        // Exactly one package is expected in a fresh output folder.
        const QStringList debs = QDir(packages).entryList({QStringLiteral("*.deb")}, QDir::Files);
        QCOMPARE(debs.size(), 1);
        const QString deb = packages + u'/' + debs.first();

        const Finished contents = run(QStringLiteral("dpkg-deb"), {"--contents", deb});
        QVERIFY2(contents.exitCode == 0, qPrintable(contents.err));
        QStringList files;
        // In the dpkg-deb listing, lines starting with d are directories; the last space-separated
        // field is a path such as ./usr/bin/renkalo, and mid(2) drops the leading ./.
        for (const QString &line : contents.out.split(u'\n', Qt::SkipEmptyParts)) {
            if (!line.startsWith(u'd'))
                files << line.section(u' ', -1).mid(2); // "./usr/..."
        }
        files.sort();
        QCOMPARE(files, expectedFiles());

        const Finished depends = run(QStringLiteral("dpkg-deb"), {"--field", deb, "Depends"});
        QVERIFY2(depends.exitCode == 0, qPrintable(depends.err));
        // Names as Debian gives them, with room for a later suffix such as t64.
        for (const char *library :
             {"libqt6core6", "libqt6gui6", "libqt6widgets6", "libsqlite3-0", "libjpeg", "fonts-liberation"}) {
            // The name must start the field or follow ", ", so libqt6core6 also matches
            // libqt6core6t64 but not a name that merely ends with it.
            const QRegularExpression dependency(QStringLiteral("(^|, )%1").arg(QLatin1String(library)));
            QVERIFY2(depends.out.contains(dependency), qPrintable(library + (": " + depends.out)));
        }
    }
};

// No GUI application object is needed; every check runs in child processes or on files.
QTEST_GUILESS_MAIN(TestInstall)
#include "tst_install.moc"
