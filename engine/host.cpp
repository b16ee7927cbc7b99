/*
 * Answers the game's questions about the desktop from environment variables, small text files and
 * the file system, and hands addresses and files to xdg-open. Most lookups try several sources in
 * order and end in a fixed fallback. DesktopHost settles its data directory and language at
 * construction without touching the disk; prepareWritableDir() is what creates and tests that
 * directory. The pictures folder is looked up afresh on each call until one is set. Both open
 * methods check their argument first and then share one spawning helper.
 */
#include "engine/host.h"

#include <SDL.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include "engine/log.h"

extern char** environ;

namespace zb {

std::string languageFromLocale(const std::string& locale) {
    std::string code;
    for (char c : locale) {
        // The first non-letter ends the code, so "pt_BR.UTF-8" gives "pt" and "C.UTF-8" gives "c",
        // which becomes "en" below. The cast matters because isalpha is undefined for negative
        // char values.
        if (!std::isalpha(static_cast<unsigned char>(c))) break;
        code += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (code.empty() || code == "c" || code == "posix") return "en";
    return code;
}

std::string environmentLanguage() {
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(var);
        // A variable set to nothing counts as unset and the next one is tried, but "C" in LC_ALL
        // is an answer and ends the search with "en".
        if (v && *v) return languageFromLocale(v);
    }
    return "en";
}

namespace {
// Line breaks and other control characters never belong in what is handed to xdg-open.
bool hasControlCharacter(const std::string& s) {
    // Compared as unsigned, so the bytes of UTF-8 letters, negative where char is signed, are not
    // mistaken for control characters.
    for (char c : s)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return true;
    return false;
}
}  // namespace

bool isWebAddress(const std::string& url) {
    auto starts = [&](const char* p) {
        return url.rfind(p, 0) == 0 && url.size() > std::strlen(p);
    };
    return !hasControlCharacter(url) && (starts("http://") || starts("https://"));
}

std::string configFilePath() {
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x == '/')
        return std::string(x) + "/zabolin/zabolin.conf";
    if (const char* h = std::getenv("HOME"); h && *h == '/')
        return std::string(h) + "/.config/zabolin/zabolin.conf";
    return "";
}

namespace {
std::string trimSpaces(const std::string& s) {
    // Including \r lets a file with Windows line endings read the same as any other.
    const size_t first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}
}  // namespace

ConfigFile readConfigFile(const std::string& path, const std::set<std::string>& knownKeys) {
    ConfigFile config;
    config.path = path;
    if (path.empty()) return config;
    std::ifstream in(path);
    std::string line;
    // The number advances on skipped lines as well, so warnings match what an editor shows.
    for (int number = 1; in && std::getline(in, line); ++number) {
        const std::string l = trimSpaces(line);
        if (l.empty() || l.front() == '#') continue;
        const std::string where = path + ":" + std::to_string(number) + ": ";
        // Only the first "=" splits the line: "a = b=c" gives key "a" and value "b=c". A "#"
        // further along a line stays part of the value.
        const size_t eq = l.find('=');
        if (eq == std::string::npos) {
            config.warnings.push_back(where + "not a key=value line; ignored");
            continue;
        }
        const std::string key = trimSpaces(l.substr(0, eq));
        if (!knownKeys.count(key)) {
            config.warnings.push_back(where + "unknown key \"" + key + "\"; ignored");
            continue;
        }
        // When a key is repeated the last line wins, and its number replaces the earlier one.
        config.values[key] = trimSpaces(l.substr(eq + 1));
        config.lines[key] = number;
    }
    return config;
}

namespace {
std::string defaultDataDir() {
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x == '/')
        return std::string(x) + "/zabolin";
    if (const char* h = std::getenv("HOME"); h && *h)
        return std::string(h) + "/.local/share/zabolin";
    return "./zabolin-data";
}
}  // namespace

