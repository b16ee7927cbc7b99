// The HTTP client: replies from a local server (success, error status, size cap, redirects,
// timeout, refused connection and scheme), late replies for a scene that was left, shutting
// down with a request in flight, and the recording client's owner rule. Also: picture bytes
// from the network that do not decode.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "engine/http_client.h"
#include "engine/log.h"
#include "engine/texture.h"
#include "support/test_director.h"

namespace {

using namespace std::chrono_literals;

constexpr size_t kCap = 1024 * 1024;    // the client's default reply cap, bytes
constexpr size_t kChunk = 64 * 1024;    // bytes per chunk of the chunked reply
constexpr int kMaxPumps = 4000;         // 20 s of 5 ms naps: far beyond any local reply
constexpr auto kServerWaitBound = 20s;  // how long the test waits for the server to see a call

// Pumps until `done` holds; the naps only wait for real socket I/O.
template <class Done>
bool pumpUntil(zb::Http& http, Done done) {
    // The condition is checked right after each pump, so what a callback has just set is seen
    // without another nap. Gives false when the rounds run out, so a lost reply fails the test
    // instead of hanging it.
    for (int i = 0; i < kMaxPumps; ++i) {
        http.pump();
        if (done()) return true;
        std::this_thread::sleep_for(5ms);
    }
    return false;
}

// A server on 127.0.0.1 with an ephemeral port. "/hang" holds its caller until release().
class LocalServer {
  public:
    LocalServer() {
        server_.Get("/ok", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("hello", "text/plain");
        });
        server_.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("gone", "text/plain");
        });
        // Exactly at the cap, which must still pass: the limit refuses only what is larger.
        server_.Get("/exact-cap", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(kCap, 'x'), "application/octet-stream");
        });
        // Sent with a Content-Length, so the client can tell that the body is too large before any
        // of it arrives; the chunked reply below gives no size in advance.
        server_.Get("/big", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(2 * kCap, 'x'), "application/octet-stream");
        });
        server_.Get("/big-chunked", [](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("application/octet-stream",
                                             [](size_t offset, httplib::DataSink& sink) {
                                                 // offset is the number of bytes already sent, and
                                                 // the provider is called again until done(): 32
                                                 // chunks of 65536 bytes, then the call at offset
                                                 // 2097152 ends the reply. A failed write, as when
                                                 // the client hangs up at the cap, returns false and
                                                 // ends it early.
                                                 if (offset >= 2 * kCap) {
                                                     sink.done();
                                                     return true;
                                                 }
                                                 const std::string part(kChunk, 'y');
                                                 return sink.write(part.data(), part.size());
                                             });
        });
        // Counts down one redirect at a time: "/hops/3" goes to 2, 1 and 0, which is three
        // redirects before "arrived".
        server_.Get(R"(/hops/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            const int left = std::stoi(req.matches[1]);
            if (left == 0)
                res.set_content("arrived", "text/plain");
            else
                res.set_redirect("/hops/" + std::to_string(left - 1));
        });
        // What came, as "METHOD TYPE SIZE:FIRST-BYTES", and whether it asked to continue.
        server_.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.method + " " + req.get_header_value("Content-Type") + " " +
                                std::to_string(req.body.size()) + ":" + req.body.substr(0, 4) +
                                (req.has_header("Expect") ? " expect" : ""),
                            "text/plain");
        });
        server_.Post("/moved", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("/ok");
        });
        server_.Get("/offer", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("X-Offer", "takes replays");
            res.set_content("offered", "text/plain");
        });
        // The header is on the redirect only, not on the answer it leads to.
        server_.Get("/offer-moved", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("X-Offer", "takes replays");
            res.set_redirect("/ok");
        });
        server_.Get("/to-file", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("file:///etc/hostname");
        });
        // hanging_ counts arrivals and never goes down. The notify wakes waitForHanging(), which
        // shares the condition variable. Since released_ is never reset, a call that comes after
        // release() is answered at once.
        server_.Get("/hang", [this](const httplib::Request&, httplib::Response& res) {
            std::unique_lock<std::mutex> lock(mutex_);
            ++hanging_;
            cv_.notify_all();
            cv_.wait(lock, [this] { return released_; });
            res.set_content("late", "text/plain");
        });
        // Bound here, before the thread starts, so port_ is set when the constructor returns and
        // url() can read it without the lock.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    // The order matters: a handler still held in "/hang" would keep the server's workers from
    // finishing, and join() would then wait forever. So callers are let go first, then the server
    // is told to stop, then its thread is joined while the mutex and condition variable still
    // exist.
    ~LocalServer() {
        release();
        server_.stop();
        thread_.join();
    }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    // Waits until `n` callers are held in "/hang".
    bool waitForHanging(int n) {
        // The wait gives up the lock, so handlers can enter and count themselves. False means that
        // fewer than n came within the bound.
        std::unique_lock<std::mutex> lock(mutex_);
        return cv_.wait_for(lock, kServerWaitBound, [&] { return hanging_ >= n; });
    }
    void release() {
        std::lock_guard<std::mutex> lock(mutex_);
        released_ = true;
        cv_.notify_all();
    }

  private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable cv_;
    // This and released_ are shared between the server's threads and the test, and are touched
    // only under mutex_.
    int hanging_ = 0;
    bool released_ = false;
};

