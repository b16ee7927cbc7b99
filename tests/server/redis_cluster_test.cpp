// A real Redis Cluster of three primaries, made by the test on free ports. The server talks to one
// Redis: started on a node that sends the ranking's or the rate limit's keys elsewhere (MOVED),
// it stops at once and says a cluster needs a proxy, instead of failing request after request.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "redis_process.h"
#include "server_fakes.h"
#include "support/server_process.h"

namespace {
using namespace std::chrono_literals;
using zbservertest::RedisProcess;

bool clusterOk(const RedisProcess& node) {
    return node.command({"CLUSTER", "INFO"}).find("cluster_state:ok") != std::string::npos;
}

TEST(RedisCluster, ANodeThatSendsKeysElsewhereIsRefusedWithAWordOnProxies) {
    if (!RedisProcess::onPath("redis-cli")) GTEST_SKIP() << zbservertest::kNoRedis;
    std::vector<std::unique_ptr<RedisProcess>> nodes;
    std::string create = "redis-cli --cluster create";
    for (int i = 0; i < 3; ++i) {
        nodes.push_back(RedisProcess::start({"--cluster-enabled", "yes"}));
        if (!nodes.back()) GTEST_SKIP() << zbservertest::kNoRedis;
        create += " 127.0.0.1:" + std::to_string(nodes.back()->port());
    }
    ASSERT_EQ(std::system((create + " --cluster-yes >/dev/null 2>&1").c_str()), 0) << create;
    for (const auto& n : nodes) {
        bool ok = false;
        for (int i = 0; i < 500 && !(ok = clusterOk(*n)); ++i) std::this_thread::sleep_for(20ms);
        ASSERT_TRUE(ok) << "the cluster did not form";
    }

    zbservertest::TempDir dir;
    int refused = 0;
    for (const auto& n : nodes) {
        // What the node itself says of the two hash tags the server uses.
        const bool elsewhere =
            n->command({"GET", "{zabolin:36}:layout"}).rfind("MOVED", 0) == 0 ||
            n->command({"GET", "{zabolin:rate}:salt"}).rfind("MOVED", 0) == 0;
        const std::string log = dir.file("server" + std::to_string(n->port()) + ".log");
        zbtest::ServerProcess server(ZB_SERVER_BINARY, {"--store", n->url()}, log);
        EXPECT_EQ(server.url().empty(), elsewhere) << n->url();
        if (!elsewhere) continue;
        ++refused;
        EXPECT_EQ(server.stop(SIGKILL), 1) << "ended by itself, with a failure";
        std::stringstream text;
        text << std::ifstream(log).rdbuf();
        EXPECT_NE(text.str().find("Redis Cluster"), std::string::npos) << text.str();
        EXPECT_NE(text.str().find("proxy"), std::string::npos) << text.str();
    }
    EXPECT_GE(refused, 2) << "two tags cannot both sit on more than one of three nodes";
}

}  // namespace
