// A real director with recording back ends and no drawing, on the fixed 1/60 s clock: scene and
// engine tests build nodes on it, inject touches and step frames.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "engine/audio.h"
#include "engine/clock.h"
#include "engine/director.h"
#include "engine/host.h"
#include "engine/http_client.h"
#include "engine/random.h"
#include "engine/settings_store.h"

namespace zbtest {

inline std::string makeTempDir() {
    char tmpl[] = "/tmp/zbtest-XXXXXX";
    const char* d = ::mkdtemp(tmpl);
    return d ? d : "/tmp";
}

// The recording back ends a director is made of, in a temporary directory of their own.
struct TestServices {
    zb::FixedStepClock clock;
    zb::SeededRandom random{1};
    zb::SettingsStore settings;
    zb::RecordingHost host;
    zb::RecordingAudio audio;
    zb::RecordingHttp http;
    std::string dir = makeTempDir();

    TestServices() {
        host.dir = dir;
        settings.open(dir + "/settings.db");
    }
    ~TestServices() {
        settings.close();
        std::string cmd = "rm -rf '" + dir + "'";
        [[maybe_unused]] int rc = std::system(cmd.c_str());
    }
    zb::DirectorServices services(const std::string& assets = ZB_TEST_ASSETS) {
        zb::DirectorServices s;
        s.clock = &clock;
        s.random = &random;
        s.settings = &settings;
        s.host = &host;
        s.audio = &audio;
        s.http = &http;
        s.assetRoot = assets;
        return s;
    }
};

struct TestDirector : TestServices {
    std::unique_ptr<zb::Director> director;

    explicit TestDirector(const std::string& assets = ZB_TEST_ASSETS) {
        director = std::make_unique<zb::Director>(services(assets));
        director->setFrameSize(480, 854);
    }
    ~TestDirector() { director.reset(); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) director->mainLoop();
    }
    // Runs the scene now instead of at the next frame.
    void run(zb::ScenePtr s) {
        director->runWithScene(std::move(s));
        director->mainLoop();
    }
};

inline zb::Touch touchAt(float x, float y, int id = 0) {
    return {id, {x, y}, {x, y}, {x, y}};
}

}  // namespace zbtest
