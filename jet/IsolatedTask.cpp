#include "IsolatedTask.h"

#include <QElapsedTimer>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace renkalo {

namespace {

bool writeAll(int fd, const char *data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

QString endedHow(int status)
{
    if (WIFSIGNALED(status))
        return QStringLiteral("signal %1 (%2)")
            .arg(WTERMSIG(status))
            .arg(QString::fromLocal8Bit(strsignal(WTERMSIG(status))));
    if (WIFEXITED(status))
        return QStringLiteral("exit status %1").arg(WEXITSTATUS(status));
    return QStringLiteral("status %1").arg(status);
}

} // namespace

IsolatedTask::Outcome IsolatedTask::run(const std::function<QByteArray()> &work, int timeLimitMs)
{
    Outcome outcome;
    int channel[2];
    if (::pipe2(channel, O_CLOEXEC) != 0) {
        outcome.problem = QString::fromLocal8Bit(strerror(errno));
        return outcome;
    }
    // What the parent has buffered must not be written twice.
    std::fflush(nullptr);
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child < 0) {
        outcome.problem = QString::fromLocal8Bit(strerror(errno));
        ::close(channel[0]);
        ::close(channel[1]);
        return outcome;
    }
    if (child == 0) {
        // The child ends with its parent: killed, even with SIGKILL, the parent
        // leaves no orphan that reads on and writes a whole copy of the data.
        // SIGTERM, so that a handler the child inherited can tidy up. The parent
        // may have gone before the request took hold.
        if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || ::getppid() != parent)
            ::_exit(4);
        ::close(channel[0]);
        int code = 0;
        try {
            // The length first, so that a child that dies while writing is told
            // apart from one that has finished.
            const QByteArray result = work();
            const quint64 size = static_cast<quint64>(result.size());
            if (!writeAll(channel[1], reinterpret_cast<const char *>(&size), sizeof size) ||
                !writeAll(channel[1], result.constData(), static_cast<std::size_t>(result.size())))
                code = 2;
        } catch (...) {
            code = 3;
        }
        std::fflush(nullptr);
        ::_exit(code);
    }
    ::close(channel[1]);

    QElapsedTimer clock;
    clock.start();
    QByteArray received;
    bool timedOut = false;
    for (;;) {
        const qint64 left = timeLimitMs - clock.elapsed();
        if (left <= 0) {
            timedOut = true;
            break;
        }
        pollfd fd{channel[0], POLLIN, 0};
        const int ready = ::poll(&fd, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0)
            continue;
        char buffer[65536];
        const ssize_t n = ::read(channel[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        received.append(buffer, n);
    }
    ::close(channel[0]);
    if (timedOut)
        ::kill(child, SIGKILL);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (timedOut) {
        outcome.status = Status::TimedOut;
        outcome.problem = QStringLiteral("stopped after the time limit of %1 s").arg(timeLimitMs / 1000.0);
        return outcome;
    }
    quint64 size = 0;
    const bool complete = received.size() >= static_cast<qsizetype>(sizeof size) &&
                          (std::memcpy(&size, received.constData(), sizeof size),
                           static_cast<quint64>(received.size()) - sizeof size == size);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && complete) {
        outcome.status = Status::Finished;
        outcome.result = received.mid(sizeof size);
        return outcome;
    }
    outcome.status = Status::Crashed;
    outcome.problem = endedHow(status);
    return outcome;
}

} // namespace renkalo
