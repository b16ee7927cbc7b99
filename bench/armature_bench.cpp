// Armature benchmarks: the per-frame cost of advancing and posing skeletal animations the size
// of the game's big cats (14 bones, a parent chain, tweened key frames every few frames), and of
// reading such a file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "bench/bench_services.h"
#include "engine/armature.h"
#include "engine/audio.h"
#include "engine/clock.h"
#include "engine/director.h"
#include "engine/host.h"
#include "engine/random.h"
#include "engine/scene.h"
#include "engine/settings_store.h"

namespace {

constexpr int kBones = 14;
constexpr int kDuration = 120;  // frames
constexpr int kKeyEvery = 6;    // frames between key frames

// A looping movement where every bone hangs off the previous one and tweens on every key.
std::string catDocument() {
    std::string bones, tracks;
    for (int b = 0; b < kBones; ++b) {
        const std::string name = "b" + std::to_string(b);
        const std::string parent = b == 0 ? "" : "b" + std::to_string(b - 1);
        bones += (b ? "," : "") + std::string("{\"name\":\"") + name + "\",\"parent\":\"" + parent +
                 "\",\"z\":" + std::to_string(b % 3) +
                 ",\"x\":4,\"y\":2,\"cX\":1,\"cY\":1,\"kX\":0,\"kY\":0,\"display_data\":[]}";
        std::string keys;
        for (int fi = 0; fi <= kDuration; fi += kKeyEvery)
            keys += (fi ? "," : "") + std::string("{\"fi\":") + std::to_string(fi) +
                    ",\"dI\":0,\"x\":" + std::to_string(fi % 7) +
                    ",\"y\":1,\"cX\":1.1,\"cY\":0.9,\"kX\":0.2,\"kY\":0.2,\"tweenFrame\":true,"
                    "\"twE\":1,\"color\":{\"a\":200,\"r\":255,\"g\":255,\"b\":255}}";
        tracks += (b ? "," : "") + std::string("{\"name\":\"") + name + "\",\"frame_data\":[" +
                  keys + "]}";
    }
    return "{\"armature_data\":[{\"name\":\"Cat\",\"bone_data\":[" + bones +
           "]}],\"animation_data\":[{\"name\":\"Cat\",\"mov_data\":[{\"name\":\"walk\",\"dr\":" +
           std::to_string(kDuration) + ",\"lp\":true,\"twE\":0,\"mov_bone_data\":[" + tracks +
           "]}]}]}";
}

struct BenchDirector {
    zbbench::BenchServices back;
    std::string dir;
    std::unique_ptr<zb::Director> director;

    BenchDirector() {
        char tmpl[] = "/tmp/zbbench-XXXXXX";
        dir = ::mkdtemp(tmpl) ? tmpl : "/tmp";
        std::ofstream(dir + "/Cat.ExportJson") << catDocument();
        director = std::make_unique<zb::Director>(back.services(dir));
        director->setFrameSize(480, 854);
    }
    ~BenchDirector() {
        director.reset();
        std::remove((dir + "/Cat.ExportJson").c_str());
        ::rmdir(dir.c_str());
    }
};

// One frame of the scheduler with N armatures playing: advance, sample every bone, compose.
void BM_ArmatureFrame(benchmark::State& state) {
    BenchDirector b;
    zb::ArmatureData::shared().clear();
    zb::ArmatureData::shared().load("Cat.ExportJson");
    auto scene = zb::Scene::create();
    for (int i = 0; i < state.range(0); ++i) {
        auto a = zb::Armature::create("Cat");
        a->play("walk");
        scene->addChild(a);
    }
    b.director->runWithScene(scene);
    for (auto _ : state) b.director->mainLoop();
    state.counters["bones"] = static_cast<double>(state.range(0) * kBones);
}
BENCHMARK(BM_ArmatureFrame)->Arg(13)->Arg(100)->Unit(benchmark::kMicrosecond);

void BM_ArmatureParse(benchmark::State& state) {
    const std::string text = catDocument();
    std::vector<zb::ArmatureDef> out;
    std::string error;
    for (auto _ : state) benchmark::DoNotOptimize(zb::ArmatureData::parse(text, "", out, error));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ArmatureParse)->Unit(benchmark::kMicrosecond);

}  // namespace
