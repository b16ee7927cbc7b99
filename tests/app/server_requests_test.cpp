// Every request to the score server is noted for the report with what became of its reply.
#include "app/server_requests.h"

#include <gtest/gtest.h>

#include "engine/scene.h"
#include "support/test_director.h"
#include "support/test_server_base.h"

namespace {
using namespace zabolin;

TEST(ServerRequests, EachReplyIsNotedAsHandledIgnoredDroppedOrPending) {
    zbtest::TestDirector t;
    ServerRequests& r = ServerRequests::shared();
    r.clear();
    r.setBase("http://scores.example/zb");  // a missing final slash is added
    zb::ScenePtr first = zb::Scene::create();
    t.run(first);
    r.send("a?x=1", first.get(), [](const zb::HttpReply&) { return true; });
    r.send("b", first.get(), [](const zb::HttpReply&) { return true; });
    r.sendDetached("c", [](const zb::HttpReply& reply) { return reply.ok; });
    r.sendDetached("d", [](const zb::HttpReply&) { return true; });
    r.sendAddress("http://scores.example/zb/pic.png", first.get(), nullptr);
    r.postDetached("e?u=1", "bytes", [](const zb::HttpReply& reply) { return reply.ok; });
    ASSERT_EQ(t.http.requests().size(), 6u);
    EXPECT_EQ(t.http.requests()[0].url, "http://scores.example/zb/a?x=1");
    EXPECT_EQ(t.http.requests()[5].url, "http://scores.example/zb/e?u=1");
    EXPECT_EQ(t.http.requests()[5].postBody, "bytes");
    EXPECT_FALSE(t.http.requests()[0].postBody);
    t.http.reply(0, 200, "ok");
    t.frames(1);
    t.run(zb::Scene::create());  // the first scene is left: its later replies are dropped
    t.http.reply(1, 200, "ok");
    t.http.fail(2);
    t.http.reply(4, 200, "png");
    t.http.reply(5, 200, "success");  // a POST's reply is heard whatever scene runs
    t.frames(1);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"a?x=1", "handled"}, {"b", "dropped"}, {"c", "ignored"}, {"d", "pending"},
        {"pic.png", "dropped"}, {"e?u=1", "handled"}};
    ASSERT_EQ(r.records().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(r.records()[i].request, expected[i].first);
        EXPECT_EQ(fateName(r.records()[i].fate), expected[i].second) << expected[i].first;
        EXPECT_EQ(r.records()[i].post, i == 5) << expected[i].first;
    }
    r.setBase(zbtest::kTestServerBase);
    r.clear();
}

}  // namespace
