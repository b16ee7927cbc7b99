// What walls the sandbox's child up beyond its resource limits, each where the kernel has it: new
// user, network, IPC, UTS and mount namespaces (no network but a loopback that is down); Landlock,
// which lets it read only its program, the system's libraries and the folders it is given, write
// only its own directory, make no TCP connection and signal nothing outside itself; and a
// seccomp filter, the floor on every kernel, that refuses sockets, ptrace, mounts, keys, BPF,
// namespaces and the like, and lets no call that takes a pid name another process. Prepared before the fork (where allocating is safe), applied in the
// child with system calls only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zabolin::server {

// Built with AddressSanitizer (and so is the game beside it): its leak check stops the world with
// ptrace when the program ends, so there the child may trace itself.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitizerBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kSanitizerBuild = true;
#else
inline constexpr bool kSanitizerBuild = false;
#endif
#else
inline constexpr bool kSanitizerBuild = false;
#endif

struct Isolation {
    bool namespaces = false;
    int landlockAbi = 0;  // 0: no Landlock
    bool seccomp = false;
};
// What this kernel grants, found out once.
const Isolation& isolationInForce();
// One line for the log: which of the three are in force.
std::string describeIsolation(const Isolation& isolation);

class ChildIsolation {
  public:
    // `program` and the `readable` folders may be read, `workDir` read and written.
    ChildIsolation(const std::string& program, const std::string& workDir,
                   const std::vector<std::string>& readable);

    // In the child, in this order. Each returns false when a mechanism in force could not be
    // applied, and then the child must not go on; a kernel without namespaces is no failure.
    void enterNamespaces() const noexcept;
    bool restrictFiles() const noexcept;
    bool filterSystemCalls() const noexcept;

  private:
    struct Reach {
        std::string path;
        uint64_t access;
    };
    Isolation in_;
    std::vector<Reach> reach_;
};

}  // namespace zabolin::server