TEST(CurlHttp, RepliesCarryStatusBodyOrTheReasonTheyFailed) {
    // bodyStart is a prefix, so a long body needs only its first byte. An empty errorHas matches
    // any text; that a good reply has no error is checked on its own. A reply over the cap keeps
    // its status 200 but has no body, while a 404 keeps both status and body.
    struct Case {
        const char* path;
        bool ok;
        int status;
        size_t bodySize;
        const char* bodyStart;
        const char* errorHas;
    };
    const Case cases[] = {
        {"/ok", true, 200, 5, "hello", ""},
        {"/missing", false, 404, 4, "gone", "404"},
        {"/exact-cap", true, 200, kCap, "x", ""},
        {"/big", false, 200, 0, "", "larger than 1048576 bytes"},
        {"/big-chunked", false, 200, 0, "", "larger than 1048576 bytes"},
        {"/hops/3", true, 200, 7, "arrived", ""},
        {"/hops/4", false, 302, 0, "", "redirects"},
        {"/to-file", false, 302, 0, "", "file"},
    };
    LocalServer server;
    zb::CurlHttp http;
    // Sized before the requests go out, since each callback writes to its own slot by index,
    // whatever order the replies come in.
    std::vector<std::optional<zb::HttpReply>> got(std::size(cases));
    // All in flight at once. (The server's listen backlog is 5, so a connection may have to
    // retry its handshake: slower, same outcome.)
    for (size_t i = 0; i < std::size(cases); ++i)
        http.getDetached(server.url(cases[i].path),
                         [&got, i](const zb::HttpReply& r) { got[i] = r; });
    ASSERT_TRUE(pumpUntil(http, [&] { return http.inFlight() == 0; }));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        ASSERT_TRUE(got[i].has_value()) << c.path;
        EXPECT_EQ(got[i]->ok, c.ok) << c.path;
        EXPECT_EQ(got[i]->status, c.status) << c.path;
        EXPECT_EQ(got[i]->body.size(), c.bodySize) << c.path;
        // rfind with position 0 looks only at the start, so this is a "starts with" test that does
        // not search a body of a megabyte.
        EXPECT_EQ(got[i]->body.rfind(c.bodyStart, 0), 0u) << c.path;
        EXPECT_NE(got[i]->error.find(c.errorHas), std::string::npos)
            << c.path << ": " << got[i]->error;
        EXPECT_EQ(got[i]->error.empty(), c.ok) << c.path;
    }
}

// The caller reads the headers of the answer it got, by name in any case; those of a redirect
// on the way are not that answer's.
TEST(CurlHttp, RepliesCarryTheHeadersOfTheLastAnswer) {
    LocalServer server;
    zb::CurlHttp http;
    std::optional<zb::HttpReply> offered, moved;
    http.getDetached(server.url("/offer"), [&](const zb::HttpReply& r) { offered = r; });
    http.getDetached(server.url("/offer-moved"), [&](const zb::HttpReply& r) { moved = r; });
    ASSERT_TRUE(pumpUntil(http, [&] { return http.inFlight() == 0; }));
    ASSERT_TRUE(offered && moved);
    // header() gives a null pointer for a name that is not there, so this has to stop the test
    // before the next line reads through it.
    ASSERT_NE(offered->header("x-offer"), nullptr);
    EXPECT_EQ(*offered->header("x-offer"), "takes replays");
    ASSERT_NE(offered->header("Content-Type"), nullptr);
    EXPECT_EQ(*offered->header("Content-Type"), "text/plain");
    EXPECT_EQ(offered->header("X-Missing"), nullptr);
    // Shows that the redirect was followed and answered; otherwise the missing header below could
    // just mean that the request failed.
    EXPECT_EQ(moved->body, "hello");
    EXPECT_EQ(moved->header("X-Offer"), nullptr);
    // Each header line must have been split cleanly: no colon or space left in the name, no line
    // ending left in either part.
    for (const auto& [name, value] : offered->headers) {
        EXPECT_EQ(name.find_first_of(" :\r\n"), std::string::npos) << name;
        EXPECT_EQ(value.find_first_of("\r\n"), std::string::npos) << value;
    }
}

