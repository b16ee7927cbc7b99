// `zabolin-server admin`: finds the running server's admin socket from the same --db or --store
// it was started with, sends one request and prints the reply.
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "server/admin_socket.h"

namespace zabolin::server {
namespace {

constexpr int kReplySeconds = 600;  // a backup or restore of a big ranking takes a while

// Status 2 means the command line itself was turned down. Each caller returns it before ask()
// runs, so the server has received nothing.
int usageError(const std::string& why) {
    std::fprintf(stderr, "zabolin-server admin: %s (see zabolin-server admin --help)\n",
                 why.c_str());
    return 2;
}

// Status 1 covers a backup target that is already there, a server that cannot be reached and an
// error reply. It adds the newline itself, so `why` comes without one.
int failed(const std::string& why) {
    std::fprintf(stderr, "zabolin-server admin: %s\n", why.c_str());
    return 1;
}

// The reply to `request`, or nothing with `why` when the server cannot be reached.
std::optional<std::string> ask(const std::string& socketPath, const std::string& request,
                               std::string& why) {
    const int fd = connectAdmin(socketPath);
    if (fd < 0) {
        // errno is copied first, because the string building below may change it.
        const int e = errno;
        // ENOENT means there is no socket file, ECONNREFUSED that a file is left but nobody
        // listens on it. Both mean that no server is running there.
        why = e == ENOENT || e == ECONNREFUSED
                  ? "no server runs there: no one answers on " + socketPath
                  : "cannot reach the server at " + socketPath + ": " + std::strerror(e);
        return std::nullopt;
    }
    // The limit holds for each recv, not for the whole reply. When it runs out, recv returns -1
    // and the loop below ends just as it does at the end of the stream.
    timeval tv{};
    tv.tv_sec = kReplySeconds;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    // The server reads up to this newline. Without it the server would wait for more until its own
    // timeout, since this side stays open for the reply.
    const std::string line = request + "\n";
    std::string reply;
    // MSG_NOSIGNAL turns a closed connection into an error instead of a SIGPIPE that would end the
    // program. A partial send counts as failed and leaves the reply empty. The server closes after
    // one reply, which ends the reading loop.
    if (::send(fd, line.data(), line.size(), MSG_NOSIGNAL) == ssize_t(line.size())) {
        char buf[4096];
        ssize_t n;
        while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) reply.append(buf, size_t(n));
    }
    ::close(fd);
    // A failed send, a timeout and a close without a word all end up here. After a timeout the
    // server may still be carrying out the command.
    if (reply.empty()) {
        why = "the server at " + socketPath + " gave no answer";
        return std::nullopt;
    }
    return reply;
}

}  // namespace

const char* adminUsage() {
    return "usage: zabolin-server admin [--db PATH | --store URL]\n"
           "                            [--admin-socket PATH] COMMAND\n"
           "Talks to the server running on that ranking (the same --db, --store or\n"
           "--admin-socket it was started with; URL as the server's --store takes it).\n"
           "Commands:\n"
           "  backup [--force] FILE    the server writes a consistent copy of the ranking to\n"
           "                           FILE, a ranking database a server can start on (--force\n"
           "                           replaces an existing FILE)\n"
           "  remove ID                removes the player: best, name and replay mark\n"
           "  restore FILE             replaces the whole ranking by the backup in FILE\n"
           "  stats                    players ranked, the store and its size\n"
           "FILE is read or written by the server's own process, so it must be a place the\n"
           "server may reach. Exit status 0 on success, 1 when the command failed, 2 for a bad\n"
           "command line.\n";
}

// Options and command words may come in any order. Everything is checked before the server is
// contacted; then the reply's first word decides the exit status.
int adminCommand(const std::vector<std::string>& args) {
    std::string db = "zabolin-server.db", chosen;
    std::optional<RedisAddress> store;
    bool force = false, dbGiven = false;
    std::vector<std::string> words;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            std::fputs(adminUsage(), stdout);
            return 0;
        }
        if (a == "--force") {
            force = true;
            continue;
        }
        if (a == "--db" || a == "--store" || a == "--admin-socket") {
            // An empty value is refused as well: adminSocketPath() takes an empty `chosen` to mean
            // that none was given.
            if (i + 1 >= args.size() || args[i + 1].empty())
                return usageError("option " + a + " needs a value");
            // Stepping `i` here consumes the value, so one that starts with dashes is not read as
            // an option.
            const std::string& v = args[++i];
            if (a == "--db") {
                db = v;
                dbGiven = true;
            } else if (a == "--admin-socket") {
                chosen = v;
            } else if (!(store = parseRedisUrl(v))) {
                return usageError(std::string("option --store needs ") + kRedisUrlForms +
                                  ", not " + v);
            }
            continue;
        }
        if (a.rfind("--", 0) == 0) return usageError("unknown option " + a);
        words.push_back(a);
    }
    // `db` has a default, so its value cannot tell whether --db was given; `dbGiven` does.
    if (dbGiven && store) return usageError("options --db and --store choose two rankings");
    if (words.empty()) return usageError("no command given");
    const std::string& verb = words[0];
    // The verb counts as a word: "remove 7" makes two, "stats" makes one.
    const bool takesOne = verb == "backup" || verb == "remove" || verb == "restore";
    if (!(takesOne && words.size() == 2) && !(verb == "stats" && words.size() == 1))
        return usageError(takesOne ? verb + " needs one argument" : "unknown command " + verb);
    if (force && verb != "backup") return usageError("--force goes with backup only");

    std::string request = verb;
    if (verb == "remove") request += " " + words[1];
    if (verb == "backup" || verb == "restore") {
        // The server runs in a working directory of its own: it is told the whole path.
        std::error_code ec;
        // The path is completed from the client's working directory, and the file need not exist
        // for that. A newline in the name would end the request line early and leave the server
        // with a shortened name.
        const std::filesystem::path file = std::filesystem::absolute(words[1], ec);
        if (ec || file.string().find('\n') != std::string::npos)
            return usageError("cannot use the file name " + words[1]);
        // This check spares a request. The server is still told "new", so its store also learns
        // that it may not replace a file.
        if (verb == "backup" && !force && std::filesystem::exists(file, ec))
            return failed(file.string() + " exists already (--force replaces it)");
        // In /srv, "backup --force b.db" becomes "backup over /srv/b.db" and "restore b.db"
        // becomes "restore /srv/b.db". The name comes last, so spaces in it need no quoting.
        request += (verb == "backup" ? (force ? " over " : " new ") : " ") + file.string();
    }
    std::string why;
    const auto reply = ask(adminSocketPath(db, store, chosen), request, why);
    if (!reply) return failed(why);
    if (reply->rfind("ok\n", 0) == 0) {
        // Skips the three bytes of "ok\n"; only the result's lines reach stdout.
        std::fputs(reply->c_str() + 3, stdout);
        return 0;
    }
    // "error no player 7\n" is shown as "no player 7". A reply in neither form is shown whole, as
    // a failure.
    std::string message = reply->rfind("error ", 0) == 0 ? reply->substr(6) : *reply;
    while (!message.empty() && message.back() == '\n') message.pop_back();
    return failed(message);
}

}  // namespace zabolin::server
