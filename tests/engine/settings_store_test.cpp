// The settings store: defaults, values surviving a reopen, a damaged file moved aside, and a
// healthy file that merely cannot be written now (locked, full, read-only) left untouched.
#include "engine/settings_store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "engine/log.h"
#include "support/child_process.h"
#include "support/faulty_vfs.h"
#include "support/test_director.h"

namespace {

// Owns one fresh directory per test and deletes it when the test ends. Tests declare it before
// their stores, so destruction in reverse order closes the databases before their directory is
// deleted. Copying it would delete the directory twice, so helpers take it by reference.
struct TempDir {
    std::string path = zbtest::makeTempDir();
    ~TempDir() {
        std::string cmd = "rm -rf '" + path + "'";
        [[maybe_unused]] int rc = std::system(cmd.c_str());
    }
    // Returns bare names without the directory, which lets callers match on how a name begins.
    std::vector<std::string> list() const {
        std::vector<std::string> out;
        std::string cmd = "ls -1 '" + path + "'";
        FILE* p = popen(cmd.c_str(), "r");
        char buf[512];
        while (p && fgets(buf, sizeof buf, p)) {
            std::string s(buf);
            // fgets keeps the newline that ends each name; drop it.
            s.pop_back();
            out.push_back(s);
        }
        if (p) pclose(p);
        return out;
    }
};

// Reads in binary so contents compare byte for byte. A file that cannot be opened reads as an
// empty string.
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

// The inner scope closes the first store through its destructor alone. The values include the
// largest 32-bit integer, and text with a quote that would end an SQL literal if it were pasted
// into the statement.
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
        // The temporary stream is closed at the end of this statement, so all the junk is in the
        // file before the store opens it. In round two this overwrites the healthy store that
        // round one left under the same name.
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
    // Each match adds 1. SQLite's -wal and -shm companions are skipped so that one damaged
    // database counts once, and the fresh settings.db lacks the prefix.
    for (auto& f : d.list())
        damaged += f.find("settings.db.damaged-") == 0 && f.find("-wal") == std::string::npos &&
                   f.find("-shm") == std::string::npos;
    EXPECT_EQ(damaged, 2);
}

// Nobody can create directories under /proc, not even root, so the open fails whichever user runs
// the test.
TEST(SettingsStore, UnwritableDirectoryFailsToOpen) {
    zb::SettingsStore s;
    EXPECT_FALSE(s.open("/proc/zabolin-nowhere/settings.db"));
    EXPECT_FALSE(s.setInt("SCORE_1", 1));
}

// A store holding 100/50/20, written and closed as the game leaves it.
std::string storeWithScores(const TempDir& d) {
    const std::string db = d.path + "/settings.db";
    zb::SettingsStore s;
    // EXPECT rather than ASSERT: a failed ASSERT returns without a value, which a function
    // returning a string cannot do.
    EXPECT_TRUE(s.open(db));
    s.setInt("SCORE_1", 100);
    s.setInt("SCORE_2", 50);
    s.setInt("SCORE_3", 20);
    return db;
}

// Counts companions too, unlike the loop above: callers expect 0, meaning that nothing at all was
// moved.
int damagedFiles(const TempDir& d) {
    int n = 0;
    for (auto& f : d.list()) n += f.find(".damaged-") != std::string::npos;
    return n;
}

