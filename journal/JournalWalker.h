#pragma once

#include "JournalSource.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>
#include <vector>

struct sqlite3;

namespace renkalo {

class PgDatabase;

// Reads the journal's patients, each patient's days and each day's hours in the
// order of their keys (the order the grids show them), one row at a time, so that
// a journal of any size is read in bounded memory: a file through its indexes, a
// server's journal through one cursor over the three tables joined in that order,
// fetched a batch at a time. A value the journal cannot read comes as none, and is
// counted with where it stands (unreadable()).
class JournalWalker {
public:
    // The stored values the walk could not read by the program's rules (another
    // program wrote them): the first few with their table, key, column and stored
    // text, and how many in all.
    class Unreadable {
    public:
        static constexpr std::size_t Listed = 20;
        // A stored text quoted longer than this is cut, with "…".
        static constexpr qsizetype Quoted = 80;
        struct Value {
            const char *table;
            qint64 key;
            const char *column;
            QString stored;
        };
        void add(const char *table, qint64 key, const char *column, QString stored);
        qint64 count() const { return m_count; }
        bool isEmpty() const { return m_count == 0; }
        const std::vector<Value> &listed() const { return m_listed; }
        // One line per listed value, then how many more, for renkalo-db's warning
        // ("table VREMIA, ID 7, column ML: '12.7'") and for the program's box.
        QStringList lines() const;
        QStringList russianLines() const;
        // The program's words after saving `file` (empty when nothing was lost).
        QString russianWarning(const QString &file) const;

    private:
        std::vector<Value> m_listed;
        qint64 m_count = 0;
    };

    struct Patient {
        qint32 id = 0;
        QString name;
    };
    struct Day {
        std::optional<double> date;
        std::optional<qint32> volume;
    };
    struct Hour {
        std::optional<double> time;
        std::optional<qint32> volume;
    };

    class Visitor {
    public:
        virtual ~Visitor() = default;
        virtual void patient(const Patient &patient) = 0;
        virtual void day(const Day &day) = 0;
        virtual void hour(const Hour &hour) = 0;
        // After the last hour of a day.
        virtual void dayEnd() {}
    };

    // Raises renkalo::Error when the journal's tables are not the journal's.
    explicit JournalWalker(JournalSource source);

    // Every patient, or the one with the key `patient`; false when there is no such
    // patient.
    bool walk(std::optional<qint32> patient, Visitor &visitor);

    // Whether a walk also looks for days and hours whose link (IDN, IDT) cannot be
    // read: they belong to no patient and are never walked, so that without this a
    // day linked by 1.5 would vanish with its hours without a word. An hour linked
    // by a fraction is not looked for (it takes a read of the whole table). Off
    // unless set. A server's links are whole numbers by their column's type: there
    // is nothing to look for.
    void setCheckLinks(bool on) { m_checkLinks = on; }
    // What the last walk could not read.
    const Unreadable &unreadable() const { return m_unreadable; }

    // The rows a server's cursor brings at a time.
    void setServerBatchRows(int rows) { m_serverBatchRows = rows; }

private:
    bool walkServer(std::optional<qint32> patient, Visitor &visitor);
    void checkLinks();

    sqlite3 *m_db;
    PgDatabase *m_server;
    int m_serverBatchRows = 4096;
    bool m_checkLinks = false;
    Unreadable m_unreadable;
};

} // namespace renkalo
