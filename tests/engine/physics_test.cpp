// The physics world and bodies: resting contact, bitmask pairs, static and disabled bodies, long
// frames that must not let a cat through a wall, frame-rate independence, nodes and bodies
// keeping each other in place, determinism, and the bare mirror the benchmark compares with.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "engine/node.h"
#include "bench/frame/physics_bench_mirror.h"
#include "engine/physics_body.h"
#include "engine/physics_world.h"
#include "engine/random.h"
#include "engine/scene.h"
#include "support/test_director.h"

namespace {

constexpr float kCatRadius = 33.84f;
constexpr zb::PhysicsMaterial kCatMaterial{1.0f, 0.6f, 0.3f};
constexpr zb::PhysicsMaterial kWallMaterial{0.0f, 0.0f, 0.5f};
constexpr zb::Vec2 kPitGravity{0, -48};
constexpr float kPitSpeed = 4.5f;
constexpr float kFloorLowestY = 27.0f;  // the bowl's lowest point, at x = 240
const std::vector<zb::Vec2> kFloor = {{0, 75},   {60, 52},  {120, 38}, {180, 30}, {240, 27},
                                      {300, 30}, {360, 38}, {420, 52}, {480, 75}};

// A running scene with a world and one layer under it.
struct Pit {
    zbtest::TestDirector t;
    zb::ScenePtr scene = zb::Scene::create();
    zb::NodePtr layer = zb::Node::create();
    zb::PhysicsWorld* world = nullptr;

