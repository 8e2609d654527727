#pragma once

#include <QString>

namespace renkalo {

// A journal file left in the older Jet 4 (Access) format is brought over at
// start-up, before the journal opens: one question, and on Yes `renkalo-db import`
// writes the new journal, which takes the file's name while the old file is kept
// beside it. The program itself does not link the Jet reader: the tool runs it in
// a process of its own, where a damaged file cannot bring the program down.
class JetConversion {
public:
    // Whether the file begins as a Jet database does ("Standard Jet DB").
    static bool isJetFile(const QString &path);
    // The name the old file is kept under: Renkalo.jet.mdb beside Renkalo.mdb, or
    // Renkalo.jet-2.mdb and so on when that is taken.
    static QString keptName(const QString &journalPath);
    // When the journal file is a Jet one, asks whether to convert it and does so on
    // Yes. No, or a failed conversion (shown, and the old file left as it was and
    // where it was), leaves the file to the journal's usual opening.
    static void offer(const QString &journalPath);

    // The renkalo-db that converts: by default the one installed or built with the
    // program. Tests set their own.
    static QString tool();
    static void setTool(const QString &path);
};

} // namespace renkalo
