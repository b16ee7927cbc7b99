// Runs one program on input that may be hostile, in a child process of its own under hard limits:
// CPU time, address space, file size, open files, a wall-clock deadline after which its whole
// process group is killed, a working directory of the caller's choosing, only the environment
// given, no shell (execve with a fixed argument list), stdin from /dev/null and its stdout read
// with a size cap, walled up as far as the kernel allows (sandbox_isolation.h). ReplayVerifier runs
// the game's own build this way; the limits are what keep a replay that sends the game into a loop,
// a leak or a flood of output from costing the server.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

#include "server/sandbox_isolation.h"

namespace zabolin::server {

// AddressSanitizer maps terabytes of shadow memory up front: a build with it cannot run under an
// address-space limit, so there the memory limit is off.
inline constexpr bool kAddressSpaceLimitUsable = !kSanitizerBuild;

struct SandboxLimits {
    int cpuSeconds = 20;  // RLIMIT_CPU: SIGXCPU, then SIGKILL a second later
    // RLIMIT_AS: allocations beyond it fail; 0: none.
    size_t memoryBytes = kAddressSpaceLimitUsable ? size_t(1) << 30 : 0;
    size_t fileBytes = size_t(8) << 20;  // RLIMIT_FSIZE: a write beyond it fails (SIGXFSZ)
    int openFiles = 64;                  // RLIMIT_NOFILE
    double wallSeconds = 60;             // then the whole process group is killed
    size_t outputBytes = 4096;           // stdout beyond this: killed, refused
    size_t errorBytes = 1024;            // stderr kept for the log; the rest is dropped
    // Folders it may read besides its program and the system's libraries (where the kernel
    // has Landlock: see sandbox_isolation.h); it writes only in its working directory.
    std::vector<std::string> readable;
};

struct SandboxRun {
    enum class End {
        Exited,         // `status` is the exit status
        Killed,         // by a signal (`status`): the CPU limit's, or one of its own
        TimedOut,       // killed at the wall-clock deadline
        TooMuchOutput,  // killed once stdout passed its cap
        NotStarted,     // `error` says why
    };
    End end = End::NotStarted;
    int status = 0;
    std::string out;    // stdout, at most the cap
    std::string error;  // the start of stderr, or why it did not start
};

// `args` follow the program's path as argv[1...]; `env` is the whole environment
// ("NAME=value"). Returns once the child has ended and been reaped; when `cancel` turns true
// meanwhile, the child is killed (End::Killed) within a tenth of a second.
SandboxRun runSandboxed(const std::string& program, const std::vector<std::string>& args,
                        const std::vector<std::string>& env, const std::string& workDir,
                        const SandboxLimits& limits, const std::atomic<bool>* cancel = nullptr);

const char* endName(SandboxRun::End end);

}  // namespace zabolin::server
