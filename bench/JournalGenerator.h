#pragma once

#include <QString>

struct sqlite3;

namespace renkalo::bench {

// Runs a statement; a failure ends the benchmark with SQLite's message.
void execOrExit(sqlite3 *db, const char *sql);

// Writes a new journal at `path` with about `hourRows` hourly rows: ten days a
// patient, `hoursPerDay` hours a day spread evenly from midnight (whole days only,
// at least one). Returns the number of hourly rows written.
int generateJournal(const QString &path, int hourRows, int hoursPerDay = 24);

} // namespace renkalo::bench
