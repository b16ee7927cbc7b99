// The pit's physics per frame: our world (Chipmunk plus deferred changes and nodes following
// their bodies) beside a bare Chipmunk space holding the same bodies, stepped frame by frame in
// the same run from the same state (the bare copy is synced to the world before every frame)
// by the same substeps. Every ten seconds of play the cats go back to their spawn points with a
// kick, as a refill does, so falling, piling and resting all count.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "bench/bench_services.h"
#include "engine/audio.h"
#include "engine/clock.h"
#include "engine/director.h"
#include "engine/host.h"
#include "bench/frame/physics_bench_mirror.h"
#include "engine/physics_body.h"
#include "engine/physics_world.h"
#include "engine/random.h"
#include "engine/scene.h"
#include "engine/settings_store.h"

namespace {

constexpr int kCats = 40;
constexpr float kCatRadius = 33.84f;    // points
constexpr float kFrame = 1.0f / 60.0f;  // seconds
constexpr int kFramesPerRound = 600;    // ten seconds of play between refills
constexpr zb::PhysicsMaterial kCatMaterial{1.0f, 0.6f, 0.3f};
constexpr zb::PhysicsMaterial kWallMaterial{0.0f, 0.0f, 0.5f};

// The game's 35 spawn points and five more near the lid.
const zb::Vec2 kSpawn[kCats] = {
    {245, 510},  {193, 585},  {290, 581},  {238, 656},  {165, 652},  {315, 654},  {186, 723},
    {278, 728},  {187, 799},  {255, 796},  {110, 801},  {335, 796},  {240, 872},  {165, 870},
    {315, 869},  {193, 939},  {290, 941},  {240, 1017}, {162, 1015}, {320, 1012}, {186, 1084},
    {252, 1089}, {120, 1085}, {345, 1088}, {244, 1156}, {160, 1160}, {318, 1162}, {80, 1157},
    {400, 1161}, {192, 1233}, {270, 1231}, {123, 1228}, {352, 1229}, {45, 1232},  {435, 1227},
    {80, 1310},  {160, 1305}, {240, 1312}, {320, 1307}, {400, 1309}};

double msSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

struct PitBench {
    zbbench::BenchServices back;
    std::unique_ptr<zb::Director> director;
    zb::ScenePtr scene;
    zb::PhysicsWorld* world = nullptr;
    std::vector<zb::Node*> cats;

    PitBench() {
        director = std::make_unique<zb::Director>(back.services());
        director->setFrameSize(480, 854);
        scene = zb::Scene::create();
        auto w = std::make_unique<zb::PhysicsWorld>();
        world = w.get();
        world->setGravity({0, -48});
        world->setSpeed(4.5f);
        scene->setWorld(std::move(w));
        auto layer = zb::Node::create();
        scene->addChild(layer);
        director->runWithScene(scene);
        buildPit(*layer);
        respawn();
    }
    ~PitBench() {
        scene.reset();
        director.reset();
    }

    zb::Node* add(zb::Node& layer, std::shared_ptr<zb::PhysicsBody> body, zb::Vec2 at) {
        auto n = zb::Node::create();
        n->setPosition(at);
        n->setPhysicsBody(std::move(body));
        layer.addChild(n);
        return n.get();
    }
    void wall(zb::Node& layer, zb::Size size, zb::Vec2 at) {
        auto b = zb::PhysicsBody::createBox(size, kWallMaterial);
        b->setCategoryBitmask(2);
        b->setContactTestBitmask(1);
        b->setCollisionBitmask(1);
        add(layer, std::move(b), at);
    }
    void buildPit(zb::Node& layer) {
        wall(layer, {28, 1500}, {-14, 750});
        wall(layer, {28, 1500}, {494, 750});
        wall(layer, {536, 50}, {240, 1525});
        add(layer,
            zb::PhysicsBody::createEdgeChain({{0, 75},
                                              {60, 52},
                                              {120, 38},
                                              {180, 30},
                                              {240, 27},
                                              {300, 30},
                                              {360, 38},
                                              {420, 52},
                                              {480, 75}},
                                             kWallMaterial, 1.0f),
            {0, 0});
        for (int i = 0; i < kCats; ++i) {
            auto b = zb::PhysicsBody::createCircle(kCatRadius, kCatMaterial);
            b->setCategoryBitmask(1);
            b->setContactTestBitmask(3);
            b->setCollisionBitmask(3);
            cats.push_back(add(layer, std::move(b), kSpawn[i]));
        }
    }
    // Back to the spawn points with the game's kick towards the middle.
    void respawn() {
        for (int i = 0; i < kCats; ++i) {
            zb::Node* c = cats[static_cast<size_t>(i)];
            c->setPosition(kSpawn[i]);
            c->setRotation(0);
            zb::PhysicsBody* b = c->physicsBody();
            b->setVelocity({});
            b->setAngularVelocity(0);
            b->resetForces();
            b->applyImpulse({-300.0f * (240.0f - kSpawn[i].x), 5000.0f});
        }
    }
};

void BM_PitStepOursVsBare(benchmark::State& state) {
    PitBench pit;
    auto bare = std::make_unique<zb::BarePhysicsMirror>(*pit.world);
    double oursMs = 0, bareMs = 0;
    int64_t frames = 0;
    int inRound = 0;
    pit.scene->stepWorld(kFrame);
    // Every frame of kFrame at the pit's speed takes the same number of substeps.
    const int substeps = pit.world->lastSubsteps();
    for (auto _ : state) {
        state.PauseTiming();
        if (inRound == kFramesPerRound) {
            pit.respawn();
            inRound = 0;
        }
        bare->sync(*pit.world);
        state.ResumeTiming();
        // Alternate who goes first so that neither always finds the caches warm.
        for (int turn = 0; turn < 2; ++turn) {
            const auto t0 = std::chrono::steady_clock::now();
            if ((turn == 0) == (frames % 2 == 0)) {
                pit.scene->stepWorld(kFrame);
                oursMs += msSince(t0);
            } else {
                bare->step(substeps);
                bareMs += msSince(t0);
            }
        }
        if (pit.world->lastSubsteps() != substeps) state.SkipWithError("substeps changed");
        ++frames;
        ++inRound;
    }
    const double n = static_cast<double>(frames);
    state.counters["ours_ms"] = oursMs / n;
    state.counters["bare_ms"] = bareMs / n;
    state.counters["ratio"] = bareMs > 0 ? oursMs / bareMs : 0;
    state.counters["bodies"] = pit.world->bodyCount();
}
BENCHMARK(BM_PitStepOursVsBare)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace
