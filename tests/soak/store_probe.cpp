// The kill soak's look at a settings store left by a killed game: SQLite's full integrity check
// of the file as it lies, then the game's own SettingsStore opening it. Prints one JSON object:
// {"integrity":"ok","opened":true,"moved_aside":"","saving":true,"values":{"SCORE_1":"4500",...}}
// with null for a key that is not stored. Run it on a copy: opening folds the log into the file.
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "app/settings_keys.h"
#include "engine/log.h"
#include "engine/settings_store.h"

namespace {

std::string quoted(const std::string& s) {
    std::string out = "\"";
    for (const char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        if (static_cast<unsigned char>(c) < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
            continue;
        }
        out += c;
    }
    return out + "\"";
}

// "ok", or what SQLite found wrong; "absent" when the game was killed before it made the file.
std::string integrity(const std::string& path) {
    if (::access(path.c_str(), F_OK) != 0) return "absent";
    sqlite3* db = nullptr;
    std::string verdict;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        verdict = std::string("cannot open: ") + sqlite3_errmsg(db);
    } else {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK) {
            while (sqlite3_step(st) == SQLITE_ROW) {
                const unsigned char* line = sqlite3_column_text(st, 0);
                verdict += verdict.empty() ? "" : "; ";
                verdict += line ? reinterpret_cast<const char*>(line) : "";
            }
        }
        sqlite3_finalize(st);
        if (verdict.empty()) verdict = sqlite3_errmsg(db);
    }
    sqlite3_close(db);
    return verdict;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: store_probe SETTINGS_FILE\n");
        return 2;
    }
    const std::string path = argv[1];
    zb::log::setLevel(zb::log::Level::Error);
    const std::string verdict = integrity(path);
    zb::SettingsStore store;
    const bool opened = store.open(path);
    std::string values;
    for (const char* key : zabolin::keys::kAll) {
        values += values.empty() ? "" : ",";
        values += quoted(key) + ":" + (store.has(key) ? quoted(store.getString(key)) : "null");
    }
    std::printf("{\"integrity\":%s,\"opened\":%s,\"moved_aside\":%s,\"saving\":%s,\"values\":{%s}}\n",
                quoted(verdict).c_str(), opened ? "true" : "false",
                quoted(store.movedAside()).c_str(), store.saving() ? "true" : "false",
                values.c_str());
    return 0;
}
