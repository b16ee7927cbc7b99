// The replay file: what is written reads back bit for bit, a game's worth stays a few
// kilobytes, and anything damaged, cut short or from another format is refused with its reason.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>

#include "replay/replay_codec.h"
#include "replay/replay_folder.h"
#include "support/test_director.h"

namespace {
using namespace zabolin;

// A 70-second game at 60 frames a second, with a chain every second and one trip away.
Replay sampleGame(bool realClock) {
    Replay r;
    r.gameVersion = "1.2.3";
    r.seed = 0xDEADBEEFull;
    r.score = 123456;
    r.designWidth = 480;
    r.designHeight = 854;
    r.language = "ja";
    // The two clocks give the codec different material: one starts at a reading with microsecond
    // digits, the other at a round 1000.0.
    double now = realClock ? 8123.456789 : 1000.0;
    r.begun = now;
    for (uint32_t i = 0; i < 4200; ++i) {
        const double was = now;
        // Real readings are rounded to whole microseconds and their steps vary by up to 0.18 ms
        // through (i % 7). The fixed step adds 1/60 without rounding, so its readings fall between
        // microseconds and still have to come back exactly.
        if (realClock)
            now = std::nearbyint((now + 1.0 / 60 + (i % 7) * 3e-5) * 1e6) / 1e6;
        else
            now += 1.0 / 60;
        // Frame 2000 has a dt of its own instead of the difference of the readings. On the real
        // clock 2000 % 7 is 5, so the reading moves on by about 16.817 ms while dt says 16.667 ms;
        // a codec that worked dt out from the readings would fail here.
        const float dt = i == 2000 ? 1.0f / 60 : static_cast<float>(now - was);
        r.frames.push_back({now, dt});
        // Chains start at i = 10, 70, ... 4150. The last one ends at frame 4180, so each event
        // still has one of the 4200 frames after it, which encodeReplay demands.
        if (i % 60 == 10) {
            float x = 100.5f + static_cast<float>(i % 13) * 17.25f, y = 300.125f;
            r.events.push_back({i + 1, ReplayEventKind::TouchesBegan, {{0, x, y}}, {}, 0});
            // The first move shares frame i + 1 with the touch that began the chain, so the order
            // within one frame is tested too. The steps of 31.7 and 12.3 have no exact float form,
            // which leaves uneven low bits in the coordinates.
            for (int k = 0; k < 4; ++k) {
                x += 31.7f;
                y -= 12.3f;
                r.events.push_back({i + 1 + 7 * k, ReplayEventKind::TouchesMoved, {{0, x, y}}, {}, 0});
            }
            r.events.push_back({i + 30, ReplayEventKind::TouchesEnded, {{0, x, y}}, {}, 0});
        }
    }
    // The trip away starts from the last reading before frame 2000. On the real clock the sum is
    // rounded again, so that it stays in whole microseconds like the frame readings.
    const double away = realClock ? std::nearbyint((r.frames[1999].now + 0.2) * 1e6) / 1e6
                                  : r.frames[1999].now;
    // These three share one frame and must stay in this order. They fall inside the chain begun at
    // i = 1990, between its moves at frames 1998 and 2005. They are appended after all the
    // touches, hence the stable sort below.
    r.events.push_back({2000, ReplayEventKind::Interruption, {}, Interruption::FocusLost, away});
    r.events.push_back({2000, ReplayEventKind::Interruption, {}, Interruption::Paused, away});
    r.events.push_back({2000, ReplayEventKind::Interruption, {}, Interruption::FocusGained, away + 4});
    // Events must be in frame order, as the recorder makes them.
    std::stable_sort(r.events.begin(), r.events.end(),
                     [](const ReplayEvent& a, const ReplayEvent& b) { return a.beforeFrame < b.beforeFrame; });
    return r;
}

// The ASSERTs on sizes come before the loops that index both sides. A failed ASSERT leaves this
// helper only; the calling test goes on.
void expectSame(const Replay& a, const Replay& b) {
    EXPECT_EQ(a.gameVersion, b.gameVersion);
    EXPECT_EQ(a.seed, b.seed);
    EXPECT_EQ(a.score, b.score);
    // memcmp instead of ==, because == takes 0.0 and -0.0 for equal and would miss a changed bit.
    EXPECT_EQ(std::memcmp(&a.begun, &b.begun, sizeof a.begun), 0);
    EXPECT_EQ(a.designWidth, b.designWidth);
    EXPECT_EQ(a.designHeight, b.designHeight);
    EXPECT_EQ(a.language, b.language);
    ASSERT_EQ(a.frames.size(), b.frames.size());
    for (size_t i = 0; i < a.frames.size(); ++i) {
        // Bit for bit: the game must see the very same readings.
        ASSERT_EQ(std::memcmp(&a.frames[i].now, &b.frames[i].now, sizeof(double)), 0) << i;
        ASSERT_EQ(std::memcmp(&a.frames[i].dt, &b.frames[i].dt, sizeof(float)), 0) << i;
    }
    ASSERT_EQ(a.events.size(), b.events.size());
    for (size_t i = 0; i < a.events.size(); ++i) {
        const ReplayEvent &x = a.events[i], &y = b.events[i];
        ASSERT_EQ(x.beforeFrame, y.beforeFrame) << i;
        ASSERT_EQ(x.kind, y.kind) << i;
        ASSERT_EQ(x.touches.size(), y.touches.size()) << i;
        for (size_t t = 0; t < x.touches.size(); ++t) {
            EXPECT_EQ(x.touches[t].id, y.touches[t].id);
            EXPECT_EQ(std::memcmp(&x.touches[t].x, &y.touches[t].x, sizeof(float)), 0);
            EXPECT_EQ(std::memcmp(&x.touches[t].y, &y.touches[t].y, sizeof(float)), 0);
        }
        // Cause and reading are compared for interruptions only; in touch events the sample merely
        // fills them in.
        if (x.kind == ReplayEventKind::Interruption) {
            EXPECT_EQ(x.cause, y.cause);
            EXPECT_EQ(std::memcmp(&x.now, &y.now, sizeof(double)), 0);
        }
    }
}

ReplayReadResult decode(const std::string& bytes) {
    return decodeReplay(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// The file with its checksum made right again: damage that only a hostile writer makes.
std::string resealed(std::string bytes) {
    // Needs at least four bytes, since the size is unsigned and would wrap below zero. The last
    // four are the old checksum, which must not be counted into the new one.
    bytes.resize(bytes.size() - 4);
    const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()),
                            static_cast<uInt>(bytes.size()));
    // Lowest byte first: a checksum of 0x11223344 is stored as 44 33 22 11.
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>(crc >> (8 * i)));
    return bytes;
}

