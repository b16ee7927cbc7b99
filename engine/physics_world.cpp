/*
 * Advances a Chipmunk space in fixed substeps, whatever the frame time. Elapsed time, scaled by
 * the speed, collects in a backlog that is spent one substep at a time. Changes that bodies
 * request while the space is locked run after each substep, and nodes are moved once at the end.
 * New contacts pass from Chipmunk's callback to the listener.
 */
#include "engine/physics_world.h"

#include <chipmunk/chipmunk.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "engine/physics_body.h"

namespace zb {
namespace {
// Debian builds Chipmunk with its debug checks on, and its first cpSpaceNew prints a banner on
// stdout, where --bench writes its JSON. The banner comes once per process, so the first space
// is made with stdout pointed at /dev/null.
cpSpace* newSpace() {
    static std::once_flag bannerEaten;
    std::call_once(bannerEaten, [] {
        std::fflush(stdout);
        const int saved = ::dup(STDOUT_FILENO);
        const int sink = ::open("/dev/null", O_WRONLY);
        // If the redirect fails, the space is simply made with stdout as it is.
        if (saved < 0 || sink < 0 || ::dup2(sink, STDOUT_FILENO) < 0) {
            if (saved >= 0) ::close(saved);
            if (sink >= 0) ::close(sink);
            return;
        }
        cpSpaceFree(cpSpaceNew());
        // Pushes buffered text into /dev/null before stdout is restored; otherwise it would come
        // out later on the real stdout.
        std::fflush(stdout);
        ::dup2(saved, STDOUT_FILENO);
        ::close(saved);
        ::close(sink);
    });
    return cpSpaceNew();
}

}  // namespace

struct ContactRelay {
    static cpBool began(cpArbiter* arb, cpSpace* space, cpDataPointer) {
        CP_ARBITER_GET_SHAPES(arb, a, b);
        auto* world = static_cast<PhysicsWorld*>(cpSpaceGetUserData(space));
        auto* ba = static_cast<PhysicsBody*>(cpShapeGetUserData(a));
        auto* bb = static_cast<PhysicsBody*>(cpShapeGetUserData(b));
        // One match is enough to report. This runs inside cpSpaceStep, so body changes made by the
        // listener are deferred.
        if ((ba->categoryBitmask() & bb->contactTestBitmask()) != 0 ||
            (bb->categoryBitmask() & ba->contactTestBitmask()) != 0)
            world->reportContact(*ba, *bb);
        return cpTrue;
    }
};

PhysicsWorld::PhysicsWorld() : space_(newSpace()) {
    cpSpaceSetUserData(space_, this);
    cpSpaceSetIterations(space_, kSolverIterations);
}

PhysicsWorld::~PhysicsWorld() {
    runDeferred();
    // The scene drops its world before its nodes, so the bodies still here leave first.
    const std::vector<PhysicsBody*> left = members_;
    // With world_ null, reconcile takes each body out of the space. That must happen before the
    // space is freed, as a body outliving the world would still point into it.
    for (PhysicsBody* b : left) {
        b->world_ = nullptr;
        b->sceneRoot_ = nullptr;
        b->reconcile();
    }
    members_.clear();
    deferred_.clear();
    cpSpaceFree(space_);
}

void PhysicsWorld::setGravity(Vec2 g) {
    gravity_ = g;
    cpSpaceSetGravity(space_, cpv(g.x, g.y));
}

void PhysicsWorld::setSpeed(float speed) {
    speed_ = std::max(speed, 0.0f);
}

void PhysicsWorld::setContactListener(ContactFn fn) {
    contact_ = std::move(fn);
    // Installing it again only sets the same function.
    cpCollisionHandler* h = cpSpaceAddDefaultCollisionHandler(space_);
    h->beginFunc = ContactRelay::began;
}

void PhysicsWorld::reportContact(PhysicsBody& a, PhysicsBody& b) {
    if (contact_) contact_(a, b);
}

// Must mirror step's arithmetic. A backlog of 0.4 substeps plus a frame worth 1.8 gives 2, with
// 0.2 left over.
int PhysicsWorld::substepsFor(float dt) const {
    double backlog = backlog_ + std::clamp(static_cast<double>(dt), 0.0, kMaxFrameTime) * speed_;
    int n = 0;
    for (; backlog + kBacklogSlack >= kSubstep; ++n) backlog -= kSubstep;
    return n;
}

void PhysicsWorld::step(float dt) {
    // Time beyond kMaxFrameTime is dropped, which bounds the substeps after a long stall.
    backlog_ += std::clamp(static_cast<double>(dt), 0.0, kMaxFrameTime) * speed_;
    lastSubsteps_ = 0;
    while (backlog_ + kBacklogSlack >= kSubstep) {
        stepping_ = true;
        cpSpaceStep(space_, kSubstep);
        stepping_ = false;
        backlog_ -= kSubstep;
        ++lastSubsteps_;
        runDeferred();
    }
    followBodies();
}

void PhysicsWorld::runDeferred() {
    while (!deferred_.empty()) {
        std::vector<std::function<void()>> now;
        // Swapped out first because a running change may queue another, which would invalidate the
        // iteration; the outer loop picks it up.
        now.swap(deferred_);
        for (auto& fn : now) fn();
    }
}

void PhysicsWorld::followBodies() {
    for (PhysicsBody* b : members_)
        if (b->inSpace_ && b->dynamic_ && b->node_) b->moveNode();
}

}  // namespace zb
