// The bare counterparts --bench measures the game against: the bare physics copy keeps the
// world's simulated bodies (joined, left, disabled, made static) and, synced before each step,
// solves what the world solves; the bench feeds it the world's own substeps over the same frames.
#include "bench/frame/frame_bench.h"

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include "engine/node.h"
#include "bench/frame/physics_bench_mirror.h"
#include "engine/physics_body.h"
#include "engine/physics_world.h"
#include "engine/scene.h"
#include "support/test_director.h"

namespace {

constexpr float kCatRadius = 33.84f;
constexpr zb::PhysicsMaterial kCatMaterial{1.0f, 0.6f, 0.3f};
constexpr zb::PhysicsMaterial kWallMaterial{0.0f, 0.0f, 0.5f};

// The three wall bodies are added first, so they hold indexes 0 to 2 and the first cat added is
// body 3; the tests below rely on those numbers.
struct Pit {
    zbtest::TestDirector t;
    zb::ScenePtr scene = zb::Scene::create();
    zb::PhysicsWorld* world = nullptr;

    Pit() {
        auto w = std::make_unique<zb::PhysicsWorld>();
        // Taken before the move below hands the world to the scene; the pointer stays valid
        // because the move passes on ownership, not the object.
        world = w.get();
        world->setGravity({0, -48});
        world->setSpeed(4.5f);
        scene->setWorld(std::move(w));
        t.run(scene);
        add(zb::PhysicsBody::createEdgeChain({{0, 75}, {240, 27}, {480, 75}}, kWallMaterial),
            {0, 0});
        // Each box is 28 wide, so the centre at -14 spans -28 to 0 and the one at 494 spans 480 to
        // 508: the inner faces meet the ends of the floor.
        for (float x : {-14.0f, 494.0f})
            add(zb::PhysicsBody::createBox({28, 1500}, kWallMaterial), {x, 750});
    }
    // Once this returns, the node lives on through the scene, so the raw pointer is good only
    // while the node stays in the tree.
    zb::Node* add(std::shared_ptr<zb::PhysicsBody> body, zb::Vec2 at) {
        auto n = zb::Node::create();
        n->setPosition(at);
        n->setPhysicsBody(std::move(body));
        scene->addChild(n);
        return n.get();
    }
    zb::Node* cat(zb::Vec2 at) {
        return add(zb::PhysicsBody::createCircle(kCatRadius, kCatMaterial), at);
    }
    // Keeps the order of the world's body list, so the result can be compared index by index with
    // positions() below.
    std::vector<zb::Vec2> simulatedPositions() const {
        std::vector<zb::Vec2> v;
        for (const zb::PhysicsBody* b : world->bodies())
            if (b->isSimulated()) v.push_back(b->position());
        return v;
    }
};

std::vector<zb::Vec2> positions(const zb::BarePhysicsMirror& m) {
    std::vector<zb::Vec2> v;
    for (int i = 0; i < m.bodyCount(); ++i) v.push_back(m.position(i));
    return v;
}

TEST(BarePhysicsMirror, KeepsTheBodiesTheWorldSimulates) {
    Pit p;
    zb::Node* a = p.cat({100, 400});
    zb::Node* b = p.cat({200, 400});
    zb::Node* c = p.cat({300, 400});
    zb::BarePhysicsMirror m(*p.world);
    ASSERT_EQ(m.bodyCount(), 6);

    // Three kinds of change go into one sync: b disabled, c gone, d new. No frame has run yet, so
    // b stays at exactly (200, 400).
    b->physicsBody()->setEnabled(false);
    c->removeFromParent();
    zb::Node* d = p.cat({400, 600});
    p.t.frames(30);
    m.sync(*p.world);
    EXPECT_EQ(m.bodyCount(), p.world->bodyCount());
    EXPECT_EQ(m.bodyCount(), 5);
    EXPECT_EQ(positions(m), p.simulatedPositions());

    // Back in the simulation where it was left.
    b->physicsBody()->setEnabled(true);
    m.sync(*p.world);
    ASSERT_EQ(m.bodyCount(), 6);
    // b is back at index 4, between a at 3 and d, which moves from 4 to 5: the copy follows the
    // world's order, not the order of joining.
    EXPECT_EQ(m.position(4), zb::Vec2(200, 400));
    EXPECT_EQ(positions(m), p.simulatedPositions());

    // Made static, a body stands still in the copy as in the world.
    a->physicsBody()->setDynamic(false);
    m.sync(*p.world);
    const zb::Vec2 heldAt = m.position(3);
    const zb::Vec2 fallingFrom = m.position(5);
    // Only the copy is stepped, so d falls there while its body in the world stays at fallingFrom.
    m.step(9);
    EXPECT_EQ(m.position(3), heldAt);
    EXPECT_LT(m.position(5).y, fallingFrom.y);
    EXPECT_EQ(fallingFrom, d->physicsBody()->position());
}

TEST(BarePhysicsMirror, SyncedBeforeAStepSolvesWhatTheWorldSolves) {
    Pit p;
    // Neighbours start about 76 apart (30 across, 70 up), more than a cat's width of 67.68, so
    // contacts come only from falling.
    for (int i = 0; i < 12; ++i) p.cat({60.0f + 30.0f * i, 200.0f + 70.0f * (i % 4)});
    zb::BarePhysicsMirror m(*p.world);
    for (int f = 0; f < 240; ++f) {
        // The copy must take its state before the world moves, but the substep count is known only
        // after the frame: hence sync, frame, step.
        m.sync(*p.world);
        p.t.frames(1);
        m.step(p.world->lastSubsteps());
        ASSERT_EQ(m.contactCount(), zb::BarePhysicsMirror::contactCount(*p.world)) << f;
        // Positions must match exactly, with no tolerance, and the first frame that differs ends
        // the test with its number.
        ASSERT_EQ(positions(m), p.simulatedPositions()) << f;
    }
    EXPECT_GT(m.contactCount(), 12);  // the cats did pile up on the floor and each other
    EXPECT_EQ(m.largestGap(), 0.0);
}

TEST(FrameBench, BareSideSeesTheWorldsBodiesAndSubstepsEveryFrame) {
    Pit p;
    std::vector<zb::Node*> cats;
    // At 50 apart these cats, 67.68 wide, overlap from the start, so there are contacts to compare
    // early on.
    for (int i = 0; i < 8; ++i) cats.push_back(p.cat({60.0f + 50.0f * i, 300.0f}));
    zb::FrameBench bench;
    bench.attach(*p.t.director);
    // Runs the loop by hand because afterFrame has to follow each mainLoop.
    auto frames = [&](int n) {
        for (int i = 0; i < n; ++i) {
            p.t.director->mainLoop();
            bench.afterFrame(*p.t.director);
        }
    };
    frames(20);
    for (zb::Node* c : cats) c->physicsBody()->setEnabled(false);  // a pause
    frames(10);
    for (zb::Node* c : cats) c->physicsBody()->setEnabled(true);
    cats[0]->removeFromParent();
    frames(10);
    bench.detach(*p.t.director);

    const auto j = nlohmann::json::parse(bench.json());
    const auto& w = j["work"];
    EXPECT_EQ(j["frames"], 40);
    EXPECT_EQ(w["physics_frames"], 40);
    // 3 walls and 8 cats for 20 frames, the walls alone for 10, then 7 cats back.
    EXPECT_DOUBLE_EQ(w["bodies"]["world"].get<double>(), (20 * 11 + 10 * 3 + 10 * 10) / 40.0);
    EXPECT_EQ(w["bodies"]["bare"], w["bodies"]["world"]);
    EXPECT_EQ(w["contacts"]["bare"], w["contacts"]["world"]);
    EXPECT_DOUBLE_EQ(w["substeps"]["world"].get<double>(), 9.0);
    EXPECT_EQ(w["substeps"]["bare"], w["substeps"]["world"]);
}

}  // namespace