TEST(ReplayCodec, ReadsBackExactlyOnBothClocksAndStaysSmall) {
    for (bool realClock : {false, true}) {
        const Replay r = sampleGame(realClock);
        const std::optional<std::string> bytes = encodeReplay(r);
        // Under 6000 bytes for 4200 frames is less than a byte and a half a frame, where a plain
        // double and float would take 12, or 50,400 bytes in all.
        ASSERT_TRUE(bytes);
        // Three hundred and fifty touches and 4,200 frames.
        EXPECT_LT(bytes->size(), 6000u) << (realClock ? "real clock" : "fixed step");
        const ReplayReadResult back = decode(*bytes);
        ASSERT_EQ(back.status, ReplayReadStatus::Ok) << back.reason;
        expectSame(r, back.replay);
    }
}

TEST(ReplayCodec, WillNotWriteWhatCannotBeReadBack) {
    Replay r = sampleGame(false);
    // Frames count from 0, so an event before frame 4200 of 4200 has no frame to precede. Changing
    // the last event keeps the list in order, which leaves this as the only thing wrong.
    r.events.back().beforeFrame = static_cast<uint32_t>(r.frames.size());  // after the last frame
    EXPECT_FALSE(encodeReplay(r));
    r = sampleGame(false);
    r.frames.clear();
    EXPECT_FALSE(encodeReplay(r));
}

