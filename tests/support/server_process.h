// One run of the real zabolin-server on a free port of 127.0.0.1, for tests that talk to it over
// loopback. The first line the server prints names the address it took; its log goes to a file.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace zbtest {

class ServerProcess {
  public:
    ServerProcess(const std::string& binary, const std::string& db, const std::string& log)
        : ServerProcess(binary, std::vector<std::string>{"--db", db}, log) {}
    // With `options` after the listen address instead of a database file.
    ServerProcess(const std::string& binary, const std::vector<std::string>& options,
                  const std::string& log) {
        int out[2];
        if (::pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log.c_str(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0644);
        std::vector<std::string> args = {binary, "--listen", "127.0.0.1:0"};
        args.insert(args.end(), options.begin(), options.end());
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, binary.c_str(), &actions, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        std::string line;
        char c;
        while (pid_ > 0 && ::read(out[0], &c, 1) == 1 && c != '\n') line += c;
        ::close(out[0]);
        const std::string prefix = "listening on ";
        if (line.rfind(prefix, 0) == 0) url_ = line.substr(prefix.size());
    }
    ~ServerProcess() {
        if (pid_ > 0) stop(SIGKILL);
    }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // The base address, ending in "/"; empty when the server did not start.
    const std::string& url() const { return url_; }
    // Sends `sig` and waits for the end: the exit status, or -1 when a signal ended it.
    int stop(int sig) {
        ::kill(pid_, sig);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

  private:
    pid_t pid_ = -1;
    std::string url_;
};

}  // namespace zbtest
