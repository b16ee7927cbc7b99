// The SDL_mixer player on the dummy driver: music state through play, pause, resume and stop;
// missing and undecodable files logged once and skipped; shutdown and a fresh start; silence
// with no device at all.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <random>
#include <string>

#include "engine/audio_mixer.h"
#include "engine/log.h"
#include "support/test_director.h"

namespace {

constexpr const char* kTone = "sound/tone.ogg";
constexpr const char* kTone2 = "sound/tone2.ogg";
constexpr const char* kNoise = "sound/noise.ogg";      // random bytes under a sound's name
constexpr const char* kMissing = "sound/missing.ogg";  // never written
constexpr size_t kNoiseBytes = 4096;

// The search resumes one character after each hit, so overlapping matches count too: "aa" is found
// twice in "aaa".
int countOf(const std::string& text, const std::string& word) {
    int n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
    return n;
}

class MixerAudioTest : public ::testing::Test {
  protected:
    // Makes the files once for the whole suite; the tests only read them. If sox fails, the
    // assertion ends this function before the noise file is written.
    static void SetUpTestSuite() {
        dir_ = zbtest::makeTempDir();
        const std::string sound = dir_ + "/sound";
        const std::string cmd = "mkdir -p '" + sound + "' && sox -n -r 44100 -c 2 '" + sound +
                                "/tone.ogg' synth 0.5 sine 440 && sox -n -r 44100 -c 2 '" + sound +
                                "/tone2.ogg' synth 0.5 sine 660";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << "sox could not make the test sounds";
        // A fixed seed gives the same bytes on every run, so the undecodable file doesn't vary
        // between runs.
        std::mt19937 gen(7);
        std::ofstream noise(dir_ + "/" + kNoise, std::ios::binary);
        for (size_t i = 0; i < kNoiseBytes; ++i) noise.put(static_cast<char>(gen() & 0xff));
    }
    static void TearDownTestSuite() {
        const std::string cmd = "rm -rf '" + dir_ + "'";
        [[maybe_unused]] int rc = std::system(cmd.c_str());
    }
    // Set before each test, because the test without a device puts another driver name into the
    // same process environment. The final 1 overwrites that value.
    void SetUp() override { setenv("SDL_AUDIODRIVER", "dummy", 1); }