TEST(ReplayCodec, RefusesDamageWithItsReason) {
    const std::string good = *encodeReplay(sampleGame(true));
    // The 5 is the length of "1.2.3", the sample's version. A version of another length moves
    // every offset in this test.
    const size_t body = 7 + 5 + 8 + 4 + 4 + 4 + 4 + 4;  // the packed body starts here
    struct Case {
        const char* what;
        std::string bytes;
        const char* reason;
    };
    // Flipping one bit with XOR changes the byte whatever it held; writing a fixed value might
    // leave the file as it was.
    auto flipped = [&](size_t at) {
        std::string b = good;
        b[at] = static_cast<char>(b[at] ^ 0x10);
        return b;
    };
    auto cut = [&](size_t n) { return good.substr(0, n); };
    // Overwrites a 32-bit header field, lowest byte first, and reseals the file. Without the new
    // checksum each of these cases would stop at "checksum" and never reach the check it is for.
    auto header = [&](size_t at, uint32_t v) {
        std::string b = good;
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
        return resealed(b);
    };
    // With the five-letter version these are offsets 24, 28 and 32.
    const size_t frames = 7 + 5 + 8 + 4, events = frames + 4, bodySize = events + 4;
    // The reasons also pin the order of the checks: a file cut in its header is reported as a
    // checksum failure, not as a missing field. kMaxReplayFrames itself passes the limit and is
    // refused only because the body is too small for it.
    const std::vector<Case> cases = {
        {"empty", "", "not a replay file"},
        {"another kind of file", "\x89PNG\r\n\x1a\n-------", "not a replay file"},
        {"a byte of the score changed", flipped(7 + 5 + 8), "checksum"},
        {"a byte of the seed changed", flipped(7 + 5), "checksum"},
        {"a byte of the body changed", flipped(body + 40), "checksum"},
        {"the checksum changed", flipped(good.size() - 1), "checksum"},
        {"cut short by a byte", cut(good.size() - 1), "checksum"},
        {"cut in the middle", cut(good.size() / 2), "checksum"},
        {"cut in the header", cut(12), "checksum"},
        {"no frames", header(frames, 0), "frame count"},
        {"more frames than allowed", header(frames, kMaxReplayFrames + 1), "frame count"},
        {"more frames than the body holds", header(frames, kMaxReplayFrames), "counts"},
        {"more events than allowed", header(events, kMaxReplayEvents + 1), "event count"},
        {"a huge body declared", header(bodySize, 0xFFFFFFFFu), "larger than any"},
        {"a wrong body size declared", header(bodySize, 100), "declared size"},
    };
    for (const Case& c : cases) {
        const ReplayReadResult r = decode(c.bytes);
        EXPECT_EQ(r.status, ReplayReadStatus::Damaged) << c.what;
        EXPECT_NE(r.reason.find(c.reason), std::string::npos) << c.what << ": " << r.reason;
    }
}

TEST(ReplayCodec, TellsAnotherFormatFromDamage) {
    std::string b = *encodeReplay(sampleGame(false));
    b[4] = 2;  // the format number
    const ReplayReadResult r = decode(resealed(b));
    // The version must be readable even from a file whose format is not.
    EXPECT_EQ(r.status, ReplayReadStatus::OtherFormat);
    EXPECT_EQ(r.recordedVersion, "1.2.3");
}

