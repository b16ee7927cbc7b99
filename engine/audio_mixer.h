// The real audio player, on SDL_mixer: one music stream and a pool of effect channels. The
// application owns one and hands it to the director. The device opens on first use and closes
// in shutdown(); the call after that opens a fresh one.
#pragma once

#include <memory>
#include <string>

#include "engine/audio.h"

namespace zb {

class MixerAudio final : public Audio {
  public:
    // Sounds are asset names, read from `assetRoot`/<name>.
    explicit MixerAudio(std::string assetRoot);
    ~MixerAudio() override;
    MixerAudio(const MixerAudio&) = delete;
    MixerAudio& operator=(const MixerAudio&) = delete;

    void preloadMusic(const std::string& file) override;
    void playMusic(const std::string& file, bool loop) override;
    void stopMusic() override;
    void pauseMusic() override;
    void resumeMusic() override;
    bool isMusicPlaying() const override;
    void setMusicVolume(float v) override;
    float musicVolume() const override { return musicVolume_; }
    void setEffectsVolume(float v) override;
    float effectsVolume() const override { return effectsVolume_; }
    void preloadEffect(const std::string& file) override;
    // SDL_mixer cannot change the pitch of a sample, so `pitch` is accepted and ignored. `pan`
    // runs from -1 (left) to 1 (right); `gain` times the effects volume is the channel volume.
    void playEffect(const std::string& file, bool loop, float pitch, float pan,
                    float gain) override;
    void shutdown() override;
    size_t soundsLoaded() const override;

    // True while a device is open (false before first use, after shutdown, and with no device).
    bool hasDevice() const;

  private:
    struct Mixer;
    // Opens the device if needed; false when there is none (then everything plays silently).
    bool ensureOpen();
    std::string pathOf(const std::string& file) const;

    std::string root_;
    std::unique_ptr<Mixer> mixer_;
    float musicVolume_ = 1.0f;
    float effectsVolume_ = 1.0f;
    // What a silent player would say when there is no device to ask.
    bool silentPlaying_ = false;
    bool silentPaused_ = false;
};

}  // namespace zb
