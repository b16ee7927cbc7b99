// The operator's way into a running server: a Unix socket beside the ranking (PATH.admin for
// --db PATH), mode 0600, that answers only processes of the server's own user or root. One
// request line per connection, one reply: "ok" and the result's lines, or "error" and why.
//   stats | remove ID | backup new|over FILE | restore FILE      (FILE an absolute path)
// `zabolin-server admin ...` is the client. Owned by main.
#pragma once

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "server/redis_link.h"
#include "server/score_store.h"

namespace zabolin::server {

// Where the server for this ranking keeps its socket: `chosen` when given, PATH.admin for a
// file, and for a Redis a file named after its address in $XDG_RUNTIME_DIR/zabolin-server, else
// in $STATE_DIRECTORY (systemd's), else in the working directory.
std::string adminSocketPath(const std::string& db, const std::optional<RedisAddress>& store,
                            const std::string& chosen);

// A connection to the admin socket at `path`, or -1 with errno set.
int connectAdmin(const std::string& path);

// What the server answers to one request line.
std::string answerAdmin(ScoreStore& store, const std::string& line);

class AdminSocket {
  public:
    explicit AdminSocket(ScoreStore& store) : store_(store) {}
    ~AdminSocket();  // stops answering and removes the socket
    AdminSocket(const AdminSocket&) = delete;
    AdminSocket& operator=(const AdminSocket&) = delete;

    // Binds `path` and answers there from a thread of its own. False with `why` when it cannot;
    // `taken` true when another running server answers there already (one on the same Redis).
    bool open(const std::string& path, std::string& why, bool& taken);

  private:
    void serve();
    void answer(int fd);

    ScoreStore& store_;
    std::string path_;
    int listenFd_ = -1;
    int wake_[2] = {-1, -1};  // written to on stop
    std::thread thread_;
};

// `zabolin-server admin ARGS`: the exit status (0 only on success, 2 for a bad command line).
int adminCommand(const std::vector<std::string>& args);
const char* adminUsage();

}  // namespace zabolin::server