TEST(ReplayCodec, RefusesValuesTheGameCouldNeverHaveSeen) {
    struct Case {
        const char* what;
        std::function<void(Replay&)> spoil;
        const char* reason;
    };
    // encodeReplay writes all of these without complaint; it is the reader that refuses them.
    // events[3] is a move of the first chain, so it has a touch to spoil.
    const std::vector<Case> cases = {
        {"a negative time step", [](Replay& r) { r.frames[5].dt = -0.01f; }, "time step"},
        {"a huge time step", [](Replay& r) { r.frames[5].dt = 3.0f; }, "time step"},
        {"a screen of no size", [](Replay& r) { r.designHeight = 0; }, "screen size"},
        {"an endless screen", [](Replay& r) { r.designWidth = 1e9f; }, "screen size"},
        {"no time at all", [](Replay& r) { r.frames[9].now = std::nan(""); }, "no time"},
        {"a touch nowhere",
         [](Replay& r) { r.events[3].touches[0].x = std::numeric_limits<float>::infinity(); },
         "out of range"},
    };
    for (const Case& c : cases) {
        Replay r = sampleGame(false);
        c.spoil(r);
        const std::optional<std::string> bytes = encodeReplay(r);
        ASSERT_TRUE(bytes) << c.what;
        const ReplayReadResult back = decode(*bytes);
        EXPECT_EQ(back.status, ReplayReadStatus::Damaged) << c.what;
        EXPECT_NE(back.reason.find(c.reason), std::string::npos) << c.what << ": " << back.reason;
    }
}

struct ReplayFolderTest : ::testing::Test {
    std::string dir = zbtest::makeTempDir();
    ~ReplayFolderTest() override { std::filesystem::remove_all(dir); }
};

TEST_F(ReplayFolderTest, KeepsTheLastTenAndTheBest) {
    ReplayFolder folder(dir + "/replays");
    EXPECT_FALSE(folder.bestScore());
    std::string error;
    Replay r = sampleGame(false);
    for (int i = 1; i <= 13; ++i) {
        r.score = i * 100;
        const std::optional<std::string> path = folder.saveGame(*encodeReplay(r), error);
        ASSERT_TRUE(path) << error;
        // Saved as best in mid-run, so the later, higher scores show that saveGame leaves the best
        // alone: it stays 700 while games reach 1300.
        if (i == 7) {
            ASSERT_TRUE(folder.saveBest(*encodeReplay(r), error)) << error;
        }
    }
    const std::vector<std::string> kept = folder.games();
    ASSERT_EQ(kept.size(), 10u);
    // Games come oldest first. Of 13 saved, numbers 1 to 3 are gone and the numbering is not
    // restarted.
    EXPECT_EQ(std::filesystem::path(kept.front()).filename(), "game-00000004.zbr");
    EXPECT_EQ(std::filesystem::path(kept.back()).filename(), "game-00000013.zbr");
    EXPECT_EQ(readReplayFile(kept.back()).replay.score, 1300);
    EXPECT_EQ(folder.bestScore(), 700);
    // Nothing half-written is left behind.
    size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir + "/replays")) {
        EXPECT_EQ(e.path().extension(), ".zbr") << e.path();
        ++files;
    }
    // Ten games and the best.
    EXPECT_EQ(files, 11u);
}

TEST_F(ReplayFolderTest, ADamagedBestIsNoBest) {
    ReplayFolder folder(dir + "/replays");
    std::string error;
    ASSERT_TRUE(folder.saveBest(*encodeReplay(sampleGame(false)), error)) << error;
    // Opened for reading as well as writing, since out alone would empty the file and test
    // something else.
    std::fstream f(folder.bestPath(), std::ios::in | std::ios::out | std::ios::binary);
    // Byte 30 lies in the event count. The sample has 423 events, so that byte is 0 and '!' surely
    // changes it.
    f.seekp(30);
    f.put('!');
    // Closing flushes the byte to disk before bestScore reads the file.
    f.close();
    EXPECT_FALSE(folder.bestScore());
    EXPECT_EQ(readReplayFile(dir + "/nothing-here.zbr").reason, "cannot be read");
}

}  // namespace
