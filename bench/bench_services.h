// The back ends every benchmark's director runs on: the fixed clock, a seeded random source and
// recording or silent stand-ins for the settings, the desktop and the sound.
#pragma once

#include <string>

#include "engine/audio.h"
#include "engine/clock.h"
#include "engine/director.h"
#include "engine/host.h"
#include "engine/random.h"
#include "engine/settings_store.h"

namespace zbbench {

struct BenchServices {
    zb::FixedStepClock clock;
    zb::SeededRandom random{7};
    zb::SettingsStore settings;
    zb::RecordingHost host;
    zb::NullAudio audio;

    zb::DirectorServices services(std::string assetRoot = "", zb::Renderer* renderer = nullptr) {
        zb::DirectorServices s{&clock, &random,  &settings,           &host,
                               &audio, renderer, std::move(assetRoot)};
        return s;
    }
};

}  // namespace zbbench