// Damage of the file itself, each of which must be set aside (and nothing else may be).
TEST(SettingsStore, OnlyRealDamageIsSetAside) {
    const struct {
        const char* what;
        std::function<void(const std::string& db)> spoil;
    } cases[] = {
        {"not a database",
         [](const std::string& db) { std::ofstream(db) << std::string(2048, 'x'); }},
        {"wrong layout",
         [](const std::string& db) {
             // Starting from no file, the CREATE cannot collide with the existing settings table.
             // The result is a valid database whose columns are k and v instead of key and value.
             std::remove(db.c_str());
             sqlite3* h = nullptr;
             sqlite3_open(db.c_str(), &h);
             sqlite3_exec(h, "CREATE TABLE settings (k TEXT, v TEXT)", nullptr, nullptr, nullptr);
             sqlite3_close(h);
         }},
        {"malformed pages",
         [](const std::string& db) {
             std::fstream f(db, std::ios::in | std::ios::out | std::ios::binary);
             // The offset relies on 4096-byte pages. Bytes 4104 to 5603 are overwritten, so the
             // first page, with the file header and schema, stays intact. Opening for both reading
             // and writing keeps the rest of the file.
             f.seekp(4096 + 8);  // inside the table's page, past its header
             const std::string junk(1500, '\xff');
             f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
         }},
        // Found by fuzzing: one letter of a key changed in the table but not in its index. The
        // pages are well formed, but a write no longer finds the row it replaces, so what was
        // written is not what is read back.
        {"a row its index does not hold",
         [](const std::string& db) {
             std::string bytes = slurp(db);
             // Both names are seven bytes long, so nothing after them shifts. If the key were
             // still only in the journal, find would return npos and replace would throw.
             bytes.replace(bytes.find("SCORE_1"), 7, "SCORC_1");  // the table's copy comes first
             std::ofstream(db, std::ios::binary) << bytes;
         }},
    };
    for (const auto& c : cases) {
        TempDir d;
        const std::string db = storeWithScores(d);
        {
            zb::SettingsStore s;  // fold the journal in, so the spoiling hits the main file
            s.open(db);
            s.flush();
        }
        c.spoil(db);
        zb::SettingsStore s;
        ASSERT_TRUE(s.open(db)) << c.what;
        EXPECT_FALSE(s.movedAside().empty()) << c.what;
        EXPECT_TRUE(s.saving()) << c.what;
        // The old store held 100 here, so 0 shows that reads come from a fresh one.
        EXPECT_EQ(s.getInt("SCORE_1"), 0) << c.what;
        EXPECT_TRUE(s.setInt("SCORE_1", 7)) << c.what;
    }
}

// Another program holds the store with an exclusive lock for longer than we wait.
TEST(SettingsStore, LockedStoreIsWaitedForThenLeftUntouched) {
    TempDir d;
    const std::string db = storeWithScores(d);
    // The child reports on ready once it holds the lock, and waits on release before it lets go.
    int ready[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    const pid_t holder = fork();
    if (holder == 0) {
        sqlite3* h = nullptr;
        sqlite3_open(db.c_str(), &h);
        sqlite3_exec(h,
                     "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; "
                     "UPDATE settings SET value = '1' WHERE key = 'SCORE_1'",
                     nullptr, nullptr, nullptr);
        char c = 'L';
        [[maybe_unused]] ssize_t w = write(ready[1], &c, 1);
        [[maybe_unused]] ssize_t r = read(release[0], &c, 1);  // ends without committing
        // Ends the child at once, without running its copy of d's destructor, which would delete
        // the directory the parent is still using.
        _exit(0);
    }
    char c = 0;
    // Blocks until the lock is held; otherwise the store below might open first and find nothing
    // locked.
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    std::vector<std::string> lines;
    zb::log::setSink([&](zb::log::Level, const std::string& l) { lines.push_back(l); });
    {
        zb::SettingsStore s;
        s.setBusyWait(50);
        ASSERT_TRUE(s.open(db));
        EXPECT_TRUE(s.movedAside().empty());
        EXPECT_FALSE(s.saving());
        EXPECT_NE(s.problem().find("locked"), std::string::npos) << s.problem();
        EXPECT_FALSE(s.setInt("SOUNDFLG", 1));
        EXPECT_EQ(s.getInt("SOUNDFLG"), 1);  // kept for the rest of the run
    }
    // The sink refers to lines, so it is replaced before lines goes out of scope, but after the
    // store has closed, so that messages from closing count too.
    zb::log::setSink({});
    [[maybe_unused]] ssize_t w = write(release[1], &c, 1);
    // Once the child is gone its lock is too, and its uncommitted '1' is dropped, so the reopened
    // store must read 100.
    waitpid(holder, nullptr, 0);
    EXPECT_EQ(damagedFiles(d), 0);
    ASSERT_EQ(lines.size(), 1u) << "one line naming the file and the reason";
    EXPECT_NE(lines[0].find(db), std::string::npos);
    zb::SettingsStore again;
    ASSERT_TRUE(again.open(db));
    EXPECT_EQ(again.getInt("SCORE_1"), 100);
}

TEST(SettingsStore, FullDiskLeavesTheFileAndKeepsChangesInMemory) {
    TempDir d;
    const std::string db = storeWithScores(d);
    // The failing writes are set up in a child process, so the parent can reopen the file normally
    // afterwards.
    const auto r = zbtest::inChild([&](FILE* report) {
        zbtest::faulty_vfs::install();
        zb::SettingsStore s;
        if (!s.open(db)) return 1;
        // Switched on only after the open has succeeded, so the transaction is what meets the full
        // disk. Its 900/100/50 must stay readable in memory while the file keeps 100/50/20.
        zbtest::faulty_vfs::failWrites(true);
        const bool saved = s.transaction([](zb::SettingsStore& t) {
            t.setInt("SCORE_1", 900);
            t.setInt("SCORE_2", 100);
            t.setInt("SCORE_3", 50);
        });
        fprintf(report, "saved=%d saving=%d memory=%d,%d,%d moved=%d problem=%s", saved, s.saving(),
                s.getInt("SCORE_1"), s.getInt("SCORE_2"), s.getInt("SCORE_3"),
                !s.movedAside().empty(), s.problem().c_str());
        return 0;
    });
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("saved=0 saving=0 memory=900,100,50 moved=0"), std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("full"), std::string::npos) << r.output;
    EXPECT_EQ(damagedFiles(d), 0);
    zb::SettingsStore after;
    ASSERT_TRUE(after.open(db));
    EXPECT_EQ(after.getInt("SCORE_1"), 100);
    EXPECT_EQ(after.getInt("SCORE_3"), 20);
}

