// The animation-file loader and the armatures made from what it accepts: any document is either
// refused with a message or loaded, and everything it loads can be created, played (every
// movement, with and without blending and looping) and drawn without a fault.
#include <SDL2/SDL.h>

#include <filesystem>
#include <fstream>

#include "engine/armature.h"
#include "engine/log.h"
#include "engine/renderer.h"
#include "engine/scene.h"
#include "fuzz_support.h"
#include "support/test_director.h"

namespace {

constexpr size_t kMaxArmatures = 4;
constexpr size_t kMaxMovements = 6;
constexpr int kMaxFramesPerMovement = 40;
constexpr char kFile[] = "anim/Fuzz.ExportJson";

void writePicture(const std::string& path, int w, int h) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 24, SDL_PIXELFORMAT_RGB24);
    SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 200, 120, 40));
    zb::savePngNoAlpha(s, path);
    SDL_FreeSurface(s);
}

// One director drawing into a small software canvas, with two pictures the documents may name.
struct Stage {
    std::string assets = zbtest::makeTempDir();
    zbtest::TestServices services;
    SDL_Surface* canvas = SDL_CreateRGBSurfaceWithFormat(0, 96, 171, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* sdl = SDL_CreateSoftwareRenderer(canvas);
    zb::Renderer renderer{sdl, 96, 171, {480, 854}};
    std::unique_ptr<zb::Director> director;

    Stage() {
        std::filesystem::create_directories(assets + "/anim");
        writePicture(assets + "/anim/a.png", 8, 4);
        writePicture(assets + "/anim/b.png", 2, 6);
        zb::DirectorServices s = services.services(assets);
        s.renderer = &renderer;
        director = std::make_unique<zb::Director>(s);
        director->setFrameSize(96, 171);
    }
};

Stage* stage = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zb::log::setLevel(zb::log::Level::Error);
    stage = new Stage();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<zb::ArmatureDef> defs;
    std::string error;
    const bool parsed = zb::ArmatureData::parse(text, "anim/", defs, error);
    ZB_FUZZ_CHECK(parsed == error.empty());

    std::ofstream(stage->assets + "/" + kFile, std::ios::binary) << text;
    zb::ArmatureData::shared().clear();
    ZB_FUZZ_CHECK(zb::ArmatureData::shared().load(kFile) == parsed);
    if (!parsed) return 0;

    auto scene = zb::Scene::create();
    stage->director->runWithScene(scene);
    std::vector<std::shared_ptr<zb::Armature>> armatures;
    for (size_t i = 0; i < defs.size() && i < kMaxArmatures; ++i) {
        auto arm = zb::Armature::create(defs[i].name);
        ZB_FUZZ_CHECK(!arm->isEmpty());
        arm->setPosition(240, 427);
        // A listener that acts on the events, as scenes do: it stops at a completion.
        arm->setMovementEventListener([](zb::Armature* a, zb::MovementEvent e, const std::string&) {
            if (e == zb::MovementEvent::Complete) a->stop();
        });
        scene->addChild(arm);
        armatures.push_back(arm);
    }
    stage->director->mainLoop();
    for (size_t i = 0; i < armatures.size(); ++i) {
        const zb::ArmatureDef& def = defs[i];
        for (const zb::BoneDef& bone : def.bones) ZB_FUZZ_CHECK(armatures[i]->bone(bone.name));
        for (size_t m = 0; m < def.movements.size() && m < kMaxMovements; ++m) {
            const zb::MovementDef& mov = def.movements[m];
            const int blend = m % 3 == 0 ? -1 : static_cast<int>(m);
            const int loop = static_cast<int>(m % 3) - 1;
            ZB_FUZZ_CHECK(armatures[i]->play(mov.name, blend, loop));
            const int frames = std::min(kMaxFramesPerMovement, std::max(0, mov.duration) + 3);
            for (int f = 0; f < frames; ++f) stage->director->mainLoop();
        }
    }
    stage->director->runWithScene(zb::Scene::create());
    stage->director->mainLoop();
    return 0;
}
