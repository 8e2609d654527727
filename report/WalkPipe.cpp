/*
 * Runs a JournalWalker walk on a reader thread and replays it to the caller's visitor on the
 * calling thread. The reader's Packer turns each visitor call into a compact Row in fixed-size
 * batches. Queue keeps at most four full batches waiting, and emptied batches return through a
 * spare list so their storage is reused. A visitor error cancels the queue: push then fails and
 * Packer throws Cancelled to unwind the walk. A walk error is stored and rethrown after the thread
 * joins.
 */
#include "WalkPipe.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace renkalo {

namespace {

// One visitor call. patientId matters only for Patient rows, and patients' names are kept in the
// batch, not in the Row.
struct Row {
    enum Kind : quint8 { Patient, Day, Hour, DayEnd } kind;
    std::optional<double> when;
    std::optional<qint32> volume;
    qint32 patientId = 0;
};

struct Batch {
    // Rows per batch. A batch is sent as soon as it holds this many.
    static constexpr std::size_t Rows = 4096;
    std::vector<Row> rows;
    std::vector<QString> names; // the patients' of the batch, in order
};

// Batches from the reading thread to the calling one. At most a few are on their
// way: the reader waits when the caller falls behind.
class Queue {
public:
    static constexpr std::size_t InFlight = 4;

    // The reader's: false when the caller has given up.
    bool push(std::unique_ptr<Batch> batch)
    {
        std::unique_lock lock(m_mutex);
        // The reader blocks while four full batches are waiting: a fifth push waits until the
        // caller pops one. Cancelling also wakes it.
        m_changed.wait(lock, [&] { return m_full.size() < InFlight || m_cancelled; });
        if (m_cancelled)
            return false;
        m_full.push_back(std::move(batch));
        // Both sides wait on this one condition variable, so every change notifies all waiters.
        m_changed.notify_all();
        return true;
    }
    // Reuses a returned batch when one exists. Otherwise a new one is made with room for a full
    // batch.
    std::unique_ptr<Batch> spare()
    {
        std::lock_guard lock(m_mutex);
        if (m_spare.empty()) {
            auto batch = std::make_unique<Batch>();
            batch->rows.reserve(Batch::Rows);
            return batch;
        }
        auto batch = std::move(m_spare.back());
        m_spare.pop_back();
        return batch;
    }
    void finish()
    {
        std::lock_guard lock(m_mutex);
        m_finished = true;
        m_changed.notify_all();
    }

    // The caller's: none when the reader has finished and all is taken.
    std::unique_ptr<Batch> pop()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return !m_full.empty() || m_finished; });
        // Batches still queued are handed out even after finish, so null means the reader is done
        // and everything has been taken.
        if (m_full.empty())
            return nullptr;
        auto batch = std::move(m_full.front());
        m_full.pop_front();
        m_changed.notify_all();
        return batch;
    }
    void giveBack(std::unique_ptr<Batch> batch)
    {
        // Clearing keeps the vectors' capacity for reuse.
        batch->rows.clear();
        batch->names.clear();
        std::lock_guard lock(m_mutex);
        m_spare.push_back(std::move(batch));
    }
    void cancel()
    {
        std::lock_guard lock(m_mutex);
        m_cancelled = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::unique_ptr<Batch>> m_full;
    std::vector<std::unique_ptr<Batch>> m_spare;
    bool m_finished = false;
    bool m_cancelled = false;
};

// Raised on the reading thread to end its walk when the caller has given up.
struct Cancelled {};

// Packs the walk's rows into batches.
class Packer : public JournalWalker::Visitor {
public:
    // The first batch is taken at construction, so m_batch is never empty while the walk runs.
    explicit Packer(Queue &queue) : m_queue(queue), m_batch(queue.spare()) {}

    void patient(const JournalWalker::Patient &patient) override
    {
        m_batch->names.push_back(patient.name);
        add({Row::Patient, std::nullopt, std::nullopt, patient.id});
    }
    void day(const JournalWalker::Day &day) override { add({Row::Day, day.date, day.volume}); }
    void hour(const JournalWalker::Hour &hour) override { add({Row::Hour, hour.time, hour.volume}); }
    void dayEnd() override { add({Row::DayEnd, std::nullopt, std::nullopt}); }

    void send()
    {
        // This unwinds the walk through walk() up to the reader's catch.
        if (!m_queue.push(std::move(m_batch)))
            throw Cancelled{};
        m_batch = m_queue.spare();
    }

private:
    void add(const Row &row)
    {
        m_batch->rows.push_back(row);
        // Full batches go out here. The last, partly filled batch is sent by run after the walk.
        if (m_batch->rows.size() == Batch::Rows)
            send();
    }

    Queue &m_queue;
    std::unique_ptr<Batch> m_batch;
};

void replay(const Batch &batch, JournalWalker::Visitor &visitor)
{
    // Patient rows take names in the order Packer pushed them.
    std::size_t name = 0;
    for (const Row &row : batch.rows) {
        switch (row.kind) {
        case Row::Patient:
            visitor.patient({row.patientId, batch.names[name++]});
            break;
        case Row::Day:
            visitor.day({row.when, row.volume});
            break;
        case Row::Hour:
            visitor.hour({row.when, row.volume});
            break;
        case Row::DayEnd:
            visitor.dayEnd();
            break;
        }
    }
}

} // namespace

bool WalkPipe::run(std::optional<qint32> patient, JournalWalker::Visitor &visitor)
{
    Queue queue;
    bool found = false;
    std::exception_ptr readError;
    // found and readError are written by the reader and read only after join.
    std::thread reader([&] {
        try {
            Packer packer(queue);
            found = m_walker.walk(patient, packer);
            // The final batch is sent even when it is empty.
            packer.send();
        } catch (const Cancelled &) {
        } catch (...) {
            readError = std::current_exception();
        }
        // finish runs after success and after an error alike, so the caller's loop always ends.
        queue.finish();
    });
    try {
        while (std::unique_ptr<Batch> batch = queue.pop()) {
            replay(*batch, visitor);
            queue.giveBack(std::move(batch));
        }
    } catch (...) {
        // Cancelling before join wakes a reader blocked in push. Without it, join would wait
        // forever once four batches were queued.
        queue.cancel();
        reader.join();
        throw;
    }
    reader.join();
    // A walk error is raised only when the visitor raised none.
    if (readError)
        std::rethrow_exception(readError);
    return found;
}

} // namespace renkalo
