#include "result/best_scores.h"

#include <algorithm>
#include <functional>

#include "app/settings_keys.h"
#include "engine/settings_store.h"

namespace zabolin {

BestScores foldScore(std::array<int32_t, 3> stored, int32_t score) {
    BestScores r;
    std::sort(stored.begin(), stored.end(), std::greater<>());
    r.top = stored;
    if (score == 0) return r;
    r.changed = true;
    r.newBest = score > stored[0];
    for (size_t i = 0; i < stored.size(); ++i) {
        if (score > stored[i]) {
            for (size_t j = stored.size() - 1; j > i; --j) r.top[j] = stored[j - 1];
            r.top[i] = score;
            break;
        }
    }
    return r;
}

BestScores rankUpdate(zb::SettingsStore& store, int32_t score) {
    const std::array<const char*, 3> keys = {keys::kScore1, keys::kScore2, keys::kScore3};
    BestScores r;
    // Read and written in one transaction against what is stored now: a kill at any moment
    // leaves the old three or the new three, and a second copy of the game on the same data
    // directory cannot fold its score into a table that is no longer there.
    store.transaction([&](zb::SettingsStore& s) {
        std::array<int32_t, 3> stored{};
        for (size_t i = 0; i < keys.size(); ++i) stored[i] = s.getInt(keys[i], 0);
        r = foldScore(stored, score);
        if (!r.changed) return;
        for (size_t i = 0; i < keys.size(); ++i) s.setInt(keys[i], r.top[i]);
    });
    if (r.changed) store.flush();
    return r;
}

}  // namespace zabolin
