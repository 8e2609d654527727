#pragma once

#include "JournalWalker.h"

#include <QLocale>
#include <QString>

#include <optional>

class QIODevice;

namespace renkalo {

// The journal as a spreadsheet: a header line, then one line per hourly entry
// (patient, date, time, volume) and one per day without hourly entries (patient,
// date), each day's daily volume on its first line, dates and times as the grids
// show them, volumes in plain digits. Streams the journal row by row (a file, or a
// server's through one cursor): the memory it takes does not grow with the
// journal. The rows are read on a thread of their own while this thread formats and
// writes them; the connection is not to be used elsewhere meanwhile.
class JournalCsvExport {
public:
    // Every patient, or only the one with the key `patient` (false when there is
    // none). Raises renkalo::Error when the file is not a journal or the device
    // refuses a write. The values that could not be read (empty cells, or rows
    // left out for a link that could not be read) go to `unreadable`, for the
    // caller to name once the file is written.
    static bool write(JournalSource db, std::optional<qint32> patient, QIODevice *device,
                      const QLocale &locale = QLocale::system(),
                      JournalWalker::Unreadable *unreadable = nullptr);
};

} // namespace renkalo
