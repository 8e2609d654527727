/*
 * Builds and wires the journal's data components and runs the opening and retrying around them.
 * The constructor creates the connection, the three tables chained through data sources and the
 * two aggregate queries. It then binds the post and delete hooks, the reopen and conflict
 * callbacks and the connection's signals. openClosed is the one routine that opens whatever is
 * closed. open, reopen, openingFinished and retryOpening call it inside a
 * JournalConnection::Gesture, and all but open then set JournalAvailability from the outcome.
 * m_startingUp and m_retrying record which background connection attempt openingFinished answers.
 */
#include "Journal.h"

#include "AggregateQuery.h"
#include "DataSource.h"
#include "Dialogs.h"
#include "ErrorReporting.h"
#include "Errors.h"
#include "JournalAvailability.h"
#include "JournalConnection.h"
#include "JournalSchema.h"
#include "RowText.h"
#include "TableDataSet.h"

#include <QStringList>

namespace renkalo {

namespace {
// Names the object and returns it, so creation and naming fit in one expression.
template <typename T> T *named(T *object, const char *name)
{
    object->setObjectName(QLatin1String(name));
    return object;
}
} // namespace

Journal::Journal(QObject *parent, const QString &fileName) : QObject(parent)
{
    // The connection comes first: every table and query takes it at construction.
    ADOConnection1 = named(new JournalConnection(fileName, this), "ADOConnection1");
    ADOTable1 = named(new TableDataSet(JournalSchema::patients(), ADOConnection1, this), "ADOTable1");
    ADOTable2 = named(new TableDataSet(JournalSchema::days(), ADOConnection1, this), "ADOTable2");
    ADOTable3 = named(new TableDataSet(JournalSchema::hours(), ADOConnection1, this), "ADOTable3");
    ADOQuery1 =
        named(new AggregateQuery(ADOConnection1,
                                 {QStringLiteral("Select COUNT(*)"), QStringLiteral("from fio")}, this),
              "ADOQuery1");
    ADOQuery2 = named(new AggregateQuery(ADOConnection1,
                                         {QStringLiteral("Select SUM(ML)"), QStringLiteral("from VREMIA"),
                                          QStringLiteral("where IDT= :ID")},
                                         this),
                      "ADOQuery2");
    // The value stored with the window; replaced before every run while the days
    // are open.
    ADOQuery2->setParameter(27);
    DataSource1 = named(new DataSource(ADOTable1, this), "DataSource1");
    DataSource2 = named(new DataSource(ADOTable2, this), "DataSource2");
    DataSource3 = named(new DataSource(ADOTable3, this), "DataSource3");
    DataSource4 = named(new DataSource(ADOQuery2, this), "DataSource4");
    DataSource5 = named(new DataSource(ADOQuery1, this), "DataSource5");

    // Days follow the current patient and hours the current day, and the sum is bound to the days'
    // source.
    ADOTable2->setMasterSource(DataSource1);
    ADOTable3->setMasterSource(DataSource2);
    ADOQuery2->setDataSource(DataSource2);

    // Every before-hook asks a question that throws SilentAbort on any answer but Yes. Every
    // after-hook reruns the aggregate the change touches.
    ADOTable1->setBeforePost([this] { ADOTable1BeforePost(); });
    ADOTable1->setAfterPost([this] { ADOTable1AfterPost(); });
    ADOTable1->setBeforeDelete([this] { ADOTable1BeforeDelete(); });
    ADOTable1->setAfterDelete([this] { ADOTable1AfterDelete(); });
    ADOTable2->setBeforePost([this] { ADOTable2BeforePost(); });
    ADOTable2->setBeforeDelete([this] { ADOTable2BeforeDelete(); });
    ADOTable3->setBeforePost([this] { ADOTable3BeforePost(); });
    ADOTable3->setAfterPost([this] { ADOTable3AfterPost(); });
    ADOTable3->setBeforeDelete([this] { ADOTable3BeforeDelete(); });
    ADOTable3->setAfterDelete([this] { ADOTable3AfterDelete(); });
    // All three tables share one reopen path and one conflict box. The lambda captures its own
    // table, so the box describes the right rows.
    for (TableDataSet *table : {ADOTable1, ADOTable2, ADOTable3}) {
        table->setReopen([this] { reopen(); });
        table->setOnConflict([table](const RowConflict &conflict) { return askConflict(*table, conflict); });
    }

    // Watches the same file and server flag as the connection; its retryDue drives retry.
    availability = new JournalAvailability(ADOConnection1->filePath(), ADOConnection1->isServer(), this);
    connect(availability, &JournalAvailability::retryDue, this, &Journal::retry);
    connect(ADOConnection1, &JournalConnection::lockWasRefused, this, &Journal::lockWasRefused);
    connect(ADOConnection1, &JournalConnection::connectionLost, this, &Journal::connectionLost);
    connect(ADOConnection1, &JournalConnection::openingFinished, this, &Journal::openingFinished);
    // Lock waits go straight to the availability, not through the journal.
    connect(ADOConnection1, &JournalConnection::waitingForLock, availability,
            &JournalAvailability::setWaitingForLock);
}

Journal::~Journal() = default;

void Journal::open()
{
    // While another program holds the file locked, the opening waits the busy
    // timeout once in all.
    const JournalConnection::Gesture startUp(ADOConnection1);
    openClosed();
}

bool Journal::needsOpening() const
{
    // Only the patients count: the days or hours being closed alone does not make the journal need
    // opening.
    return !ADOConnection1->isOpen() || !ADOTable1->active();
}

void Journal::reopen()
{
    {
        // The inner scope ends the gesture before the availability changes and cameBack is
        // emitted.
        const JournalConnection::Gesture gesture(ADOConnection1);
        openClosed();
    }
    // The user opened it before the background attempt did.
    if (availability->state() != JournalAvailability::State::Open && !somethingClosed()) {
        availability->setOpen();
        emit cameBack();
    }
}

void Journal::openInBackground()
{
    // Marks the coming openingFinished as the start-up's; only a server shows the connecting
    // state.
    m_startingUp = true;
    if (ADOConnection1->isServer())
        availability->setConnecting();
    ADOConnection1->startOpening(true);
}

bool Journal::openClosed(bool quiet)
{
    // The same cause (a lock, a file that is no journal) would fail every data set
    // alike: it is told once.
    QStringList told;
    bool allOpened = true;
    // Runs one step and turns a renkalo::Error into false. Messages are compared by
    // ADOConnection1->userText, not by the raw error.
    const auto attempt = [&](auto &&step) {
        try {
            step();
            return true;
        } catch (const Error &e) {
            allOpened = false;
            const QString text = ADOConnection1->userText(e);
            if (!quiet && !told.contains(text)) {
                told << text;
                reportError(text);
            }
            return false;
        }
    };
    // Read before any step can reconnect, so a reconnect made while opening the connection or a
    // table is seen below.
    const quint64 generation = ADOConnection1->generation();
    if (!ADOConnection1->isOpen() && !attempt([this] { ADOConnection1->open(); }))
        return false;
    for (TableDataSet *table : {ADOTable1, ADOTable2, ADOTable3}) {
        // Each closed table is tried even after another one failed, in master-to-detail order;
        // allOpened records any failure.
        if (!table->active())
            attempt([table] { table->open(); });
    }
    // On a new connection the count and the sum still open show what the old one
    // read: they run again too.
    const bool reconnected = generation != ADOConnection1->generation();
    for (AggregateQuery *query : {ADOQuery1, ADOQuery2}) {
        if (query->active() && reconnected)
            query->close();
        if (!query->active())
            attempt([query] { query->open(); });
    }
    return allOpened;
}

bool Journal::somethingClosed() const
{
    return !ADOConnection1->isOpen() || !ADOTable1->active() || !ADOTable2->active() || !ADOTable3->active() ||
           !ADOQuery1->active() || !ADOQuery2->active();
}

void Journal::lockWasRefused()
{
    // A refused save leaves everything open: the user saves again. Rows that
    // could not be read are read again by themselves once the lock is gone.
    if (availability->state() == JournalAvailability::State::Open && somethingClosed())
        availability->setLocked();
}

void Journal::connectionLost()
{
    // Ignored when already lost, or while a retry's own background attempt runs: that attempt's
    // failure is settled in openingFinished.
    if (availability->state() == JournalAvailability::State::Lost || m_retrying)
        return;
    availability->setLost();
}

void Journal::openingFinished(bool ok, const QString &text, bool retryLater)
{
    // std::exchange clears the flag as it reads it, so a start-up answer is handled only once.
    if (std::exchange(m_startingUp, false)) {
        if (ok) {
            const JournalConnection::Gesture startUp(ADOConnection1);
            openClosed();
            // The state becomes Open only when all six parts opened. A partial opening ends the
            // connecting state as Closed; otherwise the state stays as it was.
            if (!somethingClosed())
                availability->setOpen();
            else if (availability->state() == JournalAvailability::State::Connecting)
                availability->setClosed();
            return;
        }
        reportError(text);
        // retryLater, a server that did not answer, gives Lost; any other failure gives Closed.
        retryLater ? availability->setLost() : availability->setClosed();
        return;
    }
    // An answer that neither flag awaits is dropped.
    if (!std::exchange(m_retrying, false))
        return;
    if (!ok) {
        retryLater ? availability->setLost() : availability->setClosed();
        return;
    }
    // The server connection is open now, so the tables and queries open as in a local retry.
    retryOpening();
}

void Journal::retry()
{
    // Postponed while the user is busy, rather than opening things under an editor or a box.
    if (m_busy && m_busy()) {
        availability->retrySoon();
        return;
    }
    // A server connection that is down is first reopened in the background, and openingFinished
    // goes on with retryOpening. An attempt already under way is left alone.
    if (ADOConnection1->isServer() && !ADOConnection1->isOpen()) {
        if (ADOConnection1->opening())
            return;
        m_retrying = true;
        ADOConnection1->startOpening(false);
        return;
    }
    retryOpening();
}

void Journal::retryOpening()
{
    bool ok = false;
    {
        const JournalConnection::Gesture attempt(ADOConnection1);
        // An attempt in the background never waits for a lock: the window would
        // freeze meanwhile.
        ADOConnection1->setWaitForLocks(false);
        // Quiet: a background attempt shows no error box, and its outcome only sets the
        // availability.
        ok = openClosed(true);
        ADOConnection1->setWaitForLocks(true);
    }
    if (ok) {
        availability->setOpen();
        emit cameBack();
    } else if (ADOConnection1->lockRefused()) {
        availability->setLocked();
    } else if (ADOConnection1->isServer() && !ADOConnection1->isOpen()) {
        availability->setLost();
    } else {
        availability->setClosed();
    }
}

bool Journal::settlePendingRows()
{
    try {
        // Hours, then days, then patients: each detail before its master.
        for (TableDataSet *table : {ADOTable3, ADOTable2, ADOTable1}) {
            // Reset for each table: askSave sets it only when it asks, so a SilentAbort from
            // anything else counts as Cancel.
            m_saveDeclined = false;
            try {
                table->postIfModified();
            } catch (const SilentAbort &) {
                // No gives the row up and the exit goes on; Cancel stays with it.
                if (!m_saveDeclined)
                    return false;
                // Drops the declined row; the next table is offered next.
                table->cancel();
            }
        }
        return true;
    } catch (const SilentAbort &) {
        return false;
    } catch (const Error &e) {
        reportError(e.message());
        return false;
    }
}

bool Journal::showChangesElsewhere()
{
    const std::initializer_list<TableDataSet *> tables{ADOTable1, ADOTable2, ADOTable3};
    // Nothing is read while any table is editing or has its controls disabled.
    for (TableDataSet *table : tables)
        if (table->editing() || table->controlsDisabled())
            return false;
    const JournalConnection::Gesture gesture(ADOConnection1);
    // Masters first: a patient gone takes its days and hours with it before they
    // are read. A closed table stays closed: opening it is the user's to ask.
    for (TableDataSet *table : tables)
        if (table->active())
            table->refresh();
    for (AggregateQuery *query : {ADOQuery1, ADOQuery2}) {
        if (query->active()) {
            // Closing and opening again makes an aggregate run again; closed ones stay closed.
            query->close();
            query->open();
        }
    }
    return true;
}

void Journal::DBGrid1CellClick()
{
    const JournalConnection::Gesture gesture(ADOConnection1);
    // Pending rows are settled, hours first, before anything closes: a refusal
    // ends the gesture with the days and hours still open.
    ADOTable3->checkBrowseMode();
    ADOTable2->checkBrowseMode();
    // Days are read before hours, so the hours follow the day that is current after the re-read.
    ADOTable2->close();
    ADOTable2->open();
    ADOTable3->close();
    ADOTable3->open();
}

void Journal::cxGrid1MouseEnter()
{
    const JournalConnection::Gesture gesture(ADOConnection1);
    // A changed hourly row is settled with the save question before the re-read;
    // on a refusal the hours stay as they are.
    ADOTable3->checkBrowseMode();
    ADOTable3->close();
    ADOTable3->open();
}

void Journal::askSave()
{
    const DialogButton answer =
        Dialogs::ask(Dialogs::questionBox(QStringLiteral("Подтвердите сохранение изменений"),
                                          QStringLiteral("Хотите занести текущую запись в базу данных?")));
    // No is kept apart from Cancel and Esc for settlePendingRows; anything but Yes aborts the
    // post.
    m_saveDeclined = answer == DialogButton::No;
    if (answer != DialogButton::Yes)
        throw SilentAbort{};
}

void Journal::askDelete(const TableDataSet &table)
{
    DialogRequest question = Dialogs::questionBox(QStringLiteral("Подтвердите удаление записи"),
                                                  QStringLiteral("Действительно хотите удалить запись?"));
    // The row goes beside the question: the one meant, not the one under the pointer.
    question.detail = RowText::describe(table, table.currentRow());
    if (Dialogs::ask(question) != DialogButton::Yes)
        throw SilentAbort{};
}

ConflictChoice Journal::askConflict(const TableDataSet &table, const RowConflict &conflict)
{
    // Update means a save; any other verb gets the delete wording and buttons.
    const bool saving = conflict.verb == RowConflict::Verb::Update;
    const auto choose = [&](const QString &title, const QString &text, const QString &detail,
                            QList<std::pair<DialogButton, QString>> buttons, DialogButton escape) {
        DialogRequest box{DialogKind::MessageBox, title, text, DialogIcon::Question, {}, buttons.first().first,
                          escape};
        box.detail = detail;
        for (const auto &[button, caption] : buttons) {
            box.buttons << button;
            box.buttonTexts << caption;
        }
        const DialogButton answer = Dialogs::ask(box);
        // Yes keeps the user's values, No or Ok takes the stored ones, and anything else leaves
        // the row. The lone Close button of the last box is Ok, so it gives TakeStored.
        return answer == DialogButton::Yes ? ConflictChoice::KeepMine
               : answer == DialogButton::No || answer == DialogButton::Ok ? ConflictChoice::TakeStored
                                                                           : ConflictChoice::Leave;
    };
    const QString cancel = QStringLiteral("Отмена");
    if (conflict.kind == RowConflict::Kind::Changed)
        return choose(QStringLiteral("Запись изменена на другой рабочей станции"),
                      saving ? QStringLiteral("Пока вы правили эту запись, другая рабочая станция сохранила в ней "
                                              "другие значения. Какие оставить?")
                             : QStringLiteral("Пока запись была у вас на экране, другая рабочая станция "
                                              "сохранила в ней другие значения. Удалить её всё равно?"),
                      RowText::compare(table, conflict),
                      saving ? QList<std::pair<DialogButton, QString>>{{DialogButton::Yes,
                                                                        QStringLiteral("Сохранить мои")},
                                                                       {DialogButton::No,
                                                                        QStringLiteral("Взять сохранённые")},
                                                                       {DialogButton::Cancel, cancel}}
                             : QList<std::pair<DialogButton, QString>>{{DialogButton::Yes, QStringLiteral("Удалить")},
                                                                       {DialogButton::No, QStringLiteral("Оставить")},
                                                                       {DialogButton::Cancel, cancel}},
                      DialogButton::Cancel);
    // Gone: written again only where it still belongs somewhere. A patient
    // written again would be a new one, without the days that were theirs.
    const QString title = QStringLiteral("Запись удалена на другой рабочей станции");
    if (table.master() && conflict.ownerExists)
        return choose(title,
                      QStringLiteral("Пока вы правили эту запись, другая рабочая станция удалила её. Сохранить "
                                     "ваши значения как новую запись?"),
                      RowText::lines(table),
                      {{DialogButton::Yes, QStringLiteral("Сохранить мои")},
                       {DialogButton::No, QStringLiteral("Не сохранять")},
                       {DialogButton::Cancel, cancel}},
                      DialogButton::Cancel);
    return choose(title,
                  table.master() ? QStringLiteral("Пока вы правили эту запись, другая рабочая станция удалила её "
                                                  "вместе с записью, к которой она относится. Сохранить её "
                                                  "некуда; ваши значения ниже, запись убрана с экрана.")
                                 : QStringLiteral("Пока вы правили эту запись, другая рабочая станция удалила "
                                                  "этого больного. Ваши значения ниже; запись убрана с экрана."),
                  RowText::lines(table), {{DialogButton::Ok, QStringLiteral("Закрыть")}}, DialogButton::Ok);
}

void Journal::ADOTable1BeforePost()
{
    askSave();
}

void Journal::ADOTable1AfterPost()
{
    // Each saved or deleted patient reruns the patient count.
    ADOQuery1->close();
    ADOQuery1->open();
}

void Journal::ADOTable1BeforeDelete()
{
    askDelete(*ADOTable1);
}

void Journal::ADOTable1AfterDelete()
{
    ADOQuery1->close();
    ADOQuery1->open();
}

void Journal::ADOTable2BeforePost()
{
    askSave();
}

void Journal::ADOTable2BeforeDelete()
{
    askDelete(*ADOTable2);
}

void Journal::ADOTable3BeforePost()
{
    askSave();
}

void Journal::ADOTable3AfterPost()
{
    // Each saved or deleted hour reruns the day's sum, so the total matches the rows.
    ADOQuery2->close();
    ADOQuery2->open();
}

void Journal::ADOTable3BeforeDelete()
{
    askDelete(*ADOTable3);
}

void Journal::ADOTable3AfterDelete()
{
    ADOQuery2->close();
    ADOQuery2->open();
}

} // namespace renkalo
