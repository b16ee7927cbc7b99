// The pictures whose sizes the screens compute their layout from. Without one of them a screen
// does not merely look wrong, the game itself changes (the pit's walls and spawn heights follow
// the field pictures), so the game refuses to start without them; a missing sound or decoration
// is only skipped.
#pragma once

#include <string>
#include <vector>

namespace zabolin {

const std::vector<std::string>& layoutPictures();

// Empty when `assetRoot` is a folder holding every layout picture; otherwise one line saying
// what is missing, for the player.
std::string checkLayoutAssets(const std::string& assetRoot);

}  // namespace zabolin
