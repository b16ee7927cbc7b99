#include "server/replay_sandbox.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "server/sandbox_isolation.h"

namespace zabolin::server {
namespace {

constexpr int kExecFailed = 127;  // the child's status when execve itself failed
constexpr size_t kReadChunk = 4096;
constexpr int kWatchMs = 100;  // the longest wait before the deadline and `cancel` are looked at

void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

bool limit(int resource, rlim_t soft, rlim_t hard) {
    const rlimit r{soft, hard};
    return ::setrlimit(resource, &r) == 0;
}

// In the child, between fork and execve: system calls only, nothing that could take a lock
// another thread of the server held at the fork.
[[noreturn]] void becomeChild(const char* program, char* const* argv, char* const* envp,
                              const char* workDir, const SandboxLimits& l,
                              const ChildIsolation& isolation, pid_t parent, int outWrite,
                              int errWrite) {
    ::setsid();  // a group of its own, killed as one
    auto dieWithParent = [parent] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(kExecFailed);  // the server is already gone
    };
    dieWithParent();
    ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
    const rlim_t cpu = static_cast<rlim_t>(l.cpuSeconds);
    if (!limit(RLIMIT_CPU, cpu, cpu + 1) ||
        (l.memoryBytes > 0 && !limit(RLIMIT_AS, l.memoryBytes, l.memoryBytes)) ||
        !limit(RLIMIT_FSIZE, l.fileBytes, l.fileBytes) || !limit(RLIMIT_CORE, 0, 0))
        ::_exit(kExecFailed);
    isolation.enterNamespaces();
    dieWithParent();  // new credentials may have cleared it
    if (::chdir(workDir) != 0) ::_exit(kExecFailed);
    const int nothing = ::open("/dev/null", O_RDONLY);
    if (nothing < 0 || ::dup2(nothing, STDIN_FILENO) < 0 || ::dup2(outWrite, STDOUT_FILENO) < 0 ||
        ::dup2(errWrite, STDERR_FILENO) < 0)
        ::_exit(kExecFailed);
    ::close_range(3, ~0U, 0);  // nothing of the server's: sockets, the database, the pipes
    const rlim_t files = static_cast<rlim_t>(l.openFiles);
    if (!limit(RLIMIT_NOFILE, files, files) || !isolation.restrictFiles()) ::_exit(kExecFailed);
    // The server ignores SIGPIPE and blocks its stop signals; the child starts with neither.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::signal(SIGPIPE, SIG_DFL);
    if (!isolation.filterSystemCalls()) ::_exit(kExecFailed);
    ::execve(program, argv, envp);
    ::_exit(kExecFailed);
}

std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> out;
    for (std::string& t : texts) out.push_back(t.data());
    out.push_back(nullptr);
    return out;
}

using Clock = std::chrono::steady_clock;

}  // namespace

const char* endName(SandboxRun::End end) {
    switch (end) {
        case SandboxRun::End::Exited:
            return "exited";
        case SandboxRun::End::Killed:
            return "killed";
        case SandboxRun::End::TimedOut:
            return "out of time";
        case SandboxRun::End::TooMuchOutput:
            return "too much output";
        case SandboxRun::End::NotStarted:
            return "not started";
    }
    return "?";
}

SandboxRun runSandboxed(const std::string& program, const std::vector<std::string>& args,
                        const std::vector<std::string>& env, const std::string& workDir,
                        const SandboxLimits& limits, const std::atomic<bool>* cancel) {
    SandboxRun run;
    // Everything the child needs is made before the fork.
    std::vector<std::string> argText = {program};
    argText.insert(argText.end(), args.begin(), args.end());
    std::vector<std::string> envText = env;
    const std::vector<char*> argv = pointers(argText), envp = pointers(envText);

    int out[2] = {-1, -1}, err[2] = {-1, -1};
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
        run.error = std::string("no pipe: ") + std::strerror(errno);
        closeFd(out[0]), closeFd(out[1]), closeFd(err[0]), closeFd(err[1]);
        return run;
    }
    const ChildIsolation isolation(program, workDir, limits.readable);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0)
        becomeChild(program.c_str(), argv.data(), envp.data(), workDir.c_str(), limits, isolation,
                    parent, out[1], err[1]);
    closeFd(out[1]);
    closeFd(err[1]);
    if (pid < 0) {
        run.error = std::string("cannot fork: ") + std::strerror(errno);
        closeFd(out[0]), closeFd(err[0]);
        return run;
    }
    // Readable once the child has ended; -1 on a kernel without it (then polled every second).
    int child = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));

    const Clock::time_point deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(
                           std::chrono::duration<double>(limits.wallSeconds));
    bool exited = false;
    struct Stream {
        int fd;
        std::string& into;
        size_t cap;
        bool overflowKills;
    } streams[2] = {{out[0], run.out, limits.outputBytes, true},
                    {err[0], run.error, limits.errorBytes, false}};
    // Reads what a pipe holds now; false when nothing was there or it closed.
    auto drain = [&](Stream& s) {
        char chunk[kReadChunk];
        const ssize_t n = ::read(s.fd, chunk, sizeof chunk);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) return false;
        if (n <= 0) {
            closeFd(s.fd);
            return false;
        }
        const size_t room = s.cap - std::min(s.cap, s.into.size());
        s.into.append(chunk, std::min(room, static_cast<size_t>(n)));
        if (s.overflowKills && static_cast<size_t>(n) > room)
            run.end = SandboxRun::End::TooMuchOutput;
        return true;
    };
    run.end = SandboxRun::End::Exited;
    while (!exited && run.end == SandboxRun::End::Exited) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            run.end = SandboxRun::End::TimedOut;
            break;
        }
        if (cancel && *cancel) {
            run.end = SandboxRun::End::Killed;
            run.status = SIGKILL;
            break;
        }
        pollfd fds[3] = {
            {streams[0].fd, POLLIN, 0}, {streams[1].fd, POLLIN, 0}, {child, POLLIN, 0}};
        if (::poll(fds, 3, static_cast<int>(std::min<long long>(left, kWatchMs))) < 0 &&
            errno != EINTR)
            break;
        for (int i = 0; i < 2; ++i)
            if (fds[i].revents) drain(streams[i]);
        if (child < 0 || fds[2].revents) {
            int status = 0;
            exited = ::waitpid(pid, &status, child < 0 ? WNOHANG : 0) == pid;
            if (exited) {
                run.status = WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status);
                if (WIFSIGNALED(status)) run.end = SandboxRun::End::Killed;
            }
        }
    }
    // What the child left in its pipes when it ended (bounded: a helper it started may still be
    // writing), then the group gone, helpers and all.
    constexpr int kLastReads = 64;
    for (Stream& s : streams) {
        if (s.fd >= 0) ::fcntl(s.fd, F_SETFL, O_NONBLOCK);
        for (int i = 0; i < kLastReads && s.fd >= 0 && run.end == SandboxRun::End::Exited; ++i)
            if (!drain(s)) break;
        closeFd(s.fd);
    }
    ::kill(-pid, SIGKILL);
    if (!exited) {
        ::kill(pid, SIGKILL);  // it may not have made its group yet
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (run.end == SandboxRun::End::Exited) {  // the poll failed: killed all the same
            run.end = SandboxRun::End::Killed;
            run.status = SIGKILL;
        }
    }
    closeFd(child);
    if (run.end == SandboxRun::End::Exited && run.status == kExecFailed && run.error.empty())
        run.error = "the program could not be started";
    return run;
}

}  // namespace zabolin::server
