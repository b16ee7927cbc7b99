#include "app/play_log.h"

namespace zabolin {

PlayLog& PlayLog::shared() {
    static PlayLog log;
    return log;
}

int PlayLog::beginGame() {
    games_.emplace_back();
    return static_cast<int>(games_.size()) - 1;
}

GameRecord* PlayLog::game(int index) {
    if (index < 0 || index >= static_cast<int>(games_.size())) return nullptr;
    return &games_[static_cast<size_t>(index)];
}

}  // namespace zabolin
