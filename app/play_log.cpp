/*
 * Keeps game and tutorial records in two growing vectors and hands them out by index, since a
 * pointer to a record can dangle once another one is appended.
 */
#include "app/play_log.h"

namespace zabolin {
namespace {
template <class Record>
int append(std::vector<Record>& records) {
    records.emplace_back();
    return static_cast<int>(records.size()) - 1;
}

template <class Record>
Record* at(std::vector<Record>& records, int index) {
    if (index < 0 || index >= static_cast<int>(records.size())) return nullptr;
    return &records[static_cast<size_t>(index)];
}
}  // namespace

PlayLog& PlayLog::shared() {
    static PlayLog log;
    return log;
}

int PlayLog::beginGame() {
    const int index = append(games_);
    // The record already exists when the callback runs, so the callback can look it up by this
    // index.
    if (gameBegun_) gameBegun_(index);
    return index;
}

GameRecord* PlayLog::game(int index) {
    return at(games_, index);
}

int PlayLog::beginTutorial() {
    return append(tutorials_);
}

TutorialRecord* PlayLog::tutorial(int index) {
    return at(tutorials_, index);
}

}  // namespace zabolin
