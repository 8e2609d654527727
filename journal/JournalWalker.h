#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

struct sqlite3;

namespace renkalo {

// Reads the journal file's patients, each patient's days and each day's hours in
// the order of their keys (the order the grids show them), one row at a time, so
// that a journal of any size is read in bounded memory. A value the journal cannot
// read comes as none.
class JournalWalker {
public:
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

    // Raises renkalo::Error when the file's tables are not the journal's.
    explicit JournalWalker(sqlite3 *db);

    // Every patient, or the one with the key `patient`; false when there is no such
    // patient.
    bool walk(std::optional<qint32> patient, Visitor &visitor);

private:
    sqlite3 *m_db;
};

} // namespace renkalo
