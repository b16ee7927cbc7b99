// The settings store: defaults, values surviving a reopen, and a damaged file moved aside.
#include "engine/settings_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "support/test_director.h"

namespace {

struct TempDir {
    std::string path = zbtest::makeTempDir();
    ~TempDir() {
        std::string cmd = "rm -rf '" + path + "'";
        [[maybe_unused]] int rc = std::system(cmd.c_str());
    }
    std::vector<std::string> list() const {
        std::vector<std::string> out;
        std::string cmd = "ls -1 '" + path + "'";
        FILE* p = popen(cmd.c_str(), "r");
        char buf[512];
        while (p && fgets(buf, sizeof buf, p)) {
            std::string s(buf);
            s.pop_back();
            out.push_back(s);
        }
        if (p) pclose(p);
        return out;
    }
};

std::string slurp(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

TEST(SettingsStore, UnwrittenKeysReadAsTheirDefault) {
    TempDir d;
    zb::SettingsStore s;
    ASSERT_TRUE(s.open(d.path + "/settings.db"));
    EXPECT_EQ(s.getInt("SCORE_1"), 0);
    EXPECT_EQ(s.getInt("SCORE_1", 7), 7);
    EXPECT_FALSE(s.has("SCORE_1"));
}

TEST(SettingsStore, ValuesSurviveReopenWithoutFlush) {
    TempDir d;
    {
        zb::SettingsStore s;
        ASSERT_TRUE(s.open(d.path + "/settings.db"));
        EXPECT_TRUE(s.setInt("SCORE_1", 123456));
        EXPECT_TRUE(s.setInt("SCORE_1", -5));  // overwrite
        EXPECT_TRUE(s.setInt("RANK_UID", 2147483647));
        EXPECT_TRUE(s.setString("name", "ねこ'; DROP TABLE settings; --"));
    }
    zb::SettingsStore s;
    ASSERT_TRUE(s.open(d.path + "/settings.db"));
    EXPECT_EQ(s.getInt("SCORE_1"), -5);
    EXPECT_EQ(s.getInt("RANK_UID"), 2147483647);
    EXPECT_EQ(s.getString("name"), "ねこ'; DROP TABLE settings; --");
    EXPECT_EQ(s.getInt("name", 3), 3);  // not a number: the default
}

TEST(SettingsStore, DamagedFileIsMovedAsideNeverOverwritten) {
    TempDir d;
    const std::string db = d.path + "/settings.db";
    const std::string junk(4096, 'x');
    for (int round = 0; round < 2; ++round) {
        std::ofstream(db, std::ios::binary | std::ios::trunc) << junk;
        zb::SettingsStore s;
        ASSERT_TRUE(s.open(db));
        EXPECT_FALSE(s.movedAside().empty());
        EXPECT_EQ(slurp(s.movedAside()), junk);
        EXPECT_EQ(s.getInt("SCORE_1"), 0);
        EXPECT_TRUE(s.setInt("SCORE_1", 10));
        EXPECT_EQ(s.getInt("SCORE_1"), 10);
    }
    // Two damaged files kept side by side under different names, plus the fresh store.
    int damaged = 0;
    for (auto& f : d.list())
        damaged += f.find("settings.db.damaged-") == 0 && f.find("-wal") == std::string::npos &&
                   f.find("-shm") == std::string::npos;
    EXPECT_EQ(damaged, 2);
}

TEST(SettingsStore, UnwritableDirectoryFailsToOpen) {
    zb::SettingsStore s;
    EXPECT_FALSE(s.open("/proc/zabolin-nowhere/settings.db"));
    EXPECT_FALSE(s.setInt("SCORE_1", 1));
}

}  // namespace
