/*
 * Plays music and effects through SDL_mixer, opening the device when something is first loaded or
 * played. Loaded sounds are kept by file name until shutdown, and names that failed are kept too,
 * so a bad file is not read again. With no device, two flags stand in for the music state and
 * isMusicPlaying() still answers, while effects do nothing. Calls into the mixer library come
 * after ensureOpen() or a check of the open flag.
 */
#include "engine/audio_mixer.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "engine/log.h"

namespace zb {
namespace {

constexpr int kSampleRate = 44100;   // Hz
constexpr int kOutputChannels = 2;   // stereo
constexpr int kChunkFrames = 1024;   // sample frames per mixing buffer (about 23 ms)
constexpr int kEffectChannels = 16;  // effects that can sound at once
constexpr int kLoopForever = -1;

// Scales 0..1 to the library's 0..MIX_MAX_VOLUME, which is 128: 0.5 gives 64. Callers clamp first,
// because nothing here limits the range.
int mixerVolume(float v) {
    return static_cast<int>(std::lround(v * MIX_MAX_VOLUME));
}

// Pan -1..1 to SDL_mixer's left/right levels 0..255; the centre is full on both sides.
void applyPan(int channel, float pan) {
    // Only the side away from the sound is turned down. A pan of 0.5 gives left 128 (127.5
    // rounded) and right 255; clamping keeps both levels inside a Uint8.
    const float p = std::clamp(pan, -1.0f, 1.0f);
    const auto level = [](float f) { return static_cast<Uint8>(std::lround(255.0f * f)); };
    Mix_SetPanning(channel, level(p > 0 ? 1.0f - p : 1.0f), level(p < 0 ? 1.0f + p : 1.0f));
}

}  // namespace

struct MixerAudio::Mixer {
    bool open = false;
    // Opening failed: stay silent until shutdown() asks for a fresh player.
    bool noDevice = false;
    std::map<std::string, Mix_Chunk*> effects;
    std::map<std::string, Mix_Music*> music;
    // Names already reported as missing or undecodable; kept across shutdown so each is logged
    // once per run.
    std::set<std::string> badEffects, badMusic;
};

MixerAudio::MixerAudio(std::string assetRoot)
    : root_(std::move(assetRoot)), mixer_(std::make_unique<Mixer>()) {}

MixerAudio::~MixerAudio() {
    shutdown();
}

// The bare file name is also the key of the caches, so the root is added only when the disk is
// read. With an empty root the name is used as it stands, not turned into an absolute path by a
// leading slash.
std::string MixerAudio::pathOf(const std::string& file) const {
    return root_.empty() ? file : root_ + "/" + file;
}

bool MixerAudio::hasDevice() const {
    return mixer_->open;
}

size_t MixerAudio::soundsLoaded() const {
    return mixer_->effects.size() + mixer_->music.size();
}

// Each failure undoes what was started before it and sets noDevice, so later calls return at once
// instead of trying the hardware and logging again.
bool MixerAudio::ensureOpen() {
    Mixer& m = *mixer_;
    if (m.open) return true;
    if (m.noDevice) return false;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        ZB_LOGW("no audio device (%s); sound stays silent", SDL_GetError());
        m.noDevice = true;
        return false;
    }
    Mix_Init(MIX_INIT_OGG);
    if (Mix_OpenAudio(kSampleRate, MIX_DEFAULT_FORMAT, kOutputChannels, kChunkFrames) != 0) {
        ZB_LOGW("no audio device (%s); sound stays silent", Mix_GetError());
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        m.noDevice = true;
        return false;
    }
    Mix_AllocateChannels(kEffectChannels);
    // A volume set while the device was closed was only stored, so it is handed over now.
    Mix_VolumeMusic(mixerVolume(musicVolume_));
    m.open = true;
    return true;
}

