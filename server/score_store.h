// Where the ranking lives: each player's id, name and best score, behind one small interface so
// the handlers never see how it is stored. SqliteScoreStore keeps it in one file on one machine;
// a shared back end for several server instances implements the same calls.
//
// Players come into being on their first score or name: an id of 0, or one the store never
// issued, gets a fresh random id (a client cannot pick its own). The ranking orders players by
// best score, higher first, and equal scores by who reached that score first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "server/id_source.h"

namespace zabolin::server {

inline constexpr int32_t kMaxScore = 2147483647;

// What the server made of the replay sent with a player's best. Any new best starts unchecked.
enum class ReplayMark : int {
    None = 0,      // no replay checked for this best (yet)
    Verified = 1,  // a replay reached exactly this best
    Disputed = 2,  // the replay sent for this best reached another score
};

// Which bests the public page shows: every one but the disputed, or only those a replay proved.
enum class PublicBests { All, Verified };

struct RankedPlayer {
    int64_t rank = 0;  // 1 for the top; positions, so equal scores still get distinct ranks
    std::string name;  // empty when the player has not chosen one
    int32_t score = 0;
    ReplayMark mark = ReplayMark::None;  // filled in by publicRanking only
};

// One player as the ranking sees them.
struct Standing {
    std::string name;
    std::optional<int64_t> rank;  // none until the player has a score
    int32_t score = 0;
};

struct RankingPage {
    int64_t rankedPlayers = 0;      // players with a score
    std::optional<Standing> own;    // none for an id the store never issued
    std::vector<RankedPlayer> top;  // best first
};

// One player as a backup file holds them; `best` and `arrival` both set or both unset.
struct StoredPlayer {
    PlayerId id = kNoPlayer;
    std::string name;
    std::optional<int32_t> best;
    std::optional<int64_t> arrival;  // the order of equal bests: lower came first
    ReplayMark mark = ReplayMark::None;
};

// What the operator's stats command shows.
struct StoreStats {
    std::string kind;  // "sqlite" or "redis"
    std::string where;  // the file or the Redis address
    int64_t rankedPlayers = 0;
    int64_t players = 0;  // with or without a score
    std::optional<int64_t> fileBytes;  // the database file and its log, for a file
};

class ScoreStore {
  public:
    virtual ~ScoreStore() = default;

    // Keeps the higher of the stored best and `score` (0..kMaxScore); an equal score leaves the
    // earlier arrival in place. Returns the player's id (new for an unknown one), or nothing
    // when it could not be stored.
    virtual std::optional<PlayerId> submitScore(PlayerId id, int32_t score) = 0;
    // Sets the player's name (already checked by the caller). Same ids and failure as above.
    virtual std::optional<PlayerId> rename(PlayerId id, const std::string& name) = 0;
    // The ranked count, `id`'s own standing and the first `topCount` players, all read at one
    // moment. Nothing when the store cannot be read.
    virtual std::optional<RankingPage> rankingFor(PlayerId id, size_t topCount) = 0;
    // Players with a score.
    virtual std::optional<int64_t> playerCount() = 0;

    // Marks the player's best with what its replay showed, but only while that best is still
    // `best`: true when marked, false when the player has another best (or none) by now, nothing
    // when the store failed. A verified best stays verified (a replay that reached it proves it,
    // whatever another file shows); a new best clears the mark.
    virtual std::optional<bool> markReplay(PlayerId id, int32_t best, ReplayMark mark) = 0;
    // The ranking as the public page shows it: disputed bests left out, and with
    // PublicBests::Verified every best no replay proved (the players after them move up,
    // `rankedPlayers` counts only those shown), each row with its mark; no own standing.
    virtual std::optional<RankingPage> publicRanking(size_t topCount, PublicBests shown) = 0;

    // The operator's calls, made while the server runs. A store that cannot do one says why.
    // Writes a consistent copy of the whole ranking to `path` as a SQLite ranking file (the
    // format every store restores from); `overwrite` false keeps an existing file.
    virtual bool backupTo(const std::string& path, bool overwrite, std::string& why) {
        (void)path, (void)overwrite;
        why = "this store keeps no backups";
        return false;
    }
    // Forgets the player: best, name and mark. False for an id it does not know; nothing when
    // the store failed.
    virtual std::optional<bool> removePlayer(PlayerId id) {
        (void)id;
        return std::nullopt;
    }
    // Replaces the whole ranking by the one in the backup at `path`, in one step: every reader
    // sees either the old ranking or the backup's.
    virtual bool restoreFrom(const std::string& path, std::string& why) {
        (void)path;
        why = "this store cannot restore";
        return false;
    }
    virtual std::optional<StoreStats> stats() { return std::nullopt; }
};

}  // namespace zabolin::server
