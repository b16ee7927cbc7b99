// Runs a piece of a test in a forked child process: for faults that end a process (a kill at a
// sync point), for a second program holding a file, and for running as an ordinary user.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

namespace zbtest {

struct ChildResult {
    int status = -1;     // exit status, or -1 when it did not exit normally
    std::string output;  // what the child wrote to its report pipe
};

// `body` returns the child's exit status; it may write lines for the parent to `report`.
inline ChildResult inChild(const std::function<int(FILE* report)>& body) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        FILE* report = ::fdopen(fds[1], "w");
        const int status = body(report);
        std::fflush(report);
        ::_exit(status);
    }
    ::close(fds[1]);
    ChildResult r;
    char buf[512];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0) r.output.append(buf, static_cast<size_t>(n));
    ::close(fds[0]);
    int ws = 0;
    ::waitpid(pid, &ws, 0);
    r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
    return r;
}

}  // namespace zbtest