// A body of any bytes goes as it is, in one request without a wait for "100 Continue"; a
// redirect is not followed, so the upload never turns into a GET somewhere else.
TEST(CurlHttp, APostSendsItsBodyAsItIs) {
    LocalServer server;
    zb::CurlHttp http;
    // 200 * 1024 is the 204800 in the expected echo; the replace below swaps four bytes for four,
    // so the size stays the same.
    std::string body(200 * 1024, 'z');
    // The explicit length 4 keeps the leading zero byte, which would otherwise end the string at
    // once. In the same way, a client that took the body for a C string would send nothing.
    body.replace(0, 4, std::string("\0\x01\xff|", 4));
    std::optional<zb::HttpReply> echoed, moved;
    http.postDetached(server.url("/echo"), body, [&](const zb::HttpReply& r) { echoed = r; });
    http.postDetached(server.url("/moved"), "x", [&](const zb::HttpReply& r) { moved = r; });
    ASSERT_TRUE(pumpUntil(http, [&] { return http.inFlight() == 0; }));
    ASSERT_TRUE(echoed && moved);
    EXPECT_TRUE(echoed->ok) << echoed->error;
    // Full equality also shows that no Expect header was sent, as the server would have added "
    // expect" at the end.
    EXPECT_EQ(echoed->body, "POST application/octet-stream 204800:" + body.substr(0, 4));
    EXPECT_FALSE(moved->ok);
    EXPECT_EQ(moved->status, 302);
}

TEST(CurlHttp, AServerThatNeverAnswersTimesOut) {
    LocalServer server;
    zb::HttpLimits limits;
    // One second keeps the test short and is far below the 20 s for which pumpUntil() waits, so it
    // is the client that gives up first.
    limits.totalTimeoutMs = 1000;
    zb::CurlHttp http(limits);
    std::optional<zb::HttpReply> got;
    http.getDetached(server.url("/hang"), [&](const zb::HttpReply& r) { got = r; });
    ASSERT_TRUE(pumpUntil(http, [&] { return got.has_value(); }));
    EXPECT_FALSE(got->ok);
    // No status line ever came, so the status stays 0; the error text is all that tells the caller
    // what happened.
    EXPECT_EQ(got->status, 0);
    EXPECT_FALSE(got->error.empty());
}

TEST(CurlHttp, OtherSchemesFailAtOnceWithoutATransfer) {
    zb::CurlHttp http;
    int failures = 0;
    for (const char* url : {"file:///etc/hostname", "ftp://127.0.0.1/x", "127.0.0.1/no-scheme",
                            "gopher://127.0.0.1/"}) {
        std::optional<zb::HttpReply> got;
        http.getDetached(url, [&](const zb::HttpReply& r) { got = r; });
        // A single pump has to be enough, as nothing goes over the network. The callback also
        // writes to a local of this round, so it must be heard before the round ends.
        http.pump();
        ASSERT_TRUE(got.has_value()) << url;
        EXPECT_FALSE(got->ok) << url;
        EXPECT_TRUE(got->body.empty()) << url;
        failures += !got->ok;
    }
    // Guards the list itself: all four addresses were tried and each one failed.
    EXPECT_EQ(failures, 4);
    EXPECT_EQ(http.inFlight(), 0u);
}

