/*
 * Carries the operator's commands over a Unix socket, for the server and its client. open() claims
 * the path and starts a single thread; serve() accepts one connection at a time there, and
 * answer() checks the peer, reads a line and sends back what answerAdmin() gets from the store.
 * The store is therefore called from that thread and must allow it. The destructor wakes the
 * thread through a pipe and joins it before the descriptors are closed. The client uses
 * connectAdmin() to reach the server, and open() uses it to find out whether another server holds
 * the path.
 */
#include "server/admin_socket.h"
#include "server/server_log.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "server/query.h"

namespace zabolin::server {
namespace {

constexpr size_t kMaxRequestBytes = 4096;  // a command and an absolute path
constexpr int kRequestSeconds = 10;        // a client that sends nothing is dropped after this

// Reads errno at the time of the call, so a caller that does other work after the failure has to
// save errno and put it back, as open() does around bind.
std::string systemError(const std::string& what) { return what + ": " + std::strerror(errno); }

// A socket address for `path`. One longer than sun_path allows (a deep build tree) is reached
// through the descriptor of its folder, /proc/self/fd/N/NAME, which the kernel resolves alike.
class SocketAddress {
  public:
    // On any early return `usable_` stays false, and callers must ask usable() before they use the
    // address.
    explicit SocketAddress(const std::string& path) {
        addr_.sun_family = AF_UNIX;
        std::string name = path;
        // The terminating zero needs a byte too, hence >=: on Linux sun_path has 108 bytes, so a
        // name of 107 characters still fits and one of 108 takes the detour.
        if (path.size() >= sizeof(addr_.sun_path)) {
            const std::filesystem::path p(path);
            // O_PATH gives a handle on the folder without needing permission to read it. The
            // handle must stay open while the address is in use, because the /proc name leads
            // through it.
            folder_ = ::open(p.has_parent_path() ? p.parent_path().c_str() : ".",
                             O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (folder_ < 0) return;
            name = "/proc/self/fd/" + std::to_string(folder_) + "/" + p.filename().string();
        }
        // The detour shortens only the folder part; a file name that is itself too long still
        // fails.
        if (name.size() >= sizeof(addr_.sun_path)) return;
        std::memcpy(addr_.sun_path, name.c_str(), name.size() + 1);
        usable_ = true;
    }
    ~SocketAddress() {
        if (folder_ >= 0) ::close(folder_);
    }
    // A copy would close the same folder descriptor a second time.
    SocketAddress(const SocketAddress&) = delete;
    SocketAddress& operator=(const SocketAddress&) = delete;
    bool usable() const { return usable_; }
    const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&addr_); }
    socklen_t size() const { return sizeof addr_; }

  private:
    sockaddr_un addr_{};
    int folder_ = -1;
    bool usable_ = false;
};

// The limit applies to each single send or recv, so a peer that keeps sending a byte in time is
// not cut off by it.
void setTimeout(int fd, int option, int seconds) {
    timeval tv{};
    tv.tv_sec = seconds;
    ::setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv);
}

// send may take only part of the text, so the loop goes on from where it stopped. An error or
// timeout gives up, with part of the text perhaps already sent.
bool sendAll(int fd, const std::string& text) {
    size_t sent = 0;
    while (sent < text.size()) {
        const ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += size_t(n);
    }
    return true;
}

// Up to the first newline (left out) or the end; nothing when it grows too long or times out.
std::optional<std::string> readLine(int fd) {
    std::string line;
    char c;
    // A line of exactly 4096 bytes is accepted; one more byte before the newline ends the loop and
    // the request is refused.
    while (line.size() <= kMaxRequestBytes) {
        const ssize_t n = ::recv(fd, &c, 1, 0);
        // A peer that closes without sending a byte yields an empty line, not a failure. answer()
        // relies on that to recognise a mere probe.
        if (n == 0) return line;
        if (n < 0) return std::nullopt;
        if (c == '\n') return line;
        line += c;
    }
    return std::nullopt;
}

std::string statsReply(ScoreStore& store) {
    const auto s = store.stats();
    if (!s) return "error cannot read the store\n";
    std::string out = "ok\nstore " + s->kind + "\nwhere " + s->where +
                      "\nranked_players " + std::to_string(s->rankedPlayers) + "\nplayers " +
                      std::to_string(s->players) + "\n";
    // The size line appears only when the store reports one, so a reader of the reply must not
    // count on it.
    if (s->fileBytes) out += "file_bytes " + std::to_string(*s->fileBytes) + "\n";
    return out;
}

}  // namespace

