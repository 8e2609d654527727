#include "GridFixture.h"
#include "JournalFixture.h"

#include "DataGrid.h"
#include "Journal.h"
#include "JournalConnection.h"
#include "JournalPage.h"
#include "RecordNavigator.h"
#include "ScriptedDialogs.h"
#include "TableDataSet.h"

#include <QAbstractButton>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>

using namespace renkalo;
using namespace renkalo::test;

namespace {

// Qt's words when a view is made to ask for a cell editor that may not open.
constexpr const char *EditingFailed = "edit: editing failed";

// Fails the test on every message Qt logs with EditingFailed while it lives;
// the messages go on to the test's own log.
class EditingFailedWatch {
public:
    EditingFailedWatch() { s_previous = qInstallMessageHandler(&EditingFailedWatch::handle); }
    ~EditingFailedWatch() { qInstallMessageHandler(s_previous); }
    EditingFailedWatch(const EditingFailedWatch &) = delete;
    EditingFailedWatch &operator=(const EditingFailedWatch &) = delete;
    static int seen() { return s_seen; }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (message.contains(QLatin1String(EditingFailed)))
            ++s_seen;
        if (s_previous)
            s_previous(type, context, message);
    }
    static inline QtMessageHandler s_previous = nullptr;
    static inline int s_seen = 0;
};

// The journal page over the sample rows, writable or as a user who may only read
// them: a file of mode 0444 (opened as the user nobody when the test runs as
// root, who may write anything), or on the server a role granted SELECT only.
struct Page {
    JournalFile file;
    ScriptedDialogs dialogs;
    QByteArray role;
    std::unique_ptr<Journal> journal;
    QWidget sheet;
    JournalPage *page = nullptr;

    explicit Page(bool readOnly)
    {
        QString name = file.path;
        if (readOnly && testingOnServer()) {
            role = "reader_" + QByteArray::number(QCoreApplication::applicationPid());
            OtherProgram(file.path).exec("DROP ROLE IF EXISTS " + role + "; CREATE ROLE " + role +
                                         " LOGIN; GRANT SELECT ON fio, sut, vremia TO " + role);
            name += QStringLiteral(" user=") + QString::fromLatin1(role);
        }
        if (readOnly && !testingOnServer()) {
            chmod(QFile::encodeName(file.path).constData(), 0444);
            chmod(QFile::encodeName(file.dir.path()).constData(), 0755);
        }
        journal = std::make_unique<Journal>(nullptr, name);
        sheet.resize(678, 333);
        page = new JournalPage(&sheet, journal.get());
        const bool asNobody = readOnly && !testingOnServer() && geteuid() == 0;
        if (asNobody && (setegid(65534) != 0 || seteuid(65534) != 0))
            qWarning("cannot open the journal as the user nobody");
        journal->open();
        if (asNobody && (seteuid(0) != 0 || setegid(0) != 0))
            qFatal("cannot become root again");
        sheet.show();
        if (!QTest::qWaitForWindowExposed(&sheet))
            qWarning("the page was not shown");
    }
    ~Page()
    {
        delete page;
        journal.reset();
        if (!role.isEmpty())
            OtherProgram(file.path).exec("DROP OWNED BY " + role + "; DROP ROLE " + role);
        chmod(QFile::encodeName(file.dir.path()).constData(), 0700);
    }

    QList<DataGrid *> grids() const
    {
        return {page->DBGrid1, page->cxGrid1DBTableView1, page->cxGrid2DBTableView1};
    }
    QList<RecordNavigator *> navigators() const
    {
        return {page->DBNavigator1, page->DBNavigator2, page->DBNavigator3};
    }
};

// What a user does to open a cell: a click on each cell of the first two rows,
// then F2, Enter and typing on the current one; whatever opens is closed with Esc.
void tryEveryCell(DataGrid *grid)
{
    const auto close = [grid] {
        if (grid->cellEditor())
            QTest::keyClick(editorInput(grid), Qt::Key_Escape);
    };
    for (int row = 0; row < std::min(2, grid->model()->rowCount()); ++row) {
        for (int column = 0; column < grid->model()->columnCount(); ++column) {
            click(grid, row, column);
            close();
        }
    }
    for (const Qt::Key key : {Qt::Key_F2, Qt::Key_Return, Qt::Key_5}) {
        grid->setFocus();
        QTest::keyClick(grid, key);
        close();
    }
}

} // namespace

