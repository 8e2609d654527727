#pragma once

#include "JournalWalker.h"

namespace renkalo {

// A walk read on a thread of its own while the caller's visitor takes its rows on
// the calling thread: reading the file and handling the rows (formatting, writing)
// then take two cores instead of one after the other. The rows are handed over in
// batches, a few at a time, so the memory stays bounded whatever the journal's
// size. The calling thread must not use the connection until run() returns; it
// stays the only one that calls the visitor.
class WalkPipe {
public:
    explicit WalkPipe(JournalWalker &walker) : m_walker(walker) {}

    // As JournalWalker::walk. An error of the walk or of the visitor is raised
    // here after both threads have stopped; the visitor's comes first.
    bool run(std::optional<qint32> patient, JournalWalker::Visitor &visitor);

private:
    JournalWalker &m_walker;
};

} // namespace renkalo