TEST(CurlHttp, AClosedPortFails) {
    // Bound but not listening: every connection to it is refused.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    // Zeroed, so the port is 0 and bind() picks a free one; getsockname() below reads back which.
    // The socket stays open until the reply is in, so that no other program can take the port and
    // answer.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    // The query carries a player's ranking id and name: the log line must not.
    const std::string url =
        "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/ok?uid=1234567&name=Tama";

    std::vector<std::string> lines;
    zb::log::setSink([&](zb::log::Level, const std::string& l) { lines.push_back(l); });
    zb::CurlHttp http;
    std::optional<zb::HttpReply> got;
    http.getDetached(url, [&](const zb::HttpReply& r) { got = r; });
    // Kept in a variable rather than asserted here: a failed ASSERT returns at once and would skip
    // putting the log sink back, leaving it with a reference to the dead local lines.
    const bool replied = pumpUntil(http, [&] { return got.has_value(); });
    zb::log::setSink({});
    ::close(fd);
    ASSERT_TRUE(replied);
    EXPECT_FALSE(got->ok);
    EXPECT_EQ(got->status, 0);
    EXPECT_FALSE(got->error.empty());
    // Without a line to look at, the loop below would pass without checking anything.
    ASSERT_FALSE(lines.empty());
    for (const std::string& l : lines) {
        EXPECT_EQ(l.find("1234567"), std::string::npos) << l;
        EXPECT_EQ(l.find("Tama"), std::string::npos) << l;
    }
}

TEST(CurlHttp, ALateReplyForASceneThatWasLeftIsDropped) {
    zbtest::TestDirector t;
    LocalServer server;
    zb::CurlHttp http;
    auto left = zb::Scene::create();
    t.run(left);
    bool leftHeard = false, nextHeard = false, sharedHeard = false;
    // Two requests to the same address, differing only in the owner: this one belongs to the
    // scene, the next to nobody. Only the second may be heard after the scene changes.
    http.get(server.url("/hang"), left.get(), [&](const zb::HttpReply&) { leftHeard = true; });
    http.getDetached(server.url("/hang"), [&](const zb::HttpReply&) { sharedHeard = true; });
    // Both must be held by the server before the scene changes; otherwise a reply could come while
    // the old scene is still running and the test would prove nothing.
    ASSERT_TRUE(server.waitForHanging(2));

    auto next = zb::Scene::create();
    t.run(next);
    // Gives up the test's own hold on the old scene, so the late reply has to be dropped for an
    // owner that may no longer exist.
    left.reset();
    http.get(server.url("/ok"), next.get(), [&](const zb::HttpReply&) { nextHeard = true; });
    // Released only after the scene change, which makes both held replies late. The new scene's
    // request shows that dropping one reply does not stop the others.
    server.release();
    ASSERT_TRUE(pumpUntil(http, [&] { return http.inFlight() == 0; }));
    EXPECT_FALSE(leftHeard);
    EXPECT_TRUE(sharedHeard);
    EXPECT_TRUE(nextHeard);
}

TEST(CurlHttp, DestroyingTheClientWithARequestInFlightReturnsAndDropsIt) {
    LocalServer server;
    bool heard = false;
    auto held = std::make_shared<int>(0);  // stands for whatever a callback keeps alive
    {
        zb::CurlHttp http;
        http.getDetached(server.url("/hang"),
                         [&heard, held](const zb::HttpReply&) { heard = true; });
        // Makes sure that the request has really reached the server, so the client is destroyed in
        // the middle of a transfer and not before it began.
        ASSERT_TRUE(server.waitForHanging(1));
        http.pump();
    }
    // The server still holds the call here, as release() comes only with its destructor. Getting
    // this far shows that the client's destructor did not wait for the answer.
    EXPECT_FALSE(heard);
    // The callback held a second reference by value, so a count of 1 means that it was freed with
    // the client.
    EXPECT_EQ(held.use_count(), 1) << "the dropped callback was not released";
}

