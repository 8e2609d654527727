#pragma once

namespace renkalo {

// Clears the upper halves of the x86 vector registers when something else in the
// process has left them in use. Until they are cleared, every SSE instruction of
// this thread (SQLite's and ours: copies, floating point) waits on them: after the
// GUI's start-up, reading the whole journal took 1.7 times as long. Does nothing
// on other processors and on those without AVX. A new thread starts with its
// creator's registers: call this on the thread that does the work.
void clearUpperVectorState();

} // namespace renkalo
