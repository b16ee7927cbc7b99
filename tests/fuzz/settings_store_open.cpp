// The settings store opening a file left in any state: the input is the file (and, when its
// first byte says so, the write-ahead log beside it). Opening always succeeds; a damaged file is
// moved aside whole and a fresh store starts empty; and whatever was opened, a group of values
// written together that the store says it saved is read back, all of it, by the next run.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/log.h"
#include "engine/settings_store.h"
#include "fuzz_support.h"

namespace {

std::string dir;
const char* const kScores[] = {"SCORE_1", "SCORE_2", "SCORE_3"};

void writeFile(const std::string& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void clearDir() {
    for (const auto& e : std::filesystem::directory_iterator(dir)) std::filesystem::remove(e.path());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zb::log::setLevel(zb::log::Level::Error);
    char pattern[] = "/dev/shm/zbfuzz-store-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    dir = made ? made : "/tmp";
    return 0;
}

// Byte 0: bit 0 set when a log follows; then two bytes (little end first) give the length of
// the file, the rest is the log. Without the bit, everything after byte 0 is the file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    clearDir();
    const std::string path = dir + "/settings.db";
    const std::string_view all(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string_view file = all, log;
    if ((data[0] & 1) && all.size() >= 2) {
        const size_t length = static_cast<uint8_t>(all[0]) | static_cast<size_t>(static_cast<uint8_t>(all[1])) << 8;
        file = all.substr(2, length);
        log = all.substr(std::min(all.size(), 2 + length));
        writeFile(path + "-wal", log);
    }
    writeFile(path, file);
    int32_t scores[3] = {};

    {
        zb::SettingsStore store;
        ZB_FUZZ_CHECK(store.open(path));
        if (!store.movedAside().empty()) {
            // Kept for a person to look at (unchanged, when no log could have been folded into
            // it); the fresh store knows nothing of it.
            ZB_FUZZ_CHECK(std::filesystem::exists(store.movedAside()));
            if (log.empty()) ZB_FUZZ_CHECK(readFile(store.movedAside()) == file);
            ZB_FUZZ_CHECK(!store.has("SCORE_1") && !store.has("TUTOFLG"));
        }
        for (const char* key : {"SOUNDFLG", "TUTOFLG", "SCORE_1", "SCORE_2", "SCORE_3", "REVIEWCNT",
                                "REVIEWNO", "RANK_UID", "RANK_POLICY"})
            (void)store.getInt(key);
        const int32_t before = store.getInt("SCORE_1");
        const bool committed = store.transaction([&](zb::SettingsStore& s) {
            s.setInt("SCORE_3", s.getInt("SCORE_2"));
            s.setInt("SCORE_2", before);
            s.setInt("SCORE_1", before == INT32_MAX ? 0 : before + 1);
        });
        ZB_FUZZ_CHECK(store.getInt("SCORE_2") == before);
        for (size_t i = 0; i < 3; ++i) scores[i] = store.getInt(kScores[i]);
        store.setString("RANK_NAME", "Tama");
        if (!committed || !store.saving()) return 0;
        store.flush();
    }
    zb::SettingsStore again;
    ZB_FUZZ_CHECK(again.open(path));
    ZB_FUZZ_CHECK(again.movedAside().empty() && again.saving());
    ZB_FUZZ_CHECK(again.getString("RANK_NAME") == "Tama");
    for (size_t i = 0; i < 3; ++i) ZB_FUZZ_CHECK(again.getInt(kScores[i]) == scores[i]);
    return 0;
}