// The owner rule without a network: who hears a reply, and that a dropped callback is freed.
TEST(RecordingHttp, OnlyTheCurrentOwnerOrNoOwnerHearsAReply) {
    // Replaced and AliveButLeft both change the scene; they differ in whether the test still holds
    // the old one. Missing goes through get() with a null owner, which is not the same as
    // Detached: it is never heard.
    enum class Owner { Current, Replaced, AliveButLeft, Missing, Detached };
    struct Case {
        const char* name;
        Owner owner;
        bool heard;
    };
    const Case cases[] = {
        {"owner still current", Owner::Current, true},
        {"owner replaced and gone", Owner::Replaced, false},
        {"owner alive but no longer current", Owner::AliveButLeft, false},
        {"owned request sent with no scene", Owner::Missing, false},
        {"detached, scene changed", Owner::Detached, true},
    };
    for (const Case& c : cases) {
        zbtest::TestDirector t;
        zb::RecordingHttp http;
        auto first = zb::Scene::create();
        t.run(first);
        bool heard = false;
        auto held = std::make_shared<int>(0);
        // Moved into the client below, so this variable keeps no second reference to held, and the
        // count at the end speaks for the client alone.
        zb::HttpCallback callback = [&heard, held](const zb::HttpReply&) { heard = true; };
        zb::Scene* owner = c.owner == Owner::Missing ? nullptr : first.get();
        if (c.owner == Owner::Detached)
            http.getDetached("http://example.test/x", std::move(callback));
        else
            http.get("http://example.test/x", owner, std::move(callback));
        // The scene changes after the request is sent and before its reply, which is when the
        // owner rule has to decide.
        if (c.owner != Owner::Current && c.owner != Owner::Missing) t.run(zb::Scene::create());
        // In the AliveButLeft case first is kept, so the owner still exists and the reply has to
        // be dropped only because it is not the current scene.
        if (c.owner == Owner::Replaced) first.reset();
        // The 0 is the place of the request in the order of sending; this loop makes a new client
        // for each case, so it is always the first.
        http.reply(0, 200, "body");
        http.pump();
        EXPECT_EQ(heard, c.heard) << c.name;
        EXPECT_EQ(http.inFlight(), 0u) << c.name;
        // Checked in the heard and the dropped cases alike: either way the client must let go of
        // the callback once the request is over.
        EXPECT_EQ(held.use_count(), 1) << c.name << ": the callback outlived its request";
    }
}

TEST(RecordingHttp, AnswersArriveOnPumpAndMaySendMoreRequests) {
    zb::RecordingHttp http;
    std::vector<zb::HttpReply> got;
    http.getDetached("http://example.test/address", [&](const zb::HttpReply& r) {
        got.push_back(r);
        http.getDetached("http://example.test/picture",
                         [&](const zb::HttpReply& r2) { got.push_back(r2); });
    });
    http.reply(0, 404, "nope");
    EXPECT_TRUE(got.empty()) << "a reply is heard only on pump";
    http.pump();
    // Just one: the second request was sent from inside this pump and has no answer yet. It is
    // number 1 in the list, which is what fail(1) below refers to.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_FALSE(got[0].ok);
    EXPECT_EQ(got[0].status, 404);
    EXPECT_EQ(got[0].body, "nope");
    EXPECT_EQ(http.urls(), (std::vector<std::string>{"http://example.test/address",
                                                     "http://example.test/picture"}));
    http.fail(1);
    http.pump();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_FALSE(got[1].ok);
    EXPECT_EQ(http.inFlight(), 0u);
}

// A banner picture arrives as bytes: broken ones give no texture and a log line.
TEST(TextureFromMemory, BrokenPictureBytesGiveNullAndALogLine) {
    // A 2x2 RGBA PNG.
    const std::vector<unsigned char> png = {
        0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44,
        0x52, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x06, 0x00, 0x00, 0x00, 0x72,
        0xb6, 0x0d, 0x24, 0x00, 0x00, 0x00, 0x10, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8,
        0xcf, 0xc0, 0xf0, 0x1f, 0x0a, 0x21, 0x14, 0x00, 0x45, 0xcc, 0x07, 0xf9, 0x66, 0xcb, 0xff,
        0x39, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
    zb::TextureCache cache(nullptr, "", 2.0f);
    // The whole picture must decode first; otherwise the failures below could come from the
    // cache's setup and not from the broken bytes.
    ASSERT_NE(cache.fromMemory(png, "whole"), nullptr);

    const std::string text = "<html>error</html>";
    // The first two are the opening 40 and 8 bytes of the good picture, so they start out right
    // and then break off. The others are text, like an error page sent in place of a picture, and
    // no bytes at all.
    const std::pair<const char*, std::vector<unsigned char>> broken[] = {
        {"truncated", {png.begin(), png.begin() + 40}},
        {"header-only", {png.begin(), png.begin() + 8}},
        {"not-a-picture", {text.begin(), text.end()}},
        {"empty", {}},
    };
    for (const auto& [label, bytes] : broken) {
        // Captured anew for each case, so a log line from an earlier picture cannot pass for this
        // one; the label has to appear in it.
        testing::internal::CaptureStderr();
        const zb::TexturePtr t = cache.fromMemory(bytes, label);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(t, nullptr) << label;
        EXPECT_NE(err.find(label), std::string::npos) << label << ": " << err;
    }
}

}  // namespace
