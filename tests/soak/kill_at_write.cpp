// Loaded into the game (LD_PRELOAD) by the kill soak: it watches every write, sync, truncation,
// rename and removal that touches the settings store's files ("settings.db" and its "-wal",
// "-shm" and "-journal") and, when told to, ends the process with SIGKILL right before or right
// after the N-th of them: a kill at the most dangerous moments, which a timer would rarely hit.
//   ZB_KILL_AT_WRITE=N   the store event to die at (none: only count)
//   ZB_KILL_AFTER=1      die once that call has returned, instead of before it is made
//   ZB_STORE_EVENTS=FILE write the number of store events seen to FILE at a normal exit
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::atomic<long> events{0};
long killAt = 0;
bool killAfter = false;

bool isStoreFile(const char* path) {
    if (!path) return false;
    const char* slash = std::strrchr(path, '/');
    return std::strncmp(slash ? slash + 1 : path, "settings.db", 11) == 0;
}

bool isStoreFd(int fd) {
    char link[64], target[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    if (n <= 0) return false;
    target[n] = '\0';
    return isStoreFile(target);
}

void die() {
    ::kill(::getpid(), SIGKILL);
    for (;;) ::pause();
}

// Counts one store event and dies before it when it is the chosen one; true when the caller must
// die once the call has been made.
bool before(bool touchesStore) {
    if (!touchesStore) return false;
    const long n = ++events;
    if (n != killAt) return false;
    if (!killAfter) die();
    return true;
}

template <class F>
F real(const char* name) {
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

struct Report {
    Report() {
        if (const char* at = std::getenv("ZB_KILL_AT_WRITE")) killAt = std::atol(at);
        if (const char* after = std::getenv("ZB_KILL_AFTER")) killAfter = std::atoi(after) != 0;
    }
    ~Report() {
        const char* file = std::getenv("ZB_STORE_EVENTS");
        if (!file) return;
        if (FILE* f = std::fopen(file, "w")) {
            std::fprintf(f, "%ld\n", events.load());
            std::fclose(f);
        }
    }
} report;

}  // namespace

#define ZB_AROUND(call, touches)          \
    const bool dieAfter = before(touches); \
    auto result = call;                    \
    if (dieAfter) die();                   \
    return result

extern "C" {

ssize_t write(int fd, const void* buf, size_t n) {
    static auto next = real<ssize_t (*)(int, const void*, size_t)>("write");
    ZB_AROUND(next(fd, buf, n), isStoreFd(fd));
}
ssize_t pwrite(int fd, const void* buf, size_t n, off_t at) {
    static auto next = real<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
    ZB_AROUND(next(fd, buf, n, at), isStoreFd(fd));
}
ssize_t pwrite64(int fd, const void* buf, size_t n, off64_t at) {
    static auto next = real<ssize_t (*)(int, const void*, size_t, off64_t)>("pwrite64");
    ZB_AROUND(next(fd, buf, n, at), isStoreFd(fd));
}
ssize_t writev(int fd, const struct iovec* iov, int count) {
    static auto next = real<ssize_t (*)(int, const struct iovec*, int)>("writev");
    ZB_AROUND(next(fd, iov, count), isStoreFd(fd));
}
int fsync(int fd) {
    static auto next = real<int (*)(int)>("fsync");
    ZB_AROUND(next(fd), isStoreFd(fd));
}
int fdatasync(int fd) {
    static auto next = real<int (*)(int)>("fdatasync");
    ZB_AROUND(next(fd), isStoreFd(fd));
}
int ftruncate(int fd, off_t size) {
    static auto next = real<int (*)(int, off_t)>("ftruncate");
    ZB_AROUND(next(fd, size), isStoreFd(fd));
}
int ftruncate64(int fd, off64_t size) {
    static auto next = real<int (*)(int, off64_t)>("ftruncate64");
    ZB_AROUND(next(fd, size), isStoreFd(fd));
}
int unlink(const char* path) {
    static auto next = real<int (*)(const char*)>("unlink");
    ZB_AROUND(next(path), isStoreFile(path));
}
int rename(const char* from, const char* to) {
    static auto next = real<int (*)(const char*, const char*)>("rename");
    ZB_AROUND(next(from, to), isStoreFile(from));
}

}  // extern "C"