// No room on the disk from the start, with no shared-memory file beside the store: it cannot be
// opened as usual at all, yet what it holds is read, from the file as a clean exit left it or
// with the journal a crash left behind. Nothing is set aside, the file is not touched, and this
// run's changes live in memory.
TEST(SettingsStore, FullDiskFromTheStartStillReadsTheStoredValues) {
    const struct {
        const char* what;
        bool crashed;  // a best saved by a run that never closed the store
        const char* read;
    } cases[] = {
        {"closed cleanly", false, "scores=100,50,20 tuto=1"},
        {"journal left by a crash", true, "scores=300,50,20 tuto=1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir d;
        const std::string db = storeWithScores(d);
        {
            zb::SettingsStore s;
            ASSERT_TRUE(s.open(db));
            s.setInt("TUTOFLG", 1);
        }
        if (c.crashed) {
            const auto crash = zbtest::inChild([&](FILE*) {
                auto* s = new zb::SettingsStore;  // never closed: the process just ends
                return s->open(db) && s->setInt("SCORE_1", 300) ? 0 : 1;
            });
            ASSERT_EQ(crash.status, 0);
        }
        std::vector<std::string> files = d.list();
        std::vector<std::string> before;
        for (const std::string& f : files) before.push_back(slurp(d.path + "/" + f));
        const auto r = zbtest::inChild([&](FILE* report) {
            zbtest::faulty_vfs::install();
            zbtest::faulty_vfs::failWrites(true);
            int lines = 0;
            zb::log::setSink([&](zb::log::Level, const std::string&) { ++lines; });
            zb::SettingsStore s;
            if (!s.open(db)) return 1;
            const bool wrote = s.setInt("SOUNDFLG", 1);
            fprintf(report,
                    "scores=%d,%d,%d tuto=%d wrote=%d sound=%d saving=%d moved=%d lines=%d %s",
                    s.getInt("SCORE_1"), s.getInt("SCORE_2"), s.getInt("SCORE_3"),
                    s.getInt("TUTOFLG"), wrote, s.getInt("SOUNDFLG"), s.saving(),
                    !s.movedAside().empty(), lines, s.problem().c_str());
            return 0;
        });
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_NE(r.output.find(std::string(c.read) + " wrote=0 sound=1 saving=0 moved=0 lines=1"),
                  std::string::npos)
            << r.output;
        EXPECT_NE(r.output.find("disk I/O error"), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("defaults"), std::string::npos) << r.output;
        EXPECT_EQ(damagedFiles(d), 0);
        for (size_t i = 0; i < files.size(); ++i)
            EXPECT_EQ(slurp(d.path + "/" + files[i]), before[i]) << files[i] << " was changed";
        // The ordinary attempt to open it may leave an empty journal, as SQLite does; no more.
        for (const std::string& f : d.list()) {
            if (std::find(files.begin(), files.end(), f) == files.end()) {
                EXPECT_EQ(slurp(d.path + "/" + f), "") << f << " was added";
            }
        }
    }
}

// Root may write any file, so the tests of files a player cannot write become nobody first (their
// stores lie under /tmp, which nobody reaches wherever the checkout is), or skip where they cannot.
constexpr uid_t kNobody = 65534;
constexpr int kCannotDrop = 77;
#define SKIP_IF_CANNOT_DROP(r) \
    if ((r).status == kCannotDrop) GTEST_SKIP() << "root cannot become uid 65534 here (no such user)"

// A store that can be neither written nor read says that this run starts from the defaults.
TEST(SettingsStore, AStoreThatCannotBeReadEitherSaysTheRunStartsFromDefaults) {
    TempDir d;
    const std::string db = storeWithScores(d);
    ASSERT_EQ(chmod(d.path.c_str(), 0777), 0);
    ASSERT_EQ(chmod(db.c_str(), 0), 0);
    const auto r = zbtest::inChild([&](FILE* report) {
        if (geteuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) return kCannotDrop;
        zb::SettingsStore s;
        if (!s.open(db)) return 1;
        fprintf(report, "score=%d saving=%d %s", s.getInt("SCORE_1"), s.saving(),
                s.problem().c_str());
        return 0;
    });
    SKIP_IF_CANNOT_DROP(r);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("score=0 saving=0"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("starts from the defaults"), std::string::npos) << r.output;
    chmod(db.c_str(), 0644);
    EXPECT_EQ(damagedFiles(d), 0);
}

// A file the player cannot write (mode 444), opened as an ordinary user, in a folder they may
// write (where the journal's shared-memory file can be made) or may not.
TEST(SettingsStore, ReadOnlyFileIsReadAndNeverSetAside) {
    for (const mode_t folder : {0777, 0555}) {
        SCOPED_TRACE(folder);
        TempDir d;
        const std::string db = storeWithScores(d);
        ASSERT_EQ(chmod(d.path.c_str(), folder), 0);
        ASSERT_EQ(chmod(db.c_str(), 0444), 0);
        const auto r = zbtest::inChild([&](FILE* report) {
            if (geteuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) return kCannotDrop;
            zb::SettingsStore s;
            if (!s.open(db)) return 1;
            const bool wrote = s.setInt("SCORE_1", 5);
            fprintf(report, "read=%d wrote=%d memory=%d saving=%d moved=%d problem=%s", 100, wrote,
                    s.getInt("SCORE_1"), s.saving(), !s.movedAside().empty(), s.problem().c_str());
            return s.getInt("SCORE_2") == 50 ? 0 : 3;
        });
        SKIP_IF_CANNOT_DROP(r);
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_NE(r.output.find("wrote=0 memory=5 saving=0 moved=0"), std::string::npos)
            << r.output;
        EXPECT_NE(r.output.find(db), std::string::npos) << r.output;
        EXPECT_EQ(damagedFiles(d), 0);
        chmod(d.path.c_str(), 0777);
        chmod(db.c_str(), 0644);
        zb::SettingsStore after;
        ASSERT_TRUE(after.open(db));
        EXPECT_EQ(after.getInt("SCORE_1"), 100);
    }
}

TEST(SettingsStore, ValueThatIsNoIntegerIsLoggedOnceByKey) {
    TempDir d;
    zb::SettingsStore s;
    ASSERT_TRUE(s.open(d.path + "/settings.db"));
    s.setString("SCORE_1", "12abc");
    // This is 2^32, which cut to 32 bits would also read as 0. The returned value therefore proves
    // little; the log line shows that the number was refused.
    s.setString("SCORE_2", "4294967296");
    std::vector<std::string> lines;
    zb::log::setSink([&](zb::log::Level, const std::string& l) { lines.push_back(l); });
    EXPECT_EQ(s.getInt("SCORE_1"), 0);
    EXPECT_EQ(s.getInt("SCORE_1"), 0);
    EXPECT_EQ(s.getInt("SCORE_2"), 0);
    zb::log::setSink({});
    // Three reads give two lines, because the repeated read of SCORE_1 stays silent.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("\"SCORE_1\""), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("\"SCORE_2\""), std::string::npos) << lines[1];
}

// Two stores open on one file each answer from what they last saw. Starting a transaction
// refreshes that view: a reads 100 before it and 555 inside it.
TEST(SettingsStore, TransactionReadsWhatAnotherCopyStored) {
    TempDir d;
    const std::string db = storeWithScores(d);
    zb::SettingsStore a, b;
    ASSERT_TRUE(a.open(db));
    ASSERT_TRUE(b.open(db));
    ASSERT_TRUE(b.setInt("SCORE_1", 555));
    EXPECT_EQ(a.getInt("SCORE_1"), 100);  // outside a transaction: what this copy last saw
    int seen = 0;
    EXPECT_TRUE(a.transaction([&](zb::SettingsStore& t) { seen = t.getInt("SCORE_1"); }));
    EXPECT_EQ(seen, 555);
}

}  // namespace