    explicit Pit(zb::Vec2 gravity = kPitGravity, float speed = kPitSpeed) {
        auto w = std::make_unique<zb::PhysicsWorld>();
        world = w.get();
        world->setGravity(gravity);
        world->setSpeed(speed);
        scene->setWorld(std::move(w));
        scene->addChild(layer);
        t.run(scene);
    }
    zb::Node* add(std::shared_ptr<zb::PhysicsBody> body, zb::Vec2 at, zb::Node* parent = nullptr) {
        auto n = zb::Node::create();
        n->setPosition(at);
        n->setPhysicsBody(std::move(body));
        (parent ? parent : layer.get())->addChild(n);
        return n.get();
    }
    zb::Node* cat(zb::Vec2 at) {
        auto b = zb::PhysicsBody::createCircle(kCatRadius, kCatMaterial);
        b->setCategoryBitmask(1);
        b->setContactTestBitmask(3);
        b->setCollisionBitmask(3);
        return add(std::move(b), at);
    }
    zb::Node* floor() {
        return add(zb::PhysicsBody::createEdgeChain(kFloor, kWallMaterial, 1.0f), {0, 0});
    }
    void walls() {
        for (float x : {-14.0f, 494.0f}) wall({28, 1500}, {x, 750});
        wall({536, 50}, {240, 1525});
    }
    zb::Node* wall(zb::Size size, zb::Vec2 at) {
        auto b = zb::PhysicsBody::createBox(size, kWallMaterial);
        b->setCategoryBitmask(2);
        b->setContactTestBitmask(1);
        b->setCollisionBitmask(1);
        return add(std::move(b), at);
    }
    // Frames of `dt` seconds straight into the scene's world.
    void steps(int n, float dt = 1.0f / 60.0f) {
        for (int i = 0; i < n; ++i) scene->stepWorld(dt);
    }
};

// The seeded pit: floor, walls and lid, and `cats` circles at seeded places with seeded kicks.
void fillSeeded(Pit& p, int cats, uint64_t seed) {
    zb::SeededRandom r(seed);
    p.floor();
    p.walls();
    for (int i = 0; i < cats; ++i) {
        const float x = 40.0f + static_cast<float>(r.next32() % 400);
        const float y = 300.0f + 72.0f * static_cast<float>(i % 14);
        zb::Node* c = p.cat({x, y});
        c->physicsBody()->resetForces();
        c->physicsBody()->applyImpulse({-300.0f * (240.0f - x), 5000.0f});
    }
}

uint64_t positionsHash(const Pit& p) {
    uint64_t h = 1469598103934665603ull;
    for (const zb::PhysicsBody* b : p.world->bodies()) {
        const zb::Vec2 v = b->position();
        uint32_t bits[2];
        std::memcpy(bits, &v, sizeof bits);
        for (uint32_t w : bits) h = (h ^ w) * 1099511628211ull;
    }
    return h;
}

TEST(Physics, ChipmunkBannerStaysOffStdout) {
    // Meaningful as the process's first space, which is how ctest runs each test.
    testing::internal::CaptureStdout();
    { zb::PhysicsWorld w; }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(Physics, CatDroppedOnAnEdgeChainComesToRest) {
    // A flat chain: in the pit's bowl a lone circle rolls to and fro for ever, as it should.
    constexpr float kGround = 50.0f;
    Pit p;
    p.add(zb::PhysicsBody::createEdgeChain({{0, kGround}, {240, kGround}, {480, kGround}},
                                           kWallMaterial, 1.0f),
          {0, 0});
    zb::Node* cat = p.cat({240, 400});
    p.t.frames(10 * 60);
    // Resting on the edge (border 1, so half a point of it above the line).
    EXPECT_NEAR(cat->position().y, kGround + 0.5f + kCatRadius, 0.2f);
    EXPECT_NEAR(cat->position().x, 240.0f, 0.5f);
    EXPECT_LT(cat->physicsBody()->velocity().length(), 0.05f);
}

struct MaskCase {
    const char* name;
    uint32_t catCategory, catCollision, wallCategory, wallCollision;
    bool collide;
};

TEST(Physics, BitmaskPairsCollideOnlyWhenEachAcceptsTheOther) {
    const MaskCase cases[] = {
        {"cat 1/3 vs wall 2/1", 1, 3, 2, 1, true},
        {"defaults", zb::kAllCategories, zb::kAllCategories, zb::kAllCategories, zb::kAllCategories,
         true},
        {"wall refuses cats", 1, 3, 2, 2, false},
        {"cat refuses walls", 1, 1, 2, 1, false},
        {"both refuse", 1, 1, 2, 2, false},
    };
    for (const MaskCase& c : cases) {
        Pit p;
        auto ledge = zb::PhysicsBody::createBox({400, 20}, kWallMaterial);
        ledge->setCategoryBitmask(c.wallCategory);
        ledge->setCollisionBitmask(c.wallCollision);
        p.add(std::move(ledge), {240, 300});
        auto ball = zb::PhysicsBody::createCircle(kCatRadius, kCatMaterial);
        ball->setCategoryBitmask(c.catCategory);
        ball->setCollisionBitmask(c.catCollision);
        zb::Node* n = p.add(std::move(ball), {240, 450});
        p.steps(3 * 60);
        if (c.collide)
            EXPECT_NEAR(n->position().y, 310 + kCatRadius, 1.0f) << c.name;
        else
            EXPECT_LT(n->position().y, 200.0f) << c.name;
    }
}

TEST(Physics, StaticBodiesStayPutAndStillBlock) {
    Pit p;
    // Made of a heavy material but switched static: gravity, impulses and velocities pass it by.
    zb::Node* block = p.add(zb::PhysicsBody::createBox({60, 60}, kCatMaterial), {100, 500});
    zb::PhysicsBody* blockBody = block->physicsBody();
    blockBody->setDynamic(false);
    blockBody->applyImpulse({1e6f, 1e6f});
    blockBody->setVelocity({100, 100});
    // A falling cat frozen in mid-air, as cleared cats are.
    zb::Node* frozen = p.cat({300, 800});
    p.steps(30);
    frozen->physicsBody()->setDynamic(false);
    const zb::Vec2 frozenAt = frozen->position();
    zb::Node* dropped = p.cat({300, 1100});
    p.steps(4 * 60);
    EXPECT_EQ(block->position(), zb::Vec2(100, 500));
    EXPECT_EQ(frozen->position(), frozenAt);
    EXPECT_EQ(frozen->physicsBody()->velocity(), zb::Vec2());
    EXPECT_NEAR(dropped->position().y, frozenAt.y + 2 * kCatRadius, 1.0f);
    // Dynamic again, with its mass back: it falls.
    zb::PhysicsBody* thawed = frozen->physicsBody();
    ASSERT_TRUE(thawed->setDynamic(true));
    thawed->applyImpulse({thawed->mass() * 10.0f, 0});
    EXPECT_NEAR(thawed->velocity().x, 10.0f, 0.01f);
    p.steps(60);
    EXPECT_LT(frozen->position().y, frozenAt.y - 50.0f);
    // A body without mass cannot be made dynamic.
    auto massless = zb::PhysicsBody::createBox({10, 10}, kWallMaterial);
    EXPECT_FALSE(massless->isDynamic());
    EXPECT_FALSE(massless->setDynamic(true));
}

TEST(Physics, FreezingThenClearingCatsInAPileIsSafe) {
    // As a released chain does: cats that touch their neighbours turn static, then go.
    Pit p;
    fillSeeded(p, 35, 11);
    p.steps(8 * 60);
    std::vector<zb::Node*> chain;
    for (zb::PhysicsBody* b : p.world->bodies())
        if (b->kind() == zb::PhysicsShapeKind::Circle && chain.size() < 8)
            chain.push_back(b->node());
    for (zb::Node* c : chain) c->physicsBody()->setDynamic(false);
    p.steps(30);
    for (zb::Node* c : chain) c->removeFromParent();
    p.steps(2 * 60);
    EXPECT_EQ(p.world->bodyCount(), 4 + 35 - 8);
    for (const zb::PhysicsBody* b : p.world->bodies())
        EXPECT_TRUE(std::isfinite(b->position().x) && std::isfinite(b->position().y));
}

TEST(Physics, DisabledBodyLeavesTheSimulationAndComesBackAsItWas) {
    Pit p({0, 0}, 1.0f);
    zb::Node* cat = p.cat({100, 400});
    zb::PhysicsBody* b = cat->physicsBody();
    b->setVelocity({60, 0});
    ASSERT_EQ(p.world->bodyCount(), 1);
    b->setEnabled(false);
    EXPECT_EQ(p.world->bodyCount(), 0);
    p.steps(60);
    EXPECT_EQ(cat->position(), zb::Vec2(100, 400));
    b->setEnabled(true);
    EXPECT_EQ(p.world->bodyCount(), 1);
    EXPECT_EQ(b->collisionBitmask(), 3u);
    p.steps(60);
    EXPECT_NEAR(cat->position().x, 160.0f, 0.5f);
}

struct HitchCase {
    const char* name;
    std::function<void(Pit&)> build;
    zb::Vec2 start, velocity;
    std::function<bool(zb::Vec2)> inside;
};

TEST(Physics, TwoSecondHitchDoesNotLetAFastCatThroughAWall) {
    // 3,000 points per second is many times what a cat reaches in the pit (about 400 after a
    // fall from the lid); one frame of the hitch is 1.125 s of simulated time at speed 4.5.
    const HitchCase cases[] = {
        {"box wall 28 wide",
         [](Pit& p) {
             p.wall({28, 1500}, {-14, 750});
         },
         {200, 700},
         {-3000, 0},
         [](zb::Vec2 at) { return at.x > 0; }},
        {"edge chain 1 wide",
         [](Pit& p) { p.floor(); },
         {240, 600},
         {0, -3000},
         [](zb::Vec2 at) { return at.y > kFloorLowestY; }},
    };
    for (const HitchCase& c : cases) {
        Pit p;
        c.build(p);
        zb::Node* cat = p.cat(c.start);
        cat->physicsBody()->setVelocity(c.velocity);
        p.scene->stepWorld(2.0f);
        EXPECT_TRUE(c.inside(cat->position()))
            << c.name << " at " << cat->position().x << "," << cat->position().y;
    }
}

TEST(Physics, HitchIsCutToAQuarterSecondOfFrameTime) {
    Pit p;
    zb::Node* cat = p.cat({240, 5000});
    p.scene->stepWorld(2.0f);
    // 0.25 s × 4.5 of free fall, not 2 s × 4.5.
    EXPECT_NEAR(cat->physicsBody()->velocity().y, kPitGravity.y * 0.25f * kPitSpeed, 0.01f);
}

TEST(Physics, SameDropAtThirtyAndHundredTwentyFramesPerSecond) {
    auto run = [](int fps) {
        Pit p;
        p.floor();
        p.walls();
        zb::Node* cat = p.cat({100, 1200});
        cat->physicsBody()->setVelocity({40, 0});
        p.steps(2 * fps, 1.0f / static_cast<float>(fps));
        return cat->position();
    };
    const zb::Vec2 slow = run(30), fast = run(120);
    EXPECT_NEAR(slow.x, fast.x, 0.05f);
    EXPECT_NEAR(slow.y, fast.y, 0.05f);
}

TEST(Physics, RemovedNodeTakesItsBodyOutAndMovedNodeMovesItsBody) {
    Pit p;
    p.floor();
    zb::Node* a = p.cat({100, 400});
    zb::Node* b = p.cat({300, 400});
    ASSERT_EQ(p.world->bodyCount(), 3);
    std::weak_ptr<zb::Node> gone = a->shared_from_this();
    a->removeFromParent();
    EXPECT_TRUE(gone.expired());
    EXPECT_EQ(p.world->bodyCount(), 2);
    EXPECT_EQ(p.world->bodies().size(), 2u);

    b->setPosition(200, 900);
    EXPECT_EQ(b->physicsBody()->position(), zb::Vec2(200, 900));
    p.steps(1);
    EXPECT_NEAR(b->position().x, 200.0f, 0.5f);
    EXPECT_NEAR(b->position().y, 900.0f, 1.0f);

    // A static ledge moved by hand blocks where it now is.
    zb::Node* ledge = p.wall({300, 20}, {240, 100});
    ledge->setPosition(240, 600);
    p.steps(4 * 60);
    EXPECT_NEAR(b->position().y, 610 + kCatRadius, 1.0f);
}

TEST(Physics, NodeRemovedDuringAStepLeavesAfterIt) {
    Pit p;
    p.floor();
    zb::Node* cat = p.cat({210, 200});
    std::weak_ptr<zb::PhysicsBody> body = cat->physicsBody()->shared_from_this();
    bool removed = false;
    // The cat tests for contacts with the floor's category; the listener removes it mid-step.
    p.world->setContactListener([&](zb::PhysicsBody& x, zb::PhysicsBody& y) {
        EXPECT_TRUE(p.world->isStepping());
        if (removed || (x.node() != cat && y.node() != cat)) return;
        removed = true;
        cat->removeFromParent();
        EXPECT_TRUE(body.lock()->isSimulated());  // still in the space until the substep ends
    });
    for (int i = 0; i < 5 * 60 && !removed; ++i) p.steps(1);
    ASSERT_TRUE(removed);
    EXPECT_TRUE(body.expired());
    EXPECT_EQ(p.world->bodyCount(), 1);
}

TEST(Physics, NodeFollowsItsBodyInSceneCoordinates) {
    Pit p({0, 0}, 1.0f);
    auto shifted = zb::Node::create();
    shifted->setPosition(100, 50);
    p.layer->addChild(shifted);
    zb::Node* n = p.cat({10, 20});
    auto keep = n->shared_from_this();
    n->removeFromParent(false);
    shifted->addChild(keep);
    zb::PhysicsBody* b = n->physicsBody();
    EXPECT_EQ(b->position(), zb::Vec2(110, 70));
    b->setVelocity({30, 0});
    b->setAngularVelocity(90);  // clockwise, like the node's rotation
    p.steps(60);
    EXPECT_NEAR(b->position().x, 140.0f, 0.01f);
    EXPECT_NEAR(n->position().x, 40.0f, 0.01f);
    EXPECT_NEAR(n->position().y, 20.0f, 0.01f);
    EXPECT_NEAR(n->rotation(), 90.0f, 0.01f);
    EXPECT_NEAR(b->rotation(), 90.0f, 0.01f);
}

TEST(Physics, SeededPitRepeatsExactly) {
    auto run = [] {
        Pit p;
        fillSeeded(p, 35, 7);
        p.steps(5 * 60);
        return positionsHash(p);
    };
    const uint64_t first = run();
    EXPECT_EQ(first, run());
    Pit still;
    fillSeeded(still, 35, 7);
    EXPECT_NE(first, positionsHash(still));  // the pile did move
}

TEST(Physics, BareMirrorSimulatesTheSameBodies) {
    Pit p;
    fillSeeded(p, 40, 3);
    zb::BarePhysicsMirror mirror(*p.world);
    ASSERT_EQ(mirror.bodyCount(), p.world->bodyCount());
    for (int f = 0; f < 120; ++f) {
        p.steps(1);
        mirror.step(p.world->lastSubsteps());
    }
    for (int i = 0; i < mirror.bodyCount(); ++i) {
        EXPECT_EQ(mirror.position(i), p.world->bodies()[static_cast<size_t>(i)]->position()) << i;
    }
}

TEST(Physics, BodiesOutliveAReplacedWorld) {
    Pit p;
    zb::Node* cat = p.cat({100, 400});
    zb::PhysicsBody* b = cat->physicsBody();
    p.scene->setWorld(std::make_unique<zb::PhysicsWorld>());
    EXPECT_EQ(b->world(), nullptr);
    EXPECT_FALSE(b->isSimulated());
    cat->removeFromParent();  // nothing left to leave: must not touch the old world
    p.steps(1);
}

}  // namespace