// Where no cell editor may open (a journal the user may only read, a day of a
// patient not yet saved), none is asked for, and nothing is said.
class TestEditorRefusals : public QObject {
    Q_OBJECT
private slots:
    void init() { RENKALO_REQUIRE_TEST_SERVER(); }

    void noEditorIsAskedForWhereNoneMayOpen_data()
    {
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("writable") << false;
        QTest::newRow("read-only") << true;
    }
    void noEditorIsAskedForWhereNoneMayOpen()
    {
        QFETCH(bool, readOnly);
        Page p(readOnly);
        QCOMPARE(p.journal->ADOConnection1->readOnly(), readOnly);
        const EditingFailedWatch watch;
        const int before = EditingFailedWatch::seen();
        for (DataGrid *grid : p.grids())
            tryEveryCell(grid);
        if (!readOnly) {
            // A new patient: the days without a patient show, and none of them can
            // be changed until the patient is saved.
            QTest::keyClick(p.page->DBGrid1, Qt::Key_Insert);
            QCOMPARE(p.journal->ADOTable1->state(), DataSetState::Insert);
            QCOMPARE(p.journal->ADOTable2->recordCount(), 1);
            tryEveryCell(p.page->cxGrid1DBTableView1);
            QVERIFY(!p.page->cxGrid1DBTableView1->cellEditor());
        }
        QCOMPARE(EditingFailedWatch::seen() - before, 0);
    }

    // A journal the user may only read: no box at any click or key, no editor,
    // no button that would change a row; moving through the rows works as ever.
    void readOnlyJournalIsBrowsedSilently()
    {
        Page p(true);
        QVERIFY(p.journal->ADOConnection1->readOnly());
        using B = RecordNavigator::Button;
        const auto editButtonsEnabled = [&p] {
            QStringList enabled;
            for (RecordNavigator *navigator : p.navigators())
                for (B button : {B::Insert, B::Delete, B::Edit, B::Post})
                    if (navigator->isButtonEnabled(button))
                        enabled << navigator->objectName() + u'/' + navigator->button(button)->objectName();
            return enabled;
        };
        QCOMPARE(editButtonsEnabled(), QStringList());

        for (DataGrid *grid : p.grids()) {
            tryEveryCell(grid);
            for (const QKeyCombination key : {QKeyCombination(Qt::Key_Insert), QKeyCombination(Qt::Key_Delete),
                                              Qt::ControlModifier | Qt::Key_Delete, QKeyCombination(Qt::Key_Down),
                                              QKeyCombination(Qt::Key_Down), Qt::ControlModifier | Qt::Key_Return})
                QTest::keyClick(grid, key.key(), key.keyboardModifiers());
            QVERIFY(!grid->cellEditor());
        }
        QCOMPARE(p.dialogs.askedTexts(), QStringList());
        for (TableDataSet *table : {p.journal->ADOTable1, p.journal->ADOTable2, p.journal->ADOTable3})
            QCOMPARE(table->state(), DataSetState::Browse);
        QCOMPARE(p.journal->ADOTable1->recordCount(), 2);
        QCOMPARE(editButtonsEnabled(), QStringList());

        // Browsing: a click on the first patient shows his days and hours, Down in
        // the hours moves on.
        click(p.page->DBGrid1, 0);
        QCOMPARE(p.journal->ADOTable1->currentKey(), QVariant(1));
        QCOMPARE(keys(p.journal->ADOTable2), (QList<int>{10, 11}));
        QCOMPARE(p.journal->ADOTable3->currentKey(), QVariant(100));
        QTest::keyClick(p.page->cxGrid2DBTableView1, Qt::Key_Down);
        QCOMPARE(p.journal->ADOTable3->currentKey(), QVariant(101));
        QVERIFY(p.page->DBNavigator3->isButtonEnabled(B::Prior));
        QTest::mouseClick(p.page->DBNavigator3->button(B::Prior), Qt::LeftButton);
        QCOMPARE(p.journal->ADOTable3->currentKey(), QVariant(100));
        QCOMPARE(p.dialogs.askedTexts(), QStringList());
    }
};

QTEST_MAIN(TestEditorRefusals)
#include "tst_editorrefusals.moc"