void MixerAudio::shutdown() {
    Mixer& m = *mixer_;
    if (m.open) {
        // Playback stops first, then the samples are freed, and the device closes last: a chunk
        // must not be freed while a channel plays it, nor after the library has shut down.
        Mix_HaltChannel(-1);
        Mix_HaltMusic();
        for (auto& [name, chunk] : m.effects) Mix_FreeChunk(chunk);
        for (auto& [name, music] : m.music) Mix_FreeMusic(music);
        Mix_CloseAudio();
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    m.effects.clear();
    m.music.clear();
    // Everything returns to its starting state, volumes included, so a caller that wants other
    // volumes must set them again. A second shutdown finds open false and releases nothing twice.
    m.open = m.noDevice = false;
    silentPlaying_ = silentPaused_ = false;
    musicVolume_ = effectsVolume_ = 1.0f;
}

// --- music -----------------------------------------------------------------------------------

void MixerAudio::preloadMusic(const std::string& file) {
    Mixer& m = *mixer_;
    // The device is opened before the caches are looked at, since decoding needs its output
    // format. With no device the name is not marked bad, so it can still load after a shutdown.
    if (!ensureOpen() || m.music.count(file) || m.badMusic.count(file)) return;
    if (Mix_Music* music = Mix_LoadMUS(pathOf(file).c_str())) {
        m.music[file] = music;
        return;
    }
    m.badMusic.insert(file);
    ZB_LOGE("missing or unreadable music \"%s\": %s", file.c_str(), Mix_GetError());
}

void MixerAudio::playMusic(const std::string& file, bool loop) {
    if (!ensureOpen()) {
        // The pretended track never ends by itself; it counts as playing until it is paused or
        // stopped.
        silentPlaying_ = true;
        silentPaused_ = false;
        return;
    }
    preloadMusic(file);
    Mixer& m = *mixer_;
    auto it = m.music.find(file);
    if (it == m.music.end()) {
        stopMusic();  // the track asked for cannot play; the old one must not go on in its place
        return;
    }
    // Playing a new track also ends a pause of the old one.
    if (Mix_PlayMusic(it->second, loop ? kLoopForever : 1) != 0)
        ZB_LOGE("cannot play music \"%s\": %s", file.c_str(), Mix_GetError());
}

void MixerAudio::stopMusic() {
    silentPlaying_ = silentPaused_ = false;
    if (mixer_->open) Mix_HaltMusic();
}

void MixerAudio::pauseMusic() {
    // Pausing when nothing plays leaves the flag false, so a track started later is not taken as
    // paused.
    silentPaused_ = silentPlaying_;
    if (mixer_->open) Mix_PauseMusic();
}

void MixerAudio::resumeMusic() {
    silentPaused_ = false;
    if (mixer_->open) Mix_ResumeMusic();
}

bool MixerAudio::isMusicPlaying() const {
    if (!mixer_->open) return silentPlaying_ && !silentPaused_;
    // SDL_mixer counts a paused track as playing, hence the second test.
    return Mix_PlayingMusic() != 0 && Mix_PausedMusic() == 0;
}

void MixerAudio::setMusicVolume(float v) {
    musicVolume_ = std::clamp(v, 0.0f, 1.0f);
    if (mixer_->open) Mix_VolumeMusic(mixerVolume(musicVolume_));
}

// --- effects ---------------------------------------------------------------------------------

void MixerAudio::setEffectsVolume(float v) {
    // Takes effect from the next playEffect(); channels already sounding keep the volume they
    // started with.
    effectsVolume_ = std::clamp(v, 0.0f, 1.0f);
}

void MixerAudio::preloadEffect(const std::string& file) {
    Mixer& m = *mixer_;
    if (!ensureOpen() || m.effects.count(file) || m.badEffects.count(file)) return;
    if (Mix_Chunk* chunk = Mix_LoadWAV(pathOf(file).c_str())) {
        m.effects[file] = chunk;
        return;
    }
    m.badEffects.insert(file);
    ZB_LOGE("missing or unreadable sound \"%s\": %s", file.c_str(), Mix_GetError());
}

void MixerAudio::playEffect(const std::string& file, bool loop, float /*pitch*/, float pan,
                            float gain) {
    preloadEffect(file);
    Mixer& m = *mixer_;
    auto it = m.effects.find(file);
    // Covers both no device and a file that failed to load; the preload above has already logged
    // the reason.
    if (!m.open || it == m.effects.end()) return;
    // Pick the channel first so that its volume and pan are set before the first sample.
    int channel = Mix_GroupAvailable(-1);
    // With all channels busy, the one playing longest is cut off, even if it loops. It is halted
    // before the new volume and pan are set, so they are not heard on the old sound.
    if (channel < 0) {
        channel = Mix_GroupOldest(-1);
        Mix_HaltChannel(channel);
    }
    if (channel < 0) return;
    Mix_Volume(channel, mixerVolume(std::clamp(gain, 0.0f, 1.0f) * effectsVolume_));
    applyPan(channel, pan);
    // For effects the count means extra repeats, so 0 plays once, whereas music uses 1 for a
    // single play.
    if (Mix_PlayChannel(channel, it->second, loop ? kLoopForever : 0) < 0)
        ZB_LOGW("cannot play sound \"%s\": %s", file.c_str(), Mix_GetError());
}

}  // namespace zb