int connectAdmin(const std::string& path) {
    const SocketAddress addr(path);
    if (!addr.usable()) {
        // The caller learns of a failure through errno alone. This value also stands for a long
        // path whose folder could not be opened.
        errno = ENAMETOOLONG;
        return -1;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (::connect(fd, addr.get(), addr.size()) != 0) {
        // close may overwrite errno, and ask() needs the one from connect to tell a stopped server
        // from other trouble.
        const int e = errno;
        ::close(fd);
        errno = e;
        return -1;
    }
    return fd;
}

// Server and client each work the path out for themselves, so both need the same arguments and,
// for a Redis, the same environment. Any change here has to reach both.
std::string adminSocketPath(const std::string& db, const std::optional<RedisAddress>& store,
                            const std::string& chosen) {
    if (!chosen.empty()) return chosen;
    if (!store) return db + ".admin";
    // Behind Sentinel the primary moves: the socket is named after the watched master instead.
    std::string name = store->viaSentinel()
                           ? "redis-sentinel-" + store->master + "-" + std::to_string(store->db) + ".admin"
                           : "redis-" + store->host + "-" + std::to_string(store->port) + "-" +
                                 std::to_string(store->db) + ".admin";
    // A slash would turn part of the name into a folder, and colons occur in IPv6 hosts: host ::1,
    // port 6379, database 0 gives "redis-__1-6379-0.admin".
    for (char& c : name)
        if (c == '/' || c == ':') c = '_';
    // A variable that is set but empty counts as unset here and below.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        return std::string(runtime) + "/zabolin-server/" + name;
    if (const char* state = std::getenv("STATE_DIRECTORY"); state && *state)
        return std::string(state) + "/" + name;
    return name;
}

// Replies start with "ok\n" or "error " and end in a newline; adminCommand() tells success from
// failure by that start.
std::string answerAdmin(ScoreStore& store, const std::string& line) {
    const size_t space = line.find(' ');
    const std::string verb = line.substr(0, space);
    const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
    std::string why;
    if (verb == "stats" && rest.empty()) return statsReply(store);
    if (verb == "remove") {
        // The upper bound is part of the parsing, while 0 needs the separate test. "remove"
        // without an id arrives as an empty `rest`.
        const auto id = plainNumber(rest, kMaxPlayerId);
        if (!id || *id < 1) return "error remove needs a player's id (1 to 2147483647)\n";
        const auto removed = store.removePlayer(PlayerId(*id));
        // The result has two levels: no value means that the store failed, false that it holds no
        // such player.
        if (!removed) return "error the store failed to remove player " + rest + "\n";
        return *removed ? "ok\nremoved " + rest + "\n" : "error no player " + rest + "\n";
    }
    if (verb == "backup") {
        // Only the first space divides, so a file name may contain spaces: "new /srv/my copy.db"
        // gives "new" and "/srv/my copy.db".
        const size_t mode = rest.find(' ');
        const std::string how = rest.substr(0, mode);
        const std::string file = mode == std::string::npos ? "" : rest.substr(mode + 1);
        if ((how != "new" && how != "over") || file.empty() || file.front() != '/')
            return "error backup needs new or over and an absolute file name\n";
        if (!store.backupTo(file, how == "over", why)) return "error " + why + "\n";
        return "ok\nbackup " + file + "\n";
    }
    if (verb == "restore") {
        if (rest.empty() || rest.front() != '/') return "error restore needs an absolute file name\n";
        if (!store.restoreFrom(rest, why)) return "error " + why + "\n";
        // The restore is already done here. If the count cannot be read, the reply is still "ok",
        // just without that line.
        const auto s = store.stats();
        return "ok\nrestored " + rest + "\n" +
               (s ? "ranked_players " + std::to_string(s->rankedPlayers) + "\n" : "");
    }
    return "error unknown command (stats, remove ID, backup new|over FILE, restore FILE)\n";
}

// Checks the path, clears away a dead socket, binds, listens and starts the thread, in that order.
// After a failure the destructor releases whatever was opened so far.
bool AdminSocket::open(const std::string& path, std::string& why, bool& taken) {
    taken = false;
    const SocketAddress addr(path);
    if (!addr.usable()) {
        why = "the admin socket's name in " + path + " is too long (--admin-socket chooses another)";
        return false;
    }
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    // Makes just the last folder of the path, for the owner only; a folder that is already there
    // keeps its mode.
    if (!parent.empty() && !std::filesystem::is_directory(parent) &&
        ::mkdir(parent.c_str(), 0700) != 0) {
        why = systemError("cannot make " + parent.string());
        return false;
    }
    struct stat info {};
    // lstat does not follow a symbolic link, so a link counts as "not a socket" and is left alone.
    if (::lstat(path.c_str(), &info) == 0) {
        if (!S_ISSOCK(info.st_mode)) {
            why = path + " is there and is not a socket: remove it or choose --admin-socket";
            return false;
        }
        // A socket file outlives its server, so only connecting shows whether one is alive. The
        // other server sees an empty line and drops the probe without logging it.
        if (const int fd = connectAdmin(path); fd >= 0) {
            ::close(fd);
            taken = true;
            why = "another running server answers on " + path;
            return false;
        }
        ::unlink(path.c_str());  // left by a server that was killed
    }
    listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) {
        why = systemError("cannot make the admin socket");
        return false;
    }
    // Made 0600 at once: not even for a moment can another user connect.
    const mode_t before = ::umask(0177);
    const int bound = ::bind(listenFd_, addr.get(), addr.size());
    const int bindErrno = errno;
    ::umask(before);
    if (bound != 0) {
        errno = bindErrno;
        why = systemError("cannot bind the admin socket " + path);
        return false;
    }
    // Set only after bind has succeeded: the destructor removes the file at `path_`, which must
    // not be one that another process made.
    path_ = path;
    // Nobody can connect before listen, and by then the mode is set.
    if (::chmod(path.c_str(), 0600) != 0 || ::listen(listenFd_, 8) != 0 ||
        ::pipe2(wake_, O_CLOEXEC) != 0) {
        why = systemError("cannot serve on the admin socket " + path);
        return false;
    }
    // Started last, because serve() reads the descriptors without a lock and they must not change
    // while it runs.
    thread_ = std::thread([this] { serve(); });
    return true;
}

