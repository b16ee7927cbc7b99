/*
 * Puts replay bytes on disk, giving a file its final name once its data is synced. writeTemporary
 * writes beside the target; then writeFileAtomically renames the result over the old file, or
 * saveGame gives it the next free number, and a sync of the folder follows. No list is held in
 * memory: numberedGames reads the folder anew to find the next number and the games to remove.
 */
#include "replay/replay_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "replay/replay_codec.h"

namespace zabolin {
namespace {
constexpr const char* kGamePrefix = "game-";
constexpr const char* kReplayExtension = ".zbr";
constexpr int kNumberDigits = 8;
constexpr int kNameAttempts = 100;  // another copy of the game may take a number meanwhile

// Reads errno, so call it straight after the failure and before any clean-up such as close or
// unlink, which may set errno anew.
std::string why(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

// The number of a kept game's file name, or -1 for any other file.
long gameNumber(const std::string& name) {
    // The exact length, 5 + 8 + 4 = 17, is tested first, which keeps the comparisons and indexes
    // below in range. The name game-00000042.zbr gives 42; best.zbr and the temporary files give
    // -1, so they are neither counted nor pruned.
    const std::string prefix = kGamePrefix, ext = kReplayExtension;
    if (name.size() != prefix.size() + kNumberDigits + ext.size() || name.rfind(prefix, 0) != 0 ||
        name.compare(name.size() - ext.size(), ext.size(), ext) != 0)
        return -1;
    long n = 0;
    for (size_t i = prefix.size(); i < prefix.size() + kNumberDigits; ++i) {
        if (name[i] < '0' || name[i] > '9') return -1;
        n = n * 10 + (name[i] - '0');
    }
    return n;
}

std::string gameName(long number) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s%0*ld%s", kGamePrefix, kNumberDigits, number,
                  kReplayExtension);
    return buf;
}

// A new name belongs to the folder, not the file, so the file's own sync does not cover it.
// Failures go unreported, as the file is in place by then.
void syncDir(const std::string& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

std::string dirOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

// The bytes, whole and synced, in a temporary file beside `path`; its name, or "" with `error`.
std::string writeTemporary(const std::string& path, const std::string& bytes, std::string& error) {
    // The process id keeps two running copies apart. It has to be the same folder because rename
    // and link do not cross file systems.
    const std::string tmp = path + ".tmp-" + std::to_string(::getpid());
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = why("cannot create", tmp);
        return "";
    }
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = why("cannot write", tmp);
            ::close(fd);
            ::unlink(tmp.c_str());
            return "";
        }
        done += static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        error = why("cannot sync", tmp);
        ::unlink(tmp.c_str());
        return "";
    }
    return tmp;
}
}  // namespace

bool writeFileAtomically(const std::string& path, const std::string& bytes, std::string& error) {
    const std::string tmp = writeTemporary(path, bytes, error);
    if (tmp.empty()) return false;
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        error = why("cannot put in place", path);
        ::unlink(tmp.c_str());
        return false;
    }
    syncDir(dirOf(path));
    return true;
}

bool ReplayFolder::ensureDir(std::string& error) const {
    if (::mkdir(dir_.c_str(), 0755) == 0 || errno == EEXIST) return true;
    error = why("cannot make the folder", dir_);
    return false;
}

// The kept games' numbers and paths, oldest first.
static std::vector<std::pair<long, std::string>> numberedGames(const std::string& dir) {
    std::vector<std::pair<long, std::string>> found;
    std::error_code ec;
    // With ec given, a folder that is not there yet yields no entries instead of an exception.
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        const std::string name = entry.path().filename().string();
        if (const long n = gameNumber(name); n >= 0) found.emplace_back(n, entry.path().string());
    }
    std::sort(found.begin(), found.end());
    return found;
}

std::vector<std::string> ReplayFolder::games() const {
    std::vector<std::string> paths;
    for (auto& f : numberedGames(dir_)) paths.push_back(std::move(f.second));
    return paths;
}

std::optional<std::string> ReplayFolder::saveGame(const std::string& bytes, std::string& error) {
    if (!ensureDir(error)) return std::nullopt;
    const auto before = numberedGames(dir_);
    // Counts on from the highest number, not from how many files there are: games 3 to 12 give 13.
    long next = before.empty() ? 1 : before.back().first + 1;
    const std::string tmp = writeTemporary(dir_ + "/" + kGamePrefix + "new", bytes, error);
    if (tmp.empty()) return std::nullopt;
    // A hard link never replaces a file: a number another copy of the game took is skipped. A
    // file system without hard links gets a rename to a name that is free.
    std::string path;
    for (int attempt = 0; attempt < kNameAttempts && path.empty(); ++attempt, ++next) {
        const std::string candidate = dir_ + "/" + gameName(next);
        if (::link(tmp.c_str(), candidate.c_str()) == 0) {
            path = candidate;
        } else if (errno == EPERM || errno == EOPNOTSUPP) {
            if (::access(candidate.c_str(), F_OK) == 0) continue;
            if (::rename(tmp.c_str(), candidate.c_str()) == 0) path = candidate;
            break;
        } else if (errno != EEXIST) {
            break;
        }
    }
    if (path.empty()) error = why("cannot name the replay in", dir_);
    ::unlink(tmp.c_str());
    // The temporary name is gone by now. After a link the data lives on under its number; after a
    // rename there was nothing left to remove.
    if (path.empty()) return std::nullopt;
    syncDir(dir_);
    const std::vector<std::string> now = games();
    // Written as a sum because now.size() - kKeptReplays would wrap below ten files. With 12
    // files, indexes 0 and 1 go, the two oldest; with 7, none.
    for (size_t i = 0; i + kKeptReplays < now.size(); ++i) ::unlink(now[i].c_str());
    return path;
}

bool ReplayFolder::saveBest(const std::string& bytes, std::string& error) {
    return ensureDir(error) && writeFileAtomically(bestPath(), bytes, error);
}

// A missing file and a damaged one both give nothing. The whole replay is decoded, so a score
// comes back only from a file that passed the checks.
std::optional<int32_t> ReplayFolder::bestScore() const {
    const ReplayReadResult r = readReplayFile(bestPath());
    if (r.status != ReplayReadStatus::Ok) return std::nullopt;
    return r.replay.score;
}

}  // namespace zabolin
