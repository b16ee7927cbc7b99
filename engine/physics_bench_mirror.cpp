/*
 * Rebuilds the simulated part of a world in a second Chipmunk space, then steps it with the same
 * arithmetic. The constructor also takes over speed and backlog, so equal dt values give both
 * sides equal numbers of substeps. The copies share no Chipmunk objects with the world, and the
 * mirror frees its own.
 */
#include "engine/physics_bench_mirror.h"

#include <chipmunk/chipmunk.h>

#include <algorithm>

#include "engine/physics_body.h"
#include "engine/physics_world.h"

namespace zb {
namespace {
cpVect toCp(Vec2 v) {
    return cpv(v.x, v.y);
}

cpBody* copyBody(cpBody* src) {
    // Chipmunk gives a non-dynamic body infinite mass, which cpBodyNew does not accept, so such a
    // body gets a static copy with only its place and angle.
    if (cpBodyGetType(src) != CP_BODY_TYPE_DYNAMIC) {
        cpBody* b = cpBodyNewStatic();
        cpBodySetPosition(b, cpBodyGetPosition(src));
        cpBodySetAngle(b, cpBodyGetAngle(src));
        return b;
    }
    cpBody* b = cpBodyNew(cpBodyGetMass(src), cpBodyGetMoment(src));
    cpBodySetCenterOfGravity(b, cpBodyGetCenterOfGravity(src));
    cpBodySetPosition(b, cpBodyGetPosition(src));
    cpBodySetAngle(b, cpBodyGetAngle(src));
    cpBodySetVelocity(b, cpBodyGetVelocity(src));
    cpBodySetAngularVelocity(b, cpBodyGetAngularVelocity(src));
    cpBodySetForce(b, cpBodyGetForce(src));
    cpBodySetTorque(b, cpBodyGetTorque(src));
    return b;
}

cpShape* copyShape(const PhysicsBody& from, size_t index, cpShape* src, cpBody* to) {
    cpShape* s = nullptr;
    switch (from.kind()) {
        case PhysicsShapeKind::Circle:
            s = cpCircleShapeNew(to, cpCircleShapeGetRadius(src), cpCircleShapeGetOffset(src));
            break;
        case PhysicsShapeKind::Box: {
            std::vector<cpVect> verts(static_cast<size_t>(cpPolyShapeGetCount(src)));
            for (size_t i = 0; i < verts.size(); ++i)
                verts[i] = cpPolyShapeGetVert(src, static_cast<int>(i));
            // The raw call takes the vertices as they are, without building a hull again; they
            // come from a finished polygon.
            s = cpPolyShapeNewRaw(to, static_cast<int>(verts.size()), verts.data(),
                                  cpPolyShapeGetRadius(src));
            break;
        }
        case PhysicsShapeKind::EdgeChain: {
            const std::vector<Vec2>& p = from.points();
            const size_t n = p.size();
            s = cpSegmentShapeNew(to, cpSegmentShapeGetA(src), cpSegmentShapeGetB(src),
                                  cpSegmentShapeGetRadius(src));
            // Neighbours keep bodies from catching on the joints between edges. Edge i runs from
            // point i to i + 1, and a chain's end stands in for a missing neighbour: with four
            // points, edge 0 gets points 0 and 2, edge 2 gets points 1 and 3.
            cpSegmentShapeSetNeighbors(s, toCp(p[index > 0 ? index - 1 : index]),
                                       toCp(p[index + 2 < n ? index + 2 : index + 1]));
            break;
        }
    }
    cpShapeSetElasticity(s, cpShapeGetElasticity(src));
    cpShapeSetFriction(s, cpShapeGetFriction(src));
    cpShapeSetFilter(s, cpShapeGetFilter(src));
    return s;
}
}  // namespace

BarePhysicsMirror::BarePhysicsMirror(const PhysicsWorld& world)
    : space_(cpSpaceNew()), speed_(world.speed()), backlog_(world.backlog()) {
    cpSpaceSetIterations(space_, PhysicsWorld::kSolverIterations);
    cpSpaceSetGravity(space_, toCp(world.gravity()));
    for (const PhysicsBody* from : world.bodies()) {
        // Skipped bodies take no index: if the second of three is disabled, the third is
        // position(1).
        if (!from->isSimulated()) continue;
        cpBody* b = cpSpaceAddBody(space_, copyBody(from->body_));
        bodies_.push_back(b);
        for (size_t i = 0; i < from->shapes_.size(); ++i)
            shapes_.push_back(cpSpaceAddShape(space_, copyShape(*from, i, from->shapes_[i], b)));
    }
}

BarePhysicsMirror::~BarePhysicsMirror() {
    // Shapes go before the bodies they point to, and cpSpaceFree frees neither.
    for (cpShape* s : shapes_) {
        cpSpaceRemoveShape(space_, s);
        cpShapeFree(s);
    }
    for (cpBody* b : bodies_) {
        cpSpaceRemoveBody(space_, b);
        cpBodyFree(b);
    }
    cpSpaceFree(space_);
}

void BarePhysicsMirror::step(float dt) {
    // The cap applies before speed: a dt of 1 at speed 4.5 counts as 0.25, adding 1.125 simulated
    // seconds, or 135 substeps.
    backlog_ += std::clamp(static_cast<double>(dt), 0.0, PhysicsWorld::kMaxFrameTime) * speed_;
    while (backlog_ + PhysicsWorld::kBacklogSlack >= PhysicsWorld::kSubstep) {
        cpSpaceStep(space_, PhysicsWorld::kSubstep);
        backlog_ -= PhysicsWorld::kSubstep;
    }
}

Vec2 BarePhysicsMirror::position(int i) const {
    // A negative index turns into a huge size_t, so at() throws for it as for one past the end.
    const cpVect p = cpBodyGetPosition(bodies_.at(static_cast<size_t>(i)));
    return {static_cast<float>(p.x), static_cast<float>(p.y)};
}

}  // namespace zb
