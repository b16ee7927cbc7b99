// The operator's commands against the real zabolin-server on both stores while clients keep
// sending scores: a backup taken under load opens as a store holding every score answered before
// it began, a removed player leaves the ranking at once, and a restore brings back the backup's
// ranking in one step while readers are answered throughout. Then the socket itself: mode 0600,
// gone after a stop, and closed to any other user.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "plain_get.h"
#include "protocol/protocol.h"
#include "redis_process.h"
#include "server/ranking_file.h"
#include "server_fakes.h"
#include "support/server_process.h"

namespace {
namespace proto = zabolin::protocol;
using zbservertest::TempDir;
using zbservertest::plainGet;
using zbservertest::portOf;

struct Ran {
    int status = -1;
    std::string output;  // stdout and stderr together
};

Ran runProgram(const std::vector<std::string>& args) {
    int out[2];
    Ran ran;
    if (::pipe(out) != 0) return ran;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const bool spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    char buf[4096];
    ssize_t n;
    while ((n = ::read(out[0], buf, sizeof buf)) > 0) ran.output.append(buf, size_t(n));
    ::close(out[0]);
    int status = 0;
    if (spawned && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        ran.status = WEXITSTATUS(status);
    return ran;
}

// The real server on either store, and the admin command pointed at it.
struct Served {
    std::unique_ptr<zbservertest::RedisProcess> redis;
    std::vector<std::string> where;  // what finds the ranking: --db or --store and the socket
    std::unique_ptr<zbtest::ServerProcess> server;
    int port = 0;

    Ran admin(const std::vector<std::string>& command) const {
        std::vector<std::string> args = {ZB_SERVER_BINARY, "admin"};
        args.insert(args.end(), where.begin(), where.end());
        args.insert(args.end(), command.begin(), command.end());
        return runProgram(args);
    }
};

std::unique_ptr<Served> serve(const std::string& kind, const TempDir& dir) {
    auto s = std::make_unique<Served>();
    if (kind == "sqlite") {
        s->where = {"--db", dir.file("ranking.db")};
    } else {
        s->redis = zbservertest::RedisProcess::start();
        if (!s->redis) return nullptr;
        s->where = {"--store", s->redis->url(), "--admin-socket", dir.file("admin.sock")};
    }
    std::vector<std::string> options = s->where;
    options.insert(options.end(), {"--rate-burst", "0", "--replayer", "none"});
    s->server =
        std::make_unique<zbtest::ServerProcess>(ZB_SERVER_BINARY, options, dir.file("server.log"));
    s->port = portOf(s->server->url());
    return s;
}

proto::RankingReply rankingOf(int port, int32_t uid) {
    return proto::parseRanking(plainGet(port, proto::rankingListRequest(uid)).second);
}

// Clients sending rising scores, now and then as newcomers, until stopped; every "success" kept.
class ScoreLoad {
  public:
    explicit ScoreLoad(int port) {
        for (int c = 0; c < kClients; ++c)
            clients_.emplace_back([this, port, c] {
                int32_t uid = 0;
                for (int i = 0; !stop_; ++i) {
                    if (i % 10 == 0) uid = 0;
                    const int32_t score = 10 * i + c;
                    const auto [status, body] =
                        plainGet(port, proto::scoreUpdateRequest(uid, score));
                    const auto reply = proto::parseScoreUpdate(body);
                    if (status != 200 || !reply.success || !reply.uid) continue;
                    uid = *reply.uid;
                    std::lock_guard lock(mutex_);
                    int32_t& best = accepted_[uid];
                    best = std::max(best, score);
                    ++count_;
                    grew_.notify_all();
                }
            });
    }
    ~ScoreLoad() { stop(); }
    // The accepted bests once at least `n` scores were accepted.
    std::map<int32_t, int32_t> after(int n) {
        std::unique_lock lock(mutex_);
        grew_.wait(lock, [&] { return count_ >= n; });
        return accepted_;
    }
    void stop() {
        stop_ = true;
        for (auto& t : clients_)
            if (t.joinable()) t.join();
    }

  private:
    static constexpr int kClients = 4;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::condition_variable grew_;
    std::map<int32_t, int32_t> accepted_;
    int count_ = 0;
    std::vector<std::thread> clients_;
};

class AdminUnderLoad : public ::testing::TestWithParam<const char*> {};

TEST_P(AdminUnderLoad, BacksUpRemovesAndRestoresWhileScoresArrive) {
    TempDir dir;
    auto s = serve(GetParam(), dir);
    if (!s) GTEST_SKIP() << zbservertest::kNoRedis;
    ASSERT_NE(s->port, 0) << "the server did not start";
    const std::string backup = dir.file("backup.db");

    ScoreLoad load(s->port);
    const std::map<int32_t, int32_t> answered = load.after(200);
    const Ran taken = s->admin({"backup", backup});
    load.after(300);  // the load went on after the backup too
    ASSERT_EQ(taken.status, 0) << taken.output;

    std::string why;
    const auto saved = zabolin::server::readRankingFile(backup, why);
    ASSERT_TRUE(saved) << why;
    std::map<int32_t, int32_t> savedBest;
    for (const auto& p : *saved)
        if (p.best) savedBest[p.id] = *p.best;
    for (const auto& [uid, best] : answered)
        EXPECT_GE(savedBest[uid], best) << "player " << uid << " answered before the backup";
    {
        // A second server starts on the backup and shows its whole ranking.
        zbtest::ServerProcess second(ZB_SERVER_BINARY, {"--db", backup, "--replayer", "none"},
                                     dir.file("second.log"));
        ASSERT_FALSE(second.url().empty());
        EXPECT_EQ(rankingOf(portOf(second.url()), 0).count, int64_t(savedBest.size()));
    }
    const Ran again = s->admin({"backup", backup});
    EXPECT_EQ(again.status, 1) << again.output;
    EXPECT_NE(again.output.find("exists already"), std::string::npos) << again.output;

    load.stop();
    const int32_t gone = answered.begin()->first;
    const int64_t before = rankingOf(s->port, 0).count;
    const Ran removed = s->admin({"remove", std::to_string(gone)});
    EXPECT_EQ(removed.status, 0) << removed.output;
    EXPECT_EQ(rankingOf(s->port, gone).header.rank, "-") << "no longer ranked";
    EXPECT_EQ(rankingOf(s->port, 0).count, before - 1);
    EXPECT_EQ(s->admin({"remove", std::to_string(gone)}).status, 1) << "gone already";

    // Readers during the restore see the ranking before it or the backup's, never anything else.
    std::atomic<bool> restoring{true};
    std::set<int64_t> seen;
    int unanswered = 0;
    std::thread reader([&] {
        while (restoring) {
            const auto [status, body] = plainGet(s->port, proto::rankingListRequest(0));
            if (status != 200) ++unanswered;
            else seen.insert(proto::parseRanking(body).count);
        }
    });
    const Ran restored = s->admin({"restore", backup});
    restoring = false;
    reader.join();
    EXPECT_EQ(restored.status, 0) << restored.output;
    EXPECT_EQ(unanswered, 0);
    for (const int64_t count : seen)
        EXPECT_TRUE(count == before - 1 || count == int64_t(savedBest.size())) << count;

    const proto::RankingReply after = rankingOf(s->port, gone);
    EXPECT_EQ(after.count, int64_t(savedBest.size()));
    EXPECT_EQ(after.header.score, std::to_string(savedBest[gone])) << "back with the backup";
    std::vector<int32_t> bests;
    for (const auto& [uid, best] : savedBest) bests.push_back(best);
    std::sort(bests.rbegin(), bests.rend());
    ASSERT_FALSE(after.rows.empty());
    for (size_t i = 0; i < after.rows.size(); ++i)
        EXPECT_EQ(after.rows[i].score, std::to_string(bests[i])) << "row " << i + 1;
}

INSTANTIATE_TEST_SUITE_P(BothStores, AdminUnderLoad, ::testing::Values("sqlite", "redis"));

// Run in a child as `uid`: 0 when the admin socket would not serve it, 1 when it did, 77 when
// the child could not become that user.
int askAs(uid_t uid, const std::string& socketPath) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0) _exit(77);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socketPath.c_str());
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) _exit(0);
        // The server may have answered and closed before the request is sent: its refusal is read
        // whether the send went through or not.
        char reply[64] = {};
        ::send(fd, "stats\n", 6, MSG_NOSIGNAL);
        if (::read(fd, reply, sizeof reply - 1) <= 0) _exit(0);
        _exit(std::string(reply).rfind("error refused", 0) == 0 ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(AdminSocket, IsTheOperatorsOnlyAndGoesWithTheServer) {
    TempDir dir;
    auto s = serve("sqlite", dir);
    ASSERT_NE(s->port, 0);
    const std::string socketPath = dir.file("ranking.db.admin");
    struct stat info {};
    ASSERT_EQ(::stat(socketPath.c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const Ran stats = s->admin({"stats"});
    EXPECT_EQ(stats.status, 0) << stats.output;
    EXPECT_NE(stats.output.find("store sqlite\n"), std::string::npos) << stats.output;

    if (::geteuid() == 0) {
        constexpr uid_t kNobody = 65534;
        ::chmod(dir.path.c_str(), 0711);  // the other user may reach the socket's folder
        const int byMode = askAs(kNobody, socketPath);
        if (byMode == 77) {
            std::printf("SKIP: root cannot become uid %u here\n", unsigned(kNobody));
        } else {
            EXPECT_EQ(byMode, 0) << "the file's mode lets another user in";
            // With the mode opened up by hand, the server still refuses the other uid itself.
            ::chmod(socketPath.c_str(), 0666);
            EXPECT_EQ(askAs(kNobody, socketPath), 0) << "another uid was served";
        }
    } else {
        std::printf("SKIP: another uid is tried only when the test runs as root\n");
    }

    EXPECT_EQ(s->server->stop(SIGTERM), 0);
    EXPECT_NE(::access(socketPath.c_str(), F_OK), 0) << "the socket outlived the server";
    const Ran none = s->admin({"stats"});
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.output.find("no server runs there"), std::string::npos) << none.output;
    EXPECT_EQ(s->admin({"frob"}).status, 2);
}

}  // namespace