    // Static because the suite's set-up runs before any fixture object exists.
    static std::string dir_;
};
std::string MixerAudioTest::dir_;

TEST_F(MixerAudioTest, IsPlayingFollowsPlayPauseResumeAndStop) {
    zb::MixerAudio audio(dir_);
    EXPECT_FALSE(audio.isMusicPlaying());
    audio.playMusic(kTone, true);
    // A player without a device answers these state questions alike, so the test stops here if
    // none opened; otherwise the checks would prove nothing about the mixer.
    ASSERT_TRUE(audio.hasDevice());
    EXPECT_TRUE(audio.isMusicPlaying());
    audio.pauseMusic();
    EXPECT_FALSE(audio.isMusicPlaying());
    audio.resumeMusic();
    EXPECT_TRUE(audio.isMusicPlaying());
    audio.stopMusic();
    EXPECT_FALSE(audio.isMusicPlaying());
    // A new track after a pause plays: the pause belonged to the old one.
    audio.playMusic(kTone, true);
    audio.pauseMusic();
    audio.playMusic(kTone2, true);
    EXPECT_TRUE(audio.isMusicPlaying());
    audio.playEffect(kTone, false, 1.0f, -1.0f, 0.5f);
    audio.playEffect(kTone2, true, 2.0f, 1.0f, 1.0f);
}

TEST_F(MixerAudioTest, BadFilesAreLoggedOnceByNameAndSkipped) {
    for (const char* bad : {kMissing, kNoise}) {
        // A new player for each bad name, so that no record of earlier failures carries over.
        zb::MixerAudio audio(dir_);
        audio.playMusic(kTone, true);
        // The count is taken before and after, as errors logged by earlier tests may already be in
        // it.
        const int errorsBefore = zb::log::errorCount();
        testing::internal::CaptureStderr();
        audio.preloadEffect(bad);
        audio.playEffect(bad, false, 1.0f, 0.0f, 1.0f);
        audio.playEffect(bad, true, 1.0f, 0.0f, 1.0f);
        audio.playMusic(bad, true);
        audio.playMusic(bad, true);
        const std::string err = testing::internal::GetCapturedStderr();
        // Three effect calls and two music calls name the bad file, yet each kind reports it just
        // once, which makes 2.
        EXPECT_EQ(countOf(err, "\"" + std::string(bad) + "\""), 2)
            << bad << ": once as an effect, once as music\n"
            << err;
        EXPECT_EQ(zb::log::errorCount() - errorsBefore, 2) << bad;
        // The good track started above must not play on in place of the bad one.
        EXPECT_FALSE(audio.isMusicPlaying()) << bad << ": the track asked for cannot play";
        audio.playMusic(kTone, true);
        EXPECT_TRUE(audio.isMusicPlaying()) << bad;
        EXPECT_EQ(audio.soundsLoaded(), 1u) << bad << ": only the track that could be read";
    }
}

TEST_F(MixerAudioTest, ShutdownReleasesEverythingAndTheNextCallStartsAFreshPlayer) {
    zb::MixerAudio audio(dir_);
    // Both volumes are moved away from 1 so that their return to it after shutdown can be seen.
    audio.setMusicVolume(0.3f);
    audio.setEffectsVolume(0.4f);
    audio.preloadEffect(kTone);
    audio.playEffect(kTone, true, 1.0f, 0.0f, 1.0f);
    audio.playMusic(kTone, true);
    // Shutdown meets a looping effect and a paused track; the later playMusic must then sound,
    // with no pause left over.
    audio.pauseMusic();
    audio.shutdown();
    EXPECT_FALSE(audio.hasDevice());
    EXPECT_FALSE(audio.isMusicPlaying());
    EXPECT_FLOAT_EQ(audio.musicVolume(), 1.0f);
    EXPECT_FLOAT_EQ(audio.effectsVolume(), 1.0f);
    audio.shutdown();  // twice is harmless

    audio.playMusic(kTone, true);
    EXPECT_TRUE(audio.hasDevice());
    EXPECT_TRUE(audio.isMusicPlaying());
    audio.playEffect(kTone, false, 1.0f, 0.0f, 1.0f);
}

TEST_F(MixerAudioTest, WithNoDeviceItSaysSoOnceAndAnswersLikeASilentPlayer) {
    // Replaces the dummy driver from SetUp, and must come before the player's first call.
    setenv("SDL_AUDIODRIVER", "zabolin-no-such-driver", 1);
    zb::MixerAudio audio(dir_);
    testing::internal::CaptureStderr();
    audio.preloadMusic(kTone);
    audio.playMusic(kTone, true);
    const bool playing = audio.isMusicPlaying();
    audio.pauseMusic();
    const bool whilePaused = audio.isMusicPlaying();
    audio.resumeMusic();
    audio.playEffect(kTone, false, 1.0f, 0.0f, 1.0f);
    const std::string err = testing::internal::GetCapturedStderr();
    // Several calls in a row need the device, but only one message may come out of them.
    EXPECT_EQ(countOf(err, "no audio device"), 1) << err;
    EXPECT_FALSE(audio.hasDevice());
    EXPECT_TRUE(playing);
    EXPECT_FALSE(whilePaused);
    EXPECT_TRUE(audio.isMusicPlaying());
    audio.stopMusic();
    EXPECT_FALSE(audio.isMusicPlaying());
}

// Every player counts the sounds it holds alike: each track and each effect once, however often
// it is played, until shutdown lets them all go.
TEST_F(MixerAudioTest, SoundsHeldAreCountedOnceEachUntilShutdown) {
    zb::MixerAudio mixer(dir_);
    zb::NullAudio null;
    zb::RecordingAudio recording;
    // The element type is spelled out because the three addresses have different pointer types,
    // from which a bare braced list couldn't be deduced.
    for (zb::Audio* audio : std::initializer_list<zb::Audio*>{&mixer, &null, &recording}) {
        EXPECT_EQ(audio->soundsLoaded(), 0u);
        audio->preloadEffect(kTone);
        audio->playEffect(kTone, false, 1.0f, 0.0f, 1.0f);
        audio->playEffect(kTone2, false, 1.0f, 0.0f, 1.0f);
        audio->playMusic(kTone, true);  // the same file as music is a track of its own
        audio->playMusic(kTone, true);
        // The tone as an effect, the second tone as an effect and the tone as music make 3; the
        // preload and the repeated playMusic add nothing.
        EXPECT_EQ(audio->soundsLoaded(), 3u);
        audio->shutdown();
        EXPECT_EQ(audio->soundsLoaded(), 0u);
    }
}

}  // namespace
