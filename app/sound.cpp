/*
 * Plays the music and effects of the screens through the director's audio and switches sound on
 * and off. The functions that start a screen's music first note its name and then ask for the
 * player, which is null while sound is off, so the name is right even in silence. The switch
 * itself is a field of the shared CommonItem: loadSoundSwitch fills it from the settings and has
 * to run before the first sound for the stored choice to count. Switching sound on uses the noted
 * name to bring music back.
 */
#include "app/sound.h"

#include <initializer_list>
#include <string>

#include "app/common_item.h"
#include "app/settings_keys.h"
#include "engine/action.h"
#include "engine/audio.h"
#include "engine/director.h"
#include "engine/node.h"
#include "engine/settings_store.h"

namespace zabolin {
namespace {

constexpr int kDeletionSoundSets = 2;  // "del1_" and "del2_"
constexpr int kDeletionSoundsPerSet = 5;

// The music of the screen the player is on, kept while sound is off too, so that sound switched
// on from the keyboard brings that screen's own music back. Empty once a screen stopped it.
std::string gScreenMusic;

bool soundOn() {
    return CommonItem::sharedCommonItem()->m_soundOff == 0;
}

// The player, or null when sound is off (or no director runs).
zb::Audio* audioIfOn() {
    zb::Director* d = zb::Director::get();
    return d && soundOn() ? &d->audio() : nullptr;
}

void preloadEffects(zb::Audio& a, std::initializer_list<const char*> files) {
    for (const char* f : files) a.preloadEffect(f);
}

// Sets and sounds count from 1, so the files run from sound/del1_1.ogg to sound/del2_5.ogg, ten in
// all.
void preloadDeletionSounds(zb::Audio& a) {
    for (int set = 1; set <= kDeletionSoundSets; ++set)
        for (int n = 1; n <= kDeletionSoundsPerSet; ++n)
            a.preloadEffect("sound/del" + std::to_string(set) + "_" + std::to_string(n) + ".ogg");
}

void playLooping(zb::Audio& a, const char* music, float volume) {
    a.setMusicVolume(volume);
    a.preloadMusic(music);
    a.playMusic(music, true);
}

}  // namespace

void soundPlay(const std::string& path) {
    if (zb::Audio* a = audioIfOn()) a->playEffect(path, false, 1.0f, 0.0f, 1.0f);
}

// The name is forgotten even while sound is off; otherwise switching sound on later would bring
// back music the screen had already ended.
void stopMusicIfSoundOn() {
    gScreenMusic.clear();
    if (zb::Audio* a = audioIfOn()) a->stopMusic();
}

// --- music when a scene is created -------------------------------------------------------------

void loadSoundSwitch() {
    zb::Director* d = zb::Director::get();
    if (!d) return;
    // Any stored value other than 0 becomes 1, and a key never written reads as 0, so a first run
    // starts with sound on.
    CommonItem::sharedCommonItem()->m_soundOff = d->settings().getInt(keys::kSoundFlag) != 0;
}

void startTitleMusic() {
    gScreenMusic = kTitleMusic;
    zb::Audio* a = audioIfOn();
    if (!a) return;
    // Music still playing is not restarted: going from the title to the ranking and back stops
    // none, so the tune runs on.
    if (!a->isMusicPlaying()) playLooping(*a, kTitleMusic, kFullVolume);
    // The effects volume stays on the player from screen to screen, and the result screen sets its
    // own, so each screen start sets the level it needs.
    a->setEffectsVolume(kFullVolume);
    a->preloadEffect(kButtonSound);
}

void startTutorialMusic() {
    gScreenMusic = kTutorialMusic;
    zb::Audio* a = audioIfOn();
    if (!a) return;
    playLooping(*a, kTutorialMusic, kFullVolume);
    a->setEffectsVolume(kFullVolume);
    preloadEffects(*a, {"sound/droptap.ogg", "sound/bikkuri.ogg", "sound/nezumi.ogg",
                        "sound/bashi.ogg", "sound/nya.ogg"});
    preloadDeletionSounds(*a);
}

void startGameMusic() {
    gScreenMusic = kGameMusic;
    zb::Audio* a = audioIfOn();
    if (!a) return;
    a->setMusicVolume(kFullVolume);
    a->preloadMusic(kGameMusic);
    // The fever music is loaded along with the normal one because switchGameMusic plays either
    // without preloading it.
    a->preloadMusic(kFeverMusic);
    a->playMusic(kGameMusic, true);
    a->setEffectsVolume(kFullVolume);
    preloadEffects(*a, {kButtonSound, "sound/droptap.ogg", "sound/bikkuri.ogg", "sound/nezumi.ogg",
                        "sound/bashi.ogg", "sound/nya.ogg", kTimeUpSound, "sound/end2.ogg",
                        "sound/kiran.ogg", "sound/cutin.ogg"});
    preloadDeletionSounds(*a);
}

void startResultMusic() {
    gScreenMusic = kResultMusic;
    zb::Audio* a = audioIfOn();
    if (!a) return;
    playLooping(*a, kResultMusic, kFullVolume);
    a->setEffectsVolume(kResultEffectsVolume);
    preloadEffects(*a, {kButtonSound, kNewRecordSound});
}

// Leaves both the music and its noted name alone, so the previous screen's music carries on and is
// the one a key press brings back.
void prepareRankingSounds() {
    zb::Audio* a = audioIfOn();
    if (!a) return;
    a->setEffectsVolume(kFullVolume);
    a->preloadEffect(kButtonSound);
}

// --- music while a scene runs ------------------------------------------------------------------

void switchGameMusic(bool fever) {
    gScreenMusic = fever ? kFeverMusic : kGameMusic;
    zb::Audio* a = audioIfOn();
    if (!a) return;
    a->stopMusic();
    a->playMusic(fever ? kFeverMusic : kGameMusic, true);
}

// Stopping comes first and also clears the noted name, so sound switched on after time has run out
// brings no music back.
void playTimeUpSound() {
    stopMusicIfSoundOn();
    soundPlay(kTimeUpSound);
}

void pauseMusicIfSoundOn() {
    if (zb::Audio* a = audioIfOn()) a->pauseMusic();
}

void resumeMusicIfSoundOn() {
    if (zb::Audio* a = audioIfOn()) a->resumeMusic();
}

// --- the title's sound button and the result's new best -----------------------------------------

std::string soundButtonPicture() {
    return CommonItem::sharedCommonItem()->localized(soundOn() ? kSoundOnPicture
                                                               : kSoundOffPicture);
}

namespace {
// Sound back on: `music` (if any) a little softer than at a screen's start, and one click.
void soundBackOn(zb::Audio& a, const std::string& music) {
    if (!music.empty()) playLooping(a, music.c_str(), kSoundOnMusicVolume);
    a.setEffectsVolume(kFullVolume);
    a.preloadEffect(kButtonSound);
    a.playEffect(kButtonSound, false, 1.0f, 0.0f, 1.0f);
}

// Sets the shared switch and the stored one together so that they cannot disagree, and hands the
// value back for the callers to return.
int32_t storeSoundSwitch(zb::Director& d, int32_t off) {
    CommonItem::sharedCommonItem()->m_soundOff = off;
    d.settings().setInt(keys::kSoundFlag, off);
    d.settings().flush();
    return off;
}
}  // namespace

// Returns the new state, 1 for off and 0 for on; without a director nothing changes and the
// present state comes back.
int32_t toggleSound() {
    CommonItem* ci = CommonItem::sharedCommonItem();
    zb::Director* d = zb::Director::get();
    if (!d) return ci->m_soundOff;
    if (soundOn()) {
        // The noted music is kept here, so that switchSoundByKey can later start the same piece
        // again.
        d->audio().shutdown();
        return storeSoundSwitch(*d, 1);
    }
    // Switching on this way brings the title music whatever was noted before; switchSoundByKey
    // keeps the noted piece instead.
    gScreenMusic = kTitleMusic;
    ci->m_soundOff = 0;
    soundBackOn(d->audio(), gScreenMusic);
    return storeSoundSwitch(*d, 0);
}

int32_t switchSoundByKey(bool musicHeld) {
    CommonItem* ci = CommonItem::sharedCommonItem();
    zb::Director* d = zb::Director::get();
    if (!d) return ci->m_soundOff;
    if (soundOn()) return toggleSound();  // off is off, wherever the player is
    ci->m_soundOff = 0;
    soundBackOn(d->audio(), gScreenMusic);
    // The music has just been started, so it is paused at once rather than left out: a later
    // resumeMusicIfSoundOn then has something to continue. After a screen has stopped its music
    // there is nothing to pause.
    if (musicHeld && !gScreenMusic.empty()) d->audio().pauseMusic();
    return storeSoundSwitch(*d, 0);
}

// Sound is tested now and again inside soundPlay when the delay is over. Switching it off during
// the wait silences the effect, but switching it on during the wait does not bring it back, as
// nothing was scheduled.
void scheduleNewRecordSound(zb::Node& node) {
    if (!soundOn()) return;
    node.runAction(
        zb::sequence(zb::delay(kNewRecordDelaySec), zb::call([] { soundPlay(kNewRecordSound); })));
}

}  // namespace zabolin
