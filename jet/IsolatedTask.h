#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace renkalo {

// Runs a piece of work in a child process under a time limit, so that a crash or
// an endless loop in a library that reads untrusted files ends the child, and the
// caller gets a clear error instead. The work hands back bytes, which count only
// when the child delivered all of them and ended normally. The child ends with
// its parent: it is sent SIGTERM when the thread that started it ends, also when
// the parent is killed.
class IsolatedTask {
public:
    enum class Status { Finished, Crashed, TimedOut, NotStarted };
    struct Outcome {
        Status status = Status::NotStarted;
        QByteArray result;
        // How the child ended when it did not finish: "signal 11 (Segmentation
        // fault)", "exit status 1", or why it could not start.
        QString problem;
    };

    // `work` runs in the child only; it must not return to the caller's code
    // (it is ended with _exit) and should not touch the parent's open streams.
    static Outcome run(const std::function<QByteArray()> &work, int timeLimitMs);
};

} // namespace renkalo
