#include "server/sandbox_isolation.h"

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/landlock.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <seccomp.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <iterator>
#include <mutex>

namespace zabolin::server {
namespace {

// The kernel's Landlock interface as of ABI 6; older kernels take the same structure with the
// newer fields zero, and the header on the build machine may predate them.
struct RulesetAttr {
    uint64_t handledAccessFs;
    uint64_t handledAccessNet;
    uint64_t scoped;
};
struct __attribute__((packed)) PathBeneathAttr {
    uint64_t allowedAccess;
    int32_t parentFd;
};
constexpr uint64_t kFsExecute = 1ULL << 0, kFsWriteFile = 1ULL << 1, kFsReadFile = 1ULL << 2,
                   kFsReadDir = 1ULL << 3, kFsMakeChar = 1ULL << 6, kFsMakeBlock = 1ULL << 11,
                   kFsRefer = 1ULL << 13, kFsTruncate = 1ULL << 14, kFsIoctlDev = 1ULL << 15;
constexpr uint64_t kNetBindTcp = 1ULL << 0, kNetConnectTcp = 1ULL << 1;
constexpr uint64_t kScopeAbstractUnixSocket = 1ULL << 0, kScopeSignal = 1ULL << 1;
constexpr int kRulePathBeneath = 1;

// Every file-system right the kernel of `abi` knows: all of them are refused unless a rule allows.
uint64_t handledFs(int abi) {
    uint64_t all = (1ULL << 13) - 1;  // ABI 1: execute ... make a symbolic link
    if (abi >= 2) all |= kFsRefer;
    if (abi >= 3) all |= kFsTruncate;
    if (abi >= 5) all |= kFsIoctlDev;
    return all;
}
constexpr uint64_t kReadTree = kFsExecute | kFsReadFile | kFsReadDir;
constexpr uint64_t kFileRights =
    kFsExecute | kFsWriteFile | kFsReadFile | kFsTruncate | kFsIoctlDev;

long landlockCreate(const RulesetAttr* attr, size_t size, uint32_t flags) {
    return ::syscall(SYS_landlock_create_ruleset, attr, size, flags);
}

constexpr int kNamespaces =
    CLONE_NEWUSER | CLONE_NEWNET | CLONE_NEWIPC | CLONE_NEWUTS | CLONE_NEWNS;

// A child that tries the namespaces and reports with its status; the server's own stay as they
// are.
bool namespacesWork() {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(::unshare(kNamespaces) == 0 ? 0 : 1);
    if (pid < 0) return false;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The system calls a replayed game has no business making, refused with EPERM (clone3 with
// ENOSYS, so the C library falls back to clone, whose flags can be looked at).
const char* const kRefused[] = {"socket",
                                "connect",
                                "bind",
                                "listen",
                                "accept",
                                "accept4",
                                "ptrace",
                                "process_vm_readv",
                                "process_vm_writev",
                                "pidfd_getfd",
                                "process_madvise",
                                "kcmp",
                                "mount",
                                "umount2",
                                "pivot_root",
                                "chroot",
                                "move_mount",
                                "open_tree",
                                "fsopen",
                                "fsmount",
                                "fsconfig",
                                "fspick",
                                "mount_setattr",
                                "keyctl",
                                "add_key",
                                "request_key",
                                "bpf",
                                "perf_event_open",
                                "unshare",
                                "setns",
                                "kexec_load",
                                "kexec_file_load",
                                "init_module",
                                "finit_module",
                                "delete_module",
                                "reboot",
                                "swapon",
                                "swapoff",
                                "iopl",
                                "ioperm",
                                "userfaultfd",
                                "open_by_handle_at",
                                "name_to_handle_at",
                                "fanotify_init",
                                "quotactl",
                                "quotactl_fd",
                                "acct",
                                "settimeofday",
                                "clock_settime",
                                "adjtimex",
                                "clock_adjtime",
                                "syslog",
                                "vhangup",
                                "uselib",
                                "io_uring_setup",
                                "io_uring_enter",
                                "io_uring_register",
                                "lookup_dcookie",
                                "nfsservctl",
                                "sysfs",
                                "_sysctl"};

bool refuse(scmp_filter_ctx ctx, const char* name, uint32_t action = SCMP_ACT_ERRNO(EPERM)) {
    const int nr = ::seccomp_syscall_resolve_name(name);
    if (nr == __NR_SCMP_ERROR) return true;  // not a call of this architecture
    if (kSanitizerBuild && std::string(name) == "ptrace") return true;
    return ::seccomp_rule_add(ctx, action, nr, 0) == 0;
}

scmp_arg_cmp firstArgument(scmp_compare op, uint64_t a, uint64_t b = 0) {
    return scmp_arg_cmp{0, op, a, b};
}

// The filter as BPF, made once in the server: the child only hands it to the kernel.
std::vector<sock_filter> buildFilter() {
    scmp_filter_ctx ctx = ::seccomp_init(SCMP_ACT_ALLOW);
    if (!ctx) return {};
    bool ok = true;
    for (const char* name : kRefused) ok = ok && refuse(ctx, name);
    ok = ok && refuse(ctx, "clone3", SCMP_ACT_ERRNO(ENOSYS));
    // A pair of local sockets is how the game's HTTP client wakes itself; nothing else.
    ok = ok && ::seccomp_rule_add(ctx, SCMP_ACT_ERRNO(EPERM), SCMP_SYS(socketpair), 1,
                                  firstArgument(SCMP_CMP_NE, AF_UNIX)) == 0;
    // Only the question which personality it has (sanitizers ask at start).
    ok = ok && ::seccomp_rule_add(ctx, SCMP_ACT_ERRNO(EPERM), SCMP_SYS(personality), 1,
                                  firstArgument(SCMP_CMP_NE, 0xffffffffULL)) == 0;
    for (const int flag : {CLONE_NEWNS, CLONE_NEWCGROUP, CLONE_NEWUTS, CLONE_NEWIPC, CLONE_NEWUSER,
                           CLONE_NEWPID, CLONE_NEWNET, CLONE_NEWTIME})
        ok = ok && ::seccomp_rule_add(ctx, SCMP_ACT_ERRNO(EPERM), SCMP_SYS(clone), 1,
                                      firstArgument(SCMP_CMP_MASKED_EQ, static_cast<uint64_t>(flag),
                                                    static_cast<uint64_t>(flag))) == 0;
    std::vector<sock_filter> program;
    const int fd = ok ? ::memfd_create("zabolin-seccomp", MFD_CLOEXEC) : -1;
    if (fd >= 0 && ::seccomp_export_bpf(ctx, fd) == 0) {
        const off_t size = ::lseek(fd, 0, SEEK_END);
        if (size > 0 && size % static_cast<off_t>(sizeof(sock_filter)) == 0) {
            program.resize(static_cast<size_t>(size) / sizeof(sock_filter));
            if (::pread(fd, program.data(), static_cast<size_t>(size), 0) != size) program.clear();
        }
    }
    if (fd >= 0) ::close(fd);
    ::seccomp_release(ctx);
    return program;
}

std::once_flag probed;
Isolation found;
std::vector<sock_filter> filter;
uint32_t nativeArch = 0;

// The calls that name a process by its pid (signals, resource limits, scheduling): the child may
// name itself (or 0, itself too), never the server or anyone else of its user.
constexpr long kPidCalls[] = {
    SYS_tgkill,       SYS_rt_sigqueueinfo,   SYS_rt_tgsigqueueinfo,  SYS_pidfd_open,
    SYS_prlimit64,    SYS_sched_setaffinity, SYS_sched_setscheduler, SYS_sched_setparam,
    SYS_sched_setattr};
constexpr size_t kPidCallCount = std::size(kPidCalls);
// Where the lower half of the first argument (a pid is an int) lies in seccomp_data.
constexpr uint32_t kFirstArgument =
    offsetof(seccomp_data, args) + (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? 0 : 4);

sock_filter statement(uint16_t code, uint32_t k) {
    return {code, 0, 0, k};
}
sock_filter jumpIfEqual(uint32_t k, size_t from, size_t yes, size_t no) {
    return {BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint8_t>(yes - from - 1),
            static_cast<uint8_t>(no - from - 1), k};
}

}  // namespace

const Isolation& isolationInForce() {
    std::call_once(probed, [] {
        found.namespaces = namespacesWork();
        const long abi = landlockCreate(nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
        found.landlockAbi = abi > 0 ? static_cast<int>(abi) : 0;
        filter = buildFilter();
        nativeArch = ::seccomp_arch_native();
        found.seccomp = !filter.empty() && ::prctl(PR_GET_SECCOMP, 0, 0, 0, 0) >= 0;
    });
    return found;
}

std::string describeIsolation(const Isolation& in) {
    std::string text = in.namespaces ? "namespaces (user, network, IPC, UTS, mount)"
                                     : "no namespaces (the kernel refuses them)";
    text += in.landlockAbi > 0 ? ", Landlock ABI " + std::to_string(in.landlockAbi)
                               : ", no Landlock (the kernel lacks it)";
    text += in.seccomp ? ", seccomp filter" : ", no seccomp filter (the kernel lacks it)";
    return text;
}

ChildIsolation::ChildIsolation(const std::string& program, const std::string& workDir,
                               const std::vector<std::string>& readable)
    : in_(isolationInForce()) {
    if (in_.landlockAbi == 0) return;
    const uint64_t handled = handledFs(in_.landlockAbi);
    // The libraries, the loader's cache, the processor count the C library asks for, the
    // process's own /proc entry (looked up in the child: /proc/self is the child's there) and the
    // null device.
    for (const char* system : {"/usr", "/lib", "/lib64", "/lib32", "/libx32", "/bin", "/sbin",
                               "/etc/ld.so.cache", "/sys/devices/system/cpu", "/proc/self"})
        reach_.push_back({system, kReadTree});
    reach_.push_back({"/dev/null", kFsReadFile | kFsWriteFile});
    // The child opens these after it has changed directory.
    auto absolute = [](const std::string& path) {
        std::error_code ec;
        const auto a = std::filesystem::absolute(path, ec);
        return ec ? path : a.string();
    };
    reach_.push_back({absolute(program), kFsReadFile | kFsExecute});
    for (const std::string& dir : readable) reach_.push_back({absolute(dir), kReadTree});
    // Its own directory: anything but running what it wrote there or making devices.
    reach_.push_back({absolute(workDir), handled & ~(kFsExecute | kFsMakeChar | kFsMakeBlock)});
    for (Reach& r : reach_) {
        r.access &= handled;
        std::error_code ec;
        if (!std::filesystem::is_directory(r.path, ec)) r.access &= kFileRights;
    }
}

void ChildIsolation::enterNamespaces() const noexcept {
    if (in_.namespaces) ::unshare(kNamespaces);
}

bool ChildIsolation::restrictFiles() const noexcept {
    if (in_.landlockAbi == 0) return true;
    RulesetAttr attr{handledFs(in_.landlockAbi), 0, 0};
    if (in_.landlockAbi >= 4) attr.handledAccessNet = kNetBindTcp | kNetConnectTcp;
    if (in_.landlockAbi >= 6) attr.scoped = kScopeAbstractUnixSocket | kScopeSignal;
    const int ruleset = static_cast<int>(landlockCreate(&attr, sizeof attr, 0));
    if (ruleset < 0) return false;
    for (const Reach& r : reach_) {
        const int fd = ::open(r.path.c_str(), O_PATH | O_CLOEXEC);
        if (fd < 0) continue;  // not on this system
        const PathBeneathAttr rule{r.access, fd};
        const long added = ::syscall(SYS_landlock_add_rule, ruleset, kRulePathBeneath, &rule, 0);
        ::close(fd);
        if (added != 0) {
            ::close(ruleset);
            return false;
        }
    }
    const bool restricted = ::syscall(SYS_landlock_restrict_self, ruleset, 0) == 0;
    ::close(ruleset);
    return restricted;
}

bool ChildIsolation::filterSystemCalls() const noexcept {
    if (!in_.seccomp) return true;
    sock_fprog prog{static_cast<unsigned short>(filter.size()), filter.data()};
    if (::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &prog, 0, 0) != 0) return false;
    // The second filter names this child's pid, known only now: written out here, on the stack.
    const uint32_t self = static_cast<uint32_t>(::getpid());
    constexpr size_t kCalls = 3, kKill = kCalls + kPidCallCount, kOwnGroup = kKill + 1,
                     kOwnPid = kOwnGroup + 2, kRefuse = kOwnPid + 3, kAllow = kRefuse + 1;
    sock_filter code[kAllow + 1];
    code[0] = statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch));
    code[1] = jumpIfEqual(nativeArch, 1, 2, kAllow);  // another one: the first filter's to end
    code[2] = statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr));
    for (size_t i = 0; i < kPidCallCount; ++i)
        code[kCalls + i] =
            jumpIfEqual(static_cast<uint32_t>(kPidCalls[i]), kCalls + i, kOwnPid, kCalls + i + 1);
    code[kKill] = jumpIfEqual(SYS_kill, kKill, kOwnGroup, kAllow);
    code[kOwnGroup] = statement(BPF_LD | BPF_W | BPF_ABS, kFirstArgument);
    code[kOwnGroup + 1] = jumpIfEqual(0U - self, kOwnGroup + 1, kAllow, kOwnPid);  // its group
    code[kOwnPid] = statement(BPF_LD | BPF_W | BPF_ABS, kFirstArgument);
    code[kOwnPid + 1] = jumpIfEqual(self, kOwnPid + 1, kAllow, kOwnPid + 2);
    code[kOwnPid + 2] = jumpIfEqual(0, kOwnPid + 2, kAllow, kRefuse);
    code[kRefuse] = statement(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM);
    code[kAllow] = statement(BPF_RET | BPF_K, SECCOMP_RET_ALLOW);
    sock_fprog own{static_cast<unsigned short>(std::size(code)), code};
    return ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &own, 0, 0) == 0;
}

}  // namespace zabolin::server
