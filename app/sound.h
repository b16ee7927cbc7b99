// The sound switch applied to every sound the game makes, and each scene's music: effects and
// music go through here and are dropped while sound is off (m_soundOff = 1). Every call runs on
// the frame thread and uses the director's audio player.
#pragma once

#include <cstdint>
#include <string>

namespace zb {
class Node;
}

namespace zabolin {

inline constexpr const char* kButtonSound = "sound/button1.ogg";
inline constexpr const char* kTitleMusic = "sound/m_title.ogg";
inline constexpr const char* kTutorialMusic = "sound/Tuto.ogg";
inline constexpr const char* kGameMusic = "sound/Game1.ogg";
inline constexpr const char* kFeverMusic = "sound/Game2.ogg";
inline constexpr const char* kResultMusic = "sound/m_result.ogg";
inline constexpr const char* kTimeUpSound = "sound/end1.ogg";
inline constexpr const char* kNewRecordSound = "sound/newRecord.ogg";
// + language digit + ".png", like every picture with words on it
inline constexpr const char* kSoundOnPicture = "button/soundon";
inline constexpr const char* kSoundOffPicture = "button/soundoff";

inline constexpr float kFullVolume = 1.0f;
// Switching sound back on starts the title music a little softer.
inline constexpr float kSoundOnMusicVolume = 0.7f;
// The result screen's effects sit under its music.
inline constexpr float kResultEffectsVolume = 0.7f;
inline constexpr float kNewRecordDelaySec = 0.5f;  // seconds after the result screen starts

// Plays one effect (no loop, pitch 1, pan 0, gain 1) unless sound is off.
void soundPlay(const std::string& path);
// Stops the background music unless sound is off.
void stopMusicIfSoundOn();

// --- music when a scene is created (nothing happens, nothing is preloaded, with sound off) ---
// Reads the switch from the stored settings; the title does this when it is created.
void loadSoundSwitch();
// The title music starts only when no music is playing, so that it runs on unbroken when the
// player comes back from the ranking screens.
void startTitleMusic();
void startTutorialMusic();
void startGameMusic();
void startResultMusic();
// The ranking list and the registration screen keep the title music and load the click only.
void prepareRankingSounds();

// --- music while a scene runs ------------------------------------------------------------------
// Fever has a track of its own; the normal track comes back from its start when fever ends.
void switchGameMusic(bool fever);
// Time up: the music stops and the first end sound plays.
void playTimeUpSound();
// The pause window and the background hold the music where it is.
void pauseMusicIfSoundOn();
void resumeMusicIfSoundOn();

// --- the title's sound button and the result's new best -----------------------------------------
// The picture the sound button shows for the current switch, in the player's language.
std::string soundButtonPicture();
// Flips the switch and stores it at once. Off shuts the player down (no click); on starts the
// title music softly and plays one click. Returns the new m_soundOff.
int32_t toggleSound();
// The same switch from the keyboard, on any screen: off as above; on plays the click and brings
// back the music of the screen the player is on, held paused when `musicHeld` (behind the
// game's pause window). Returns the new m_soundOff.
int32_t switchSoundByKey(bool musicHeld);
// Plays the new-record fanfare on `node` half a second from now, unless sound is off. The call
// belongs to the node, so it dies with it.
void scheduleNewRecordSound(zb::Node& node);

}  // namespace zabolin