bool makePrivateDirs(const std::string& path) {
    std::string cur;
    for (size_t i = 0; i <= path.size(); ++i) {
        // Cuts at every slash and at the end, so "/a/b" creates "/a" and then "/a/b". Skipping
        // index 0 avoids a mkdir of the empty string for the leading slash.
        if (i == path.size() || (path[i] == '/' && i > 0)) {
            cur = path.substr(0, i);
            if (::mkdir(cur.c_str(), 0700) != 0 && errno != EEXIST) return false;
        }
    }
    struct stat st;
    // mkdir also reports EEXIST for a plain file, so the final check makes sure a directory is
    // there.
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

namespace {
// The value of `XDG_PICTURES_DIR="$HOME/Pictures"` in a user-dirs.dirs file; empty when absent.
std::string picturesDirFromUserDirs(const std::string& file, const std::string& home) {
    FILE* f = std::fopen(file.c_str(), "r");
    if (!f) return "";
    std::string found;
    char line[4096];
    const std::string key = "XDG_PICTURES_DIR=\"";
    while (std::fgets(line, sizeof line, f)) {
        std::string l(line);
        // The key must open the line, which passes over commented-out entries.
        if (l.rfind(key, 0) != 0) continue;
        const size_t end = l.find('"', key.size());
        if (end == std::string::npos) continue;
        std::string v = l.substr(key.size(), end - key.size());
        // Drops the five characters of "$HOME": with home "/home/a", "$HOME/Bilder" becomes
        // "/home/a/Bilder".
        if (v.rfind("$HOME", 0) == 0) v = home + v.substr(5);
        if (!v.empty() && v.front() == '/') found = v;
    }
    std::fclose(f);
    return found;
}
}  // namespace

std::string desktopPicturesDir() {
    if (const char* x = std::getenv("XDG_PICTURES_DIR"); x && *x == '/') return x;
    const char* h = std::getenv("HOME");
    const std::string home = h && *h == '/' ? h : "";
    const char* c = std::getenv("XDG_CONFIG_HOME");
    const std::string config = c && *c == '/' ? c : home + "/.config";
    if (std::string d = picturesDirFromUserDirs(config + "/user-dirs.dirs", home); !d.empty())
        return d;
    return home.empty() ? "./Pictures" : home + "/Pictures";
}

std::string DesktopHost::picturesDir() const {
    // A folder that was set is used exactly as given; "/Zabolin" is added only to the looked-up
    // one.
    return pictures_.empty() ? desktopPicturesDir() + "/Zabolin" : pictures_;
}

DesktopHost::DesktopHost(std::string dataDir, std::string language)
    : dir_(dataDir.empty() ? defaultDataDir() : std::move(dataDir)),
      language_(language.empty() ? environmentLanguage() : languageFromLocale(language)) {}

bool DesktopHost::prepareWritableDir(std::string& error) const {
    if (!makePrivateDirs(dir_)) {
        error = "cannot create the data directory " + dir_ + ": " + std::strerror(errno);
        return false;
    }
    const std::string probe = dir_ + "/.write-test";
    // Really creating a file also catches cases such as a read-only file system, where an existing
    // directory passes the step above. O_TRUNC accepts a probe left by an earlier run.
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) {
        error = "cannot write in the data directory " + dir_ + ": " + std::strerror(errno);
        return false;
    }
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

namespace {
// An argument vector, never a shell: what is opened cannot become a command.
bool spawnXdgOpen(const std::string& what) {
    std::string prog = "xdg-open";
    std::string arg = what;
    char* argv[] = {prog.data(), arg.data(), nullptr};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // posix_spawnp searches PATH and returns the error number itself, which is why the log uses rc
    // and not errno.
    const int rc = posix_spawnp(&pid, "xdg-open", &fa, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) {
        ZB_LOGW("cannot start xdg-open: %s", std::strerror(rc));
        return false;
    }
    // xdg-open hands over to the browser or viewer and exits; reap it off the frame thread.
    std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
    // True means only that xdg-open started; its exit status is not looked at.
    return true;
}
}  // namespace

bool isOpenableFile(const std::string& path) {
    if (path.empty() || path.front() != '/' || hasControlCharacter(path)) return false;
    struct stat st;
    // stat follows symbolic links, so a link to a regular file passes, while directories and
    // devices do not.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DesktopHost::openUrl(const std::string& url) {
    if (!isWebAddress(url)) {
        ZB_LOGW("not opening %s: only web addresses are opened", log::address(url).c_str());
        return false;
    }
    return spawnXdgOpen(url);
}

bool DesktopHost::openFile(const std::string& path) {
    if (!isOpenableFile(path)) {
        ZB_LOGW("not opening \"%s\": not a file the game wrote", path.c_str());
        return false;
    }
    return spawnXdgOpen(path);
}

bool DesktopHost::setClipboard(const std::string& text) {
    // SDL's clipboard needs the video subsystem, so a run without it reports false.
    // SDL_SetClipboardText returns 0 on success.
    return SDL_WasInit(SDL_INIT_VIDEO) && SDL_SetClipboardText(text.c_str()) == 0;
}

}  // namespace zb
