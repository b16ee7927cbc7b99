// The audio player as the game uses it: one background music track and any number of short
// effects, by asset name. "Is playing" is false while the music is paused. A sound that is
// missing or does not decode is logged once and skipped. The recording player stands in for the
// real one in tests; the real one lives in audio_mixer.h.
#pragma once

#include <cstddef>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace zb {

class Audio {
  public:
    virtual ~Audio() = default;
    virtual void preloadMusic(const std::string& file) = 0;
    virtual void playMusic(const std::string& file, bool loop) = 0;
    // Stops the music; its data stays loaded.
    virtual void stopMusic() = 0;
    virtual void pauseMusic() = 0;
    virtual void resumeMusic() = 0;
    virtual bool isMusicPlaying() const = 0;
    virtual void setMusicVolume(float v) = 0;
    virtual float musicVolume() const = 0;
    virtual void setEffectsVolume(float v) = 0;
    virtual float effectsVolume() const = 0;
    virtual void preloadEffect(const std::string& file) = 0;
    virtual void playEffect(const std::string& file, bool loop, float pitch, float pan,
                            float gain) = 0;
    // Stops everything and releases every sound; the next call starts a fresh player, with both
    // volumes back at 1.
    virtual void shutdown() = 0;
    // Music tracks and effects held in memory now.
    virtual size_t soundsLoaded() const = 0;
};

// The sounds a player that reads every file would hold: each track and each effect once, from
// its first use until shutdown.
class LoadedSounds {
  public:
    void music(const std::string& file) { music_.insert(file); }
    void effect(const std::string& file) { effects_.insert(file); }
    void clear() { music_.clear(), effects_.clear(); }
    size_t size() const { return music_.size() + effects_.size(); }

  private:
    std::set<std::string> music_, effects_;
};

// No sound at all, but the same answers a real player would give (headless runs).
class NullAudio final : public Audio {
  public:
    void preloadMusic(const std::string& f) override { loaded_.music(f); }
    void playMusic(const std::string& f, bool) override {
        loaded_.music(f);
        playing_ = true, paused_ = false;
    }
    void stopMusic() override { playing_ = paused_ = false; }
    void pauseMusic() override { paused_ = playing_; }
    void resumeMusic() override { paused_ = false; }
    bool isMusicPlaying() const override { return playing_ && !paused_; }
    void setMusicVolume(float v) override { music_ = v; }
    float musicVolume() const override { return music_; }
    void setEffectsVolume(float v) override { effects_ = v; }
    float effectsVolume() const override { return effects_; }
    void preloadEffect(const std::string& f) override { loaded_.effect(f); }
    void playEffect(const std::string& f, bool, float, float, float) override { loaded_.effect(f); }
    void shutdown() override {
        playing_ = paused_ = false;
        music_ = effects_ = 1.0f;
        loaded_.clear();
    }
    size_t soundsLoaded() const override { return loaded_.size(); }

  private:
    LoadedSounds loaded_;
    bool playing_ = false, paused_ = false;
    float music_ = 1.0f, effects_ = 1.0f;
};

// Keeps a log of calls and the state a real player would be in.
class RecordingAudio final : public Audio {
  public:
    void preloadMusic(const std::string& f) override {
        log.push_back("preloadMusic " + f);
        loaded_.music(f);
    }
    void playMusic(const std::string& f, bool loop) override {
        log.push_back("playMusic " + f + (loop ? " loop" : ""));
        loaded_.music(f);
        music = f;
        playing = true;
        paused = false;
    }
    void stopMusic() override {
        log.push_back("stopMusic");
        playing = paused = false;
    }
    void pauseMusic() override {
        log.push_back("pauseMusic");
        if (playing) paused = true;
    }
    void resumeMusic() override {
        log.push_back("resumeMusic");
        paused = false;
    }
    bool isMusicPlaying() const override { return playing && !paused; }
    void setMusicVolume(float v) override {
        log.push_back("musicVolume " + volumeText(v));
        musicVol = v;
    }
    float musicVolume() const override { return musicVol; }
    void setEffectsVolume(float v) override {
        log.push_back("effectsVolume " + volumeText(v));
        effectsVol = v;
    }
    float effectsVolume() const override { return effectsVol; }
    void preloadEffect(const std::string& f) override {
        log.push_back("preloadEffect " + f);
        loaded_.effect(f);
    }
    void playEffect(const std::string& f, bool, float, float, float) override {
        log.push_back("playEffect " + f);
        effects.push_back(f);
        loaded_.effect(f);
    }
    void shutdown() override {
        log.push_back("shutdown");
        playing = paused = false;
        music.clear();
        musicVol = effectsVol = 1.0f;
        loaded_.clear();
    }
    size_t soundsLoaded() const override { return loaded_.size(); }

    std::vector<std::string> log;
    std::vector<std::string> effects;
    std::string music;
    bool playing = false;
    bool paused = false;
    float musicVol = 1.0f;
    float effectsVol = 1.0f;

  private:
    LoadedSounds loaded_;
    // "0.7", "1": short enough to read in a test's expected log.
    static std::string volumeText(float v) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
        return buf;
    }
};

}  // namespace zb