AdminSocket::~AdminSocket() {
    // Not joinable when open() failed or was never called. Otherwise the join waits for a request
    // in progress, such as a long backup.
    if (thread_.joinable()) {
        const char stop = 0;
        [[maybe_unused]] const ssize_t n = ::write(wake_[1], &stop, 1);
        thread_.join();
    }
    if (!path_.empty()) ::unlink(path_.c_str());
    for (const int fd : {listenFd_, wake_[0], wake_[1]})
        if (fd >= 0) ::close(fd);
}

void AdminSocket::serve() {
    for (;;) {
        // There is no time limit, so the byte in the pipe is what ends an idle wait.
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Looked at before the listening socket, so that a stop wins over clients still waiting.
        if (fds[1].revents) return;
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        answer(fd);
        ::close(fd);
    }
}

void AdminSocket::answer(int fd) {
    // Set before the check of the peer, because the refusal is sent under this limit too.
    setTimeout(fd, SO_SNDTIMEO, kRequestSeconds);
    ucred peer{};
    socklen_t size = sizeof peer;
    // The file's mode keeps other users out already; the peer's uid is checked as well, in case
    // the mode or the folder was changed under us.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 ||
        (peer.uid != ::geteuid() && peer.uid != 0)) {
        logLine(LogLevel::Warn,
                "admin: refused a connection of uid " + std::to_string(unsigned(peer.uid)));
        sendAll(fd, "error refused: only the server's own user or root may use this socket\n");
        return;
    }
    setTimeout(fd, SO_RCVTIMEO, kRequestSeconds);
    const auto line = readLine(fd);
    if (line && line->empty()) return;  // a server at start looking whether we are here
    if (!line) {
        sendAll(fd, "error no request line\n");
        return;
    }
    // Runs for as long as the store needs; meanwhile further clients wait in the listen queue.
    const std::string reply = answerAdmin(store_, *line);
    const size_t space = line->find(' ');
    // Logs the first word and the outcome but not the arguments, and does so before sending, so
    // that the entry exists even if the client has gone.
    logLine(LogLevel::Info, "admin: " + line->substr(0, space) + ": " +
                                (reply.rfind("ok", 0) == 0 ? "ok" : "error"));
    sendAll(fd, reply);
}

}  // namespace zabolin::server
