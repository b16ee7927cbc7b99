// The sound switch applied to every sound the game makes: effects and music go through here and
// are dropped while sound is off (m_soundOff = 1).
#pragma once

#include <string>

namespace zabolin {

inline constexpr const char* kButtonSound = "sound/button1.ogg";

// Plays one effect (no loop, pitch 1, pan 0, gain 1) unless sound is off.
void soundPlay(const std::string& path);
// Stops the background music unless sound is off.
void stopMusicIfSoundOn();

}  // namespace zabolin
