// The ranking in one SQLite file: the embedded back end for a server on one machine. WAL with
// synchronous FULL, so a score is on disk before its "success" is sent and survives the process
// being killed at any moment; one connection behind a mutex serves every request thread, and
// every statement is prepared once with bound parameters.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "server/score_store.h"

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

  private:
    struct Statements;
    SqliteScoreStore(sqlite3* db, IdSource& ids);
    bool prepare(std::string& why);
    // Inserts a player under a fresh random id; the other columns come from `bind`.
    std::optional<PlayerId> insertNew(sqlite3_stmt* insert, const std::string* name,
                                      const int32_t* score);
    bool isEmpty();
    bool exists(PlayerId id);
    void report(const char* what) const;

    sqlite3* db_;
    IdSource& ids_;
    std::unique_ptr<Statements> st_;
    std::mutex mutex_;
};

}  // namespace zabolin::server
