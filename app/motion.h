// A still screen for players whom moving decorations trouble: with REDUCED_MOTION set the scenes
// leave out what only flies about for show (sparkles, puffs) and keep every move that tells the
// player something (a cat popping, a score counting up).
#pragma once

#include "app/settings_keys.h"
#include "engine/settings_store.h"

namespace zabolin {

inline bool reducedMotion(const zb::SettingsStore& store) {
    return store.getInt(keys::kReducedMotion, 0) != 0;
}

}  // namespace zabolin
