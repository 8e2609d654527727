/*
 * Checks the main window at start with the journal file Renkalo.mdb present or missing in a fresh
 * temporary working folder. createJournal builds that file as an SQLite database from
 * JournalSchema's statements plus optional rows, before makeTestWindow opens it. ScriptedDialogs,
 * created before the window, records every box and answers from a queue, so each test states
 * exactly which questions are asked and in what order. The tests cover the missing-file message,
 * the save and exit questions at close, text left in a cell editor, and read-only files; several
 * reopen the file with sqlite3 afterwards to check what really reached disk.
 */
#include "TestWindow.h"

#include "DataGrid.h"
#include "Journal.h"
#include "JournalConnection.h"
#include "PageControl.h"
#include "LedLabel.h"
#include "Regional.h"
#include "JournalSchema.h"
#include "ScriptedDialogs.h"
#include "TableDataSet.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace renkalo;

// The window with the journal file present or missing in its working directory.
class TestStartup : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        folder = std::make_unique<QTemporaryDir>();
        QVERIFY(folder->isValid());
        previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(folder->path()));
    }
    // The folder is not reset here; the next init's make_unique replaces it and so deletes the old
    // directory.
    void cleanup() { QDir::setCurrent(previous); }

        // One box for the one cause, naming the file.
    void missingJournalGivesOneBoxAndAWorkingWindow()
    {
        // Made before the window so boxes raised while it is built are recorded.
        ScriptedDialogs dialogs;
        auto window = makeTestWindow();
        QCOMPARE(dialogs.asked().size(), 1);
        const QString text = dialogs.asked().first().text;
        // The box names the absolute path of the file it looked for.
        QVERIFY(text.contains(QDir::current().absoluteFilePath("Renkalo.mdb")));
        for (const DialogRequest &box : dialogs.asked()) {
            QCOMPARE(box.text, text);
            QCOMPARE(box.kind, DialogKind::MessageBox);
            QCOMPARE(box.icon, DialogIcon::Stop);
        }
        // A missing journal is reported, never created.
        QVERIFY(!QFile::exists("Renkalo.mdb"));
        QVERIFY(!window->journal->ADOTable1->active());
        // The calculator still works.
        dialogs.clear();
        window->show();
        // A comma separator is forced so that "38,5" parses the same on any machine; it is reset
        // once the click is done so other tests see the normal setting.
        Regional::overrideDecimalSeparator(u',');
        const QList<std::pair<const char *, const char *>> inputs{
            {"LabeledEdit1", "70"}, {"LabeledEdit2", "500"}, {"LabeledEdit3", "200"}};
        for (const auto &[name, text] : inputs)
            window->findChild<QLineEdit *>(name)->setText(text);
        window->findChild<QComboBox *>("ComboBox1")->setEditText("35");
        window->findChild<QComboBox *>("ComboBox2")->setEditText("38,5");
        QTest::mouseClick(window->findChild<QAbstractButton *>("LMDShapeLabelButton5"), Qt::LeftButton, {},
                          QPoint(10, 10));
        Regional::overrideDecimalSeparator(std::nullopt);
        // The calculation itself must raise no box.
        QVERIFY2(dialogs.asked().isEmpty(), qPrintable(dialogs.askedTexts().join('\n')));
        QCOMPARE(window->findChild<LedLabel *>("LMDLEDLabel1")->text(), QString("2300"));
    }

    // A changed row is settled before the exit question; refusing keeps the window.
    void closeSettlesAChangedRowFirst()
    {
        createJournal();
        ScriptedDialogs dialogs;
        auto window = makeTestWindow();
        QVERIFY2(dialogs.asked().isEmpty(), qPrintable(dialogs.askedTexts().join('\n')));
        window->show();
        TableDataSet *patients = window->journal->ADOTable1;
        QVERIFY(patients->active());
        patients->insert();
        // The inserted row is left unsaved, in Insert state, for close to find.
        patients->setFieldByName("fio", "Сидоров Сидор Сидорович");

        // Cancel on the save question ends the close: no exit question, the window stays and the
        // row stays in Insert.
        dialogs.answer(DialogButton::Cancel);
        window->close();
        QVERIFY(window->isVisible());
        QCOMPARE(dialogs.askedTexts(), QStringList{"Хотите занести текущую запись в базу данных?"});
        QCOMPARE(patients->state(), DataSetState::Insert);

        dialogs.clear();
        // Yes saves the row (Browse, one record); No to the exit question keeps the window open.
        dialogs.answer({DialogButton::Yes, DialogButton::No});
        window->close();
        QVERIFY(window->isVisible());
        QCOMPARE(dialogs.askedTexts(), QStringList({"Хотите занести текущую запись в базу данных?",
                                                     "Вы действительно хотите выйти из программы?"}));
        QCOMPARE(patients->state(), DataSetState::Browse);
        QCOMPARE(patients->recordCount(), 1);

        // Nothing pending any more: only the exit question.
        dialogs.clear();
        // With nothing pending, only the exit question is asked.
        dialogs.answer(DialogButton::Yes);
        window->close();
        QVERIFY(!window->isVisible());
        QCOMPARE(dialogs.askedTexts(), QStringList{"Вы действительно хотите выйти из программы?"});
    }

    // The save question at exit: Yes saves and No gives the row up, both going on
    // to the exit question; Cancel (Esc) stays with the row pending, asking no more.
    void exitWithAChangedRow_data()
    {
        QTest::addColumn<DialogButton>("save");
        QTest::addColumn<DialogButton>("exit");
        QTest::addColumn<int>("patientsInFile");
        // The file starts with one patient: Yes saves the new row (2 in the file), No drops it
        // (1), Cancel leaves it unsaved (1). None means no exit answer is queued, as that question
        // is never asked.
        QTest::newRow("Yes, then stay") << DialogButton::Yes << DialogButton::No << 2;
        QTest::newRow("Yes, then leave") << DialogButton::Yes << DialogButton::Yes << 2;
        QTest::newRow("No, then stay") << DialogButton::No << DialogButton::No << 1;
        QTest::newRow("No, then leave") << DialogButton::No << DialogButton::Yes << 1;
        QTest::newRow("Cancel") << DialogButton::Cancel << DialogButton::None << 1;
    }
    void exitWithAChangedRow()
    {
        QFETCH(DialogButton, save);
        QFETCH(DialogButton, exit);
        QFETCH(int, patientsInFile);
        createJournal("INSERT INTO fio VALUES (1, 'A');\n");
        ScriptedDialogs dialogs;
        auto window = makeTestWindow();
        window->show();
        TableDataSet *patients = window->journal->ADOTable1;
        patients->append();
        patients->setFieldByName("fio", "Сидоров Сидор Сидорович");
        dialogs.answer(save);
        if (exit != DialogButton::None)
            dialogs.answer(exit);
        window->close();
        // Every queued answer was used; together with the texts check below this pins exactly
        // which questions were asked.
        QCOMPARE(dialogs.pending(), 0);
        QStringList asked{"Хотите занести текущую запись в базу данных?"};
        if (exit != DialogButton::None)
            asked << "Вы действительно хотите выйти из программы?";
        QCOMPARE(dialogs.askedTexts(), asked);
        // Only Yes to the exit question closes; after Cancel the window is still shown.
        QCOMPARE(window->isVisible(), exit != DialogButton::Yes);
        QCOMPARE(patients->state(), save == DialogButton::Cancel ? DataSetState::Insert : DataSetState::Browse);
        // Counted in the data set: after Cancel the unsaved row still counts, giving 2, although
        // the file holds 1.
        QCOMPARE(patients->recordCount(), save == DialogButton::No ? 1 : 2);
        // The file is read directly, apart from the window, to see what was actually written.
        sqlite3 *db = nullptr;
        sqlite3_open("Renkalo.mdb", &db);
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(db, "SELECT count(*) FROM fio", -1, &stmt, nullptr);
        QCOMPARE(sqlite3_step(stmt), SQLITE_ROW);
        QCOMPARE(sqlite3_column_int(stmt, 0), patientsInFile);
        sqlite3_finalize(stmt);
        sqlite3_close(db);
    }

    // Text still in an open cell editor counts: closing the window offers it for
    // saving first, and Yes writes it.
    void closeSavesTextStillInAnEditor()
    {
        // One patient, one SUT row linked to it and one VREMIA row (ID 100) with ML 50, so the
        // hours grid has a cell to edit.
        createJournal("INSERT INTO fio VALUES (1, 'A');\nINSERT INTO SUT VALUES (10, 1, '2024-03-01', 900);\n"
                      "INSERT INTO VREMIA VALUES (100, 10, '1899-12-30 08:00:00', 50);\n");
        ScriptedDialogs dialogs;
        auto window = makeTestWindow();
        window->show();
        // The hours grid is on the second page and must be visible to be clicked.
        window->PageControl1->setCurrentIndex(1);
        auto *hours = window->findChild<DataGrid *>("cxGrid2DBTableView1");
        // Clicking the cell at row 0, column 1 opens its editor; this is the value the check below
        // reads back as ML.
        QTest::mouseClick(hours->viewport(), Qt::LeftButton, {},
                          hours->visualRect(hours->model()->index(0, 1)).center());
        auto *editor = qobject_cast<QLineEdit *>(hours->cellEditor());
        QVERIFY(editor);
        // Selecting first makes the typed text replace 50 instead of being added to it.
        editor->selectAll();
        QTest::keyClicks(editor, "75");
        // Yes to saving the editor's text, then Yes to leaving.
        dialogs.answer({DialogButton::Yes, DialogButton::Yes});
        window->close();
        QCOMPARE(dialogs.askedTexts(), QStringList({"Хотите занести текущую запись в базу данных?",
                                                     "Вы действительно хотите выйти из программы?"}));
        QVERIFY(!window->isVisible());
        sqlite3 *db = nullptr;
        sqlite3_open("Renkalo.mdb", &db);
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(db, "SELECT ML FROM VREMIA WHERE ID = 100", -1, &stmt, nullptr);
        QCOMPARE(sqlite3_step(stmt), SQLITE_ROW);
        QCOMPARE(sqlite3_column_int(stmt, 0), 75);
        sqlite3_finalize(stmt);
        sqlite3_close(db);
    }

    // A journal the user may only read says so in the title, and nothing else
    // does: no box at start. The file is opened as the user nobody when the test
    // runs as root, who may write anything.
    void readOnlyJournalInTheTitle_data()
    {
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<QString>("title");
        QTest::newRow("writable") << false << "Острая Почечная Недостаточность";
        QTest::newRow("read-only") << true << "Острая Почечная Недостаточность — только чтение";
    }
    void readOnlyJournalInTheTitle()
    {
        QFETCH(bool, readOnly);
        QFETCH(QString, title);
        createJournal("INSERT INTO fio VALUES (1, 'A');\n");
        if (readOnly) {
            // The file becomes unwritable; the folder, which QTemporaryDir creates as 0700, is
            // opened to others so a non-root user can reach the file.
            QCOMPARE(chmod("Renkalo.mdb", 0444), 0);
            QCOMPARE(chmod(QFile::encodeName(folder->path()).constData(), 0755), 0);
        }
        // Puts the folder's mode back even when a check fails, so it can still be removed.
        const auto restore = qScopeGuard([this] { chmod(QFile::encodeName(folder->path()).constData(), 0700); });
        ScriptedDialogs dialogs;
        // Root ignores permission bits and would open the file writable, so the window is opened
        // under the nobody ids instead.
        const bool asNobody = readOnly && geteuid() == 0;
        if (asNobody)
            QVERIFY(setegid(65534) == 0 && seteuid(65534) == 0);
        auto window = makeTestWindow();
        // The user is restored before the group, for the same reason in reverse.
        if (asNobody)
            QVERIFY(seteuid(0) == 0 && setegid(0) == 0);
        // A read-only journal raises no box; only the title tells.
        QCOMPARE(dialogs.askedTexts(), QStringList());
        QCOMPARE(window->journal->ADOConnection1->readOnly(), readOnly);
        QCOMPARE(window->journal->ADOTable1->recordCount(), 1);
        QCOMPARE(window->windowTitle(), title);
    }

private:
    // Opens, and so creates, Renkalo.mdb in the working folder, then runs the schema followed by
    // the given rows.
    void createJournal(const QByteArray &rows = {})
    {
        sqlite3 *db = nullptr;
        QCOMPARE(sqlite3_open("Renkalo.mdb", &db), SQLITE_OK);
        QCOMPARE(sqlite3_exec(db, (JournalSchema::createStatements() + rows).constData(), nullptr, nullptr, nullptr),
                 SQLITE_OK);
        sqlite3_close(db);
    }

    std::unique_ptr<QTemporaryDir> folder;
    QString previous;
};

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
