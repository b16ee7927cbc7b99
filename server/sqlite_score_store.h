// The ranking in one SQLite file: the embedded back end for a server on one machine. WAL with
// synchronous FULL, so a score is on disk before its "success" is sent and survives the process
// being killed at any moment. Writes that arrive while one is being committed wait and are
// committed together, so a crowd of players shares each trip to the disk; every statement is
// prepared once with bound parameters. A file of the first version (without the replay marks) is
// brought up to this one in place when it is opened; a file SQLite finds damaged is refused before
// anything is written to it. Reads are answered from Standings, kept in step with the file after
// every commit and never waiting for the disk; so the server holds the file for itself while it
// runs (a second server, or an editor, waits for it to stop).
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/score_store.h"
#include "server/standings.h"

struct sqlite3;
struct sqlite3_stmt;

namespace zabolin::server {

class SqliteScoreStore final : public ScoreStore {
  public:
    // Opens or creates the file at `path` (":memory:" for a throw-away store). Nothing, with
    // `why` filled in, when it cannot be opened or is not a ranking this server wrote.
    static std::unique_ptr<SqliteScoreStore> open(const std::string& path, IdSource& ids,
                                                  std::string& why);
    ~SqliteScoreStore() override;
    SqliteScoreStore(const SqliteScoreStore&) = delete;
    SqliteScoreStore& operator=(const SqliteScoreStore&) = delete;

    std::optional<PlayerId> submitScore(PlayerId id, int32_t score) override;
    std::optional<PlayerId> rename(PlayerId id, const std::string& name) override;
    std::optional<RankingPage> rankingFor(PlayerId id, size_t topCount) override;
    std::optional<int64_t> playerCount() override;
    std::optional<bool> markReplay(PlayerId id, int32_t best, ReplayMark mark) override;
    std::optional<RankingPage> publicRanking(size_t topCount, PublicBests shown) override;
    bool backupTo(const std::string& path, bool overwrite, std::string& why) override;
    std::optional<bool> removePlayer(PlayerId id) override;
    bool restoreFrom(const std::string& path, std::string& why) override;
    std::optional<StoreStats> stats() override;

    // Replaces every player by `players`, in one transaction, and the standings with them.
    bool replaceAll(const std::vector<StoredPlayer>& players, std::string& why);
    // A new ranking file at `path` (absent or empty) holding `players`: a backup of another store.
    static bool writeFile(const std::string& path, const std::vector<StoredPlayer>& players,
                          IdSource& ids, std::string& why);

  private:
    struct Statements;
    struct Write;
    SqliteScoreStore(sqlite3* db, IdSource& ids);
    bool prepare(std::string& why);
    bool loadStandings(std::string& why);
    // Queues `w` and returns once the batch holding it has been committed (or has failed).
    std::optional<PlayerId> write(Write& w);
    void commitBatch(const std::vector<Write*>& batch);
    // One write inside the batch's transaction; false leaves it to be rolled back.
    bool apply(Write& w);
    // Inserts a player under a fresh random id, with `name` and `score` when given.
    bool insertNew(Write& w);
    bool isEmpty();
    bool exists(PlayerId id);
    void report(const char* what) const;

    sqlite3* db_;
    std::string path_;
    IdSource& ids_;
    std::unique_ptr<Statements> st_;
    std::mutex dbMutex_;  // the connection: one batch at a time
    Standings standings_;

    std::mutex queueMutex_;
    std::condition_variable written_;
    std::vector<Write*> queue_;  // waiting for the next batch
    bool committing_ = false;    // a batch is being committed
};

}  // namespace zabolin::server
