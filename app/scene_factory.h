// Builds the scene for each screen of the game by its id. Screens register their creation
// function at start-up (the program's main does it); a screen that is not in this build falls
// back along a fixed chain (logo -> title -> game; result, ranking -> title), ending at the
// engine's plain background, so every change of screen lands somewhere real.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "engine/scene.h"

namespace zabolin {

enum class SceneId { Logo, Title, Tutorial, Game, Result, Ranking, RankingChk, Empty };

class SceneFactory {
  public:
    using Creator = std::function<zb::ScenePtr()>;
    // Gets ready, ahead of the screen, what building it would otherwise wait for.
    using Preparer = std::function<void()>;
    static void add(SceneId id, Creator creator, Preparer prepare = {});
    static void clear();
    static bool has(SceneId id);
    // The scene for `id`, or for the first available fallback; never null.
    static zb::ScenePtr create(SceneId id);
    // Runs the preparation of the screen `create(id)` would build, if it has one: a screen that
    // knows it comes next calls it while the player still looks at the one before.
    static void prepare(SceneId id);
    // Which id `create(id)` would build.
    static SceneId resolve(SceneId id);
    static const char* nameOf(SceneId id);
    static std::optional<SceneId> byName(const std::string& name);
};

}  // namespace zabolin
