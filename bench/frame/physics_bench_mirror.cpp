/*
 * Keeps a second Chipmunk space in line with a world's simulated bodies and steps it without the
 * world's layer. The sync method decides which copies go, which are refreshed and which are made,
 * leaving the Chipmunk calls to drop, follow and copyOf. The map copies_ is keyed by the source
 * body's address and owns the copied bodies and shapes, while order_ only borrows those bodies in
 * world order. A useful comparison calls sync first, then steps both spaces by the same number of
 * substeps, then reads contactCount and largestGap.
 */
#include "bench/frame/physics_bench_mirror.h"

#include <chipmunk/chipmunk.h>
#include <chipmunk/chipmunk_structs.h>

#include <algorithm>
#include <cmath>

#include "engine/physics_body.h"
#include "engine/physics_world.h"

namespace zb {
namespace {
cpVect toCp(Vec2 v) {
    return cpv(v.x, v.y);
}

bool isDynamic(cpBody* b) {
    return cpBodyGetType(b) == CP_BODY_TYPE_DYNAMIC;
}

// Valid only for dynamic bodies, since Chipmunk asserts that type when a mass is set. It must run
// before copyMotion, because setting a position works from the body's centre of gravity.
void copyMass(cpBody* src, cpBody* dst) {
    if (cpBodyGetMass(dst) != cpBodyGetMass(src)) cpBodySetMass(dst, cpBodyGetMass(src));
    if (cpBodyGetMoment(dst) != cpBodyGetMoment(src)) cpBodySetMoment(dst, cpBodyGetMoment(src));
    const cpVect cog = cpBodyGetCenterOfGravity(src);
    if (!cpveql(cpBodyGetCenterOfGravity(dst), cog)) cpBodySetCenterOfGravity(dst, cog);
}

// Force and torque are copied too, because Chipmunk clears them after each step: what is copied
// here acts in the first substep only.
void copyMotion(cpBody* src, cpBody* dst) {
    cpBodySetPosition(dst, cpBodyGetPosition(src));
    cpBodySetAngle(dst, cpBodyGetAngle(src));
    cpBodySetVelocity(dst, cpBodyGetVelocity(src));
    cpBodySetAngularVelocity(dst, cpBodyGetAngularVelocity(src));
    cpBodySetForce(dst, cpBodyGetForce(src));
    cpBodySetTorque(dst, cpBodyGetTorque(src));
}

// The new body belongs to the caller and is in no space yet. Any source that is not dynamic starts
// as a static copy with just a place and an angle.
cpBody* copyBody(cpBody* src) {
    if (!isDynamic(src)) {
        cpBody* b = cpBodyNewStatic();
        cpBodySetPosition(b, cpBodyGetPosition(src));
        cpBodySetAngle(b, cpBodyGetAngle(src));
        return b;
    }
    cpBody* b = cpBodyNew(cpBodyGetMass(src), cpBodyGetMoment(src));
    cpBodySetCenterOfGravity(b, cpBodyGetCenterOfGravity(src));
    copyMotion(src, b);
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
            // The raw constructor takes the vertices as they stand, without building a convex hull
            // again.
            s = cpPolyShapeNewRaw(to, static_cast<int>(verts.size()), verts.data(),
                                  cpPolyShapeGetRadius(src));
            break;
        }
        case PhysicsShapeKind::EdgeChain: {
            const std::vector<Vec2>& p = from.points();
            const size_t n = p.size();
            s = cpSegmentShapeNew(to, cpSegmentShapeGetA(src), cpSegmentShapeGetB(src),
                                  cpSegmentShapeGetRadius(src));
            // Neighbours keep shapes from catching on the joints between segments. With 9 points,
            // segment 3 gets points 2 and 5; segment 0 has nothing before it and gets its own
            // start, point 0, and segment 7 gets its own end, point 8.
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

bool sameFilter(cpShapeFilter a, cpShapeFilter b) {
    return a.group == b.group && a.categories == b.categories && a.mask == b.mask;
}

int arbitersOf(const cpSpace* s) {
    return s->arbiters ? s->arbiters->num : 0;
}
}  // namespace

BarePhysicsMirror::BarePhysicsMirror(const PhysicsWorld& world) : space_(cpSpaceNew()) {
    // The iteration count is set only here, whereas gravity is taken again on every sync.
    cpSpaceSetIterations(space_, PhysicsWorld::kSolverIterations);
    cpSpaceSetGravity(space_, toCp(world.gravity()));
    sync(world);
}

BarePhysicsMirror::~BarePhysicsMirror() {
    // Freeing a space does not free its bodies and shapes, so each copy is dropped while the space
    // still exists.
    for (auto& [from, c] : copies_) drop(c);
    cpSpaceFree(space_);
}

BarePhysicsMirror::Copy BarePhysicsMirror::copyOf(const PhysicsBody& from) {
    Copy c;
    // The source must be owned by a shared_ptr; otherwise this pointer is empty and the next sync
    // would take the body for dead and copy it anew.
    c.source = from.weak_from_this();
    c.body = cpSpaceAddBody(space_, copyBody(from.body_));
    for (size_t i = 0; i < from.shapes_.size(); ++i)
        c.shapes.push_back(cpSpaceAddShape(space_, copyShape(from, i, from.shapes_[i], c.body)));
    return c;
}

void BarePhysicsMirror::follow(const PhysicsBody& from, Copy& to) {
    cpBody* src = from.body_;
    cpBody* dst = to.body;
    // The type comes first: turning a body dynamic resets its mass and moment, which copyMass then
    // fills in.
    if (cpBodyGetType(dst) != cpBodyGetType(src)) cpBodySetType(dst, cpBodyGetType(src));
    if (isDynamic(src)) {
        copyMass(src, dst);
        copyMotion(src, dst);
    } else if (!cpveql(cpBodyGetPosition(dst), cpBodyGetPosition(src)) ||
               cpBodyGetAngle(dst) != cpBodyGetAngle(src)) {
        // A static body's shapes sit in an index that moves only when asked to.
        cpBodySetPosition(dst, cpBodyGetPosition(src));
        cpBodySetAngle(dst, cpBodyGetAngle(src));
        cpSpaceReindexShapesForBody(space_, dst);
    }
    // Shapes pair up by index, as copyOf made them. Only the filter is refreshed; geometry,
    // elasticity and friction stay as they were when the body was copied.
    for (size_t i = 0; i < to.shapes.size(); ++i) {
        const cpShapeFilter f = cpShapeGetFilter(from.shapes_[i]);
        if (!sameFilter(cpShapeGetFilter(to.shapes[i]), f)) cpShapeSetFilter(to.shapes[i], f);
    }
}

// Shapes go before their body, since removing a shape still touches the body. The map entry
// remains, so the caller must erase it or be tearing everything down.
void BarePhysicsMirror::drop(Copy& c) {
    for (cpShape* s : c.shapes) {
        cpSpaceRemoveShape(space_, s);
        cpShapeFree(s);
    }
    cpSpaceRemoveBody(space_, c.body);
    cpBodyFree(c.body);
    c.shapes.clear();
    c.body = nullptr;
}

// Marks the copies still wanted, drops the rest, then follows or creates in world order. If A, B
// and C were copied and B is now disabled, B's copy is freed, A and C are followed, and order_
// becomes A, C.
void BarePhysicsMirror::sync(const PhysicsWorld& world) {
    cpSpaceSetGravity(space_, toCp(world.gravity()));
    for (auto& [from, c] : copies_) c.seen = false;
    for (const PhysicsBody* from : world.bodies()) {
        auto it = copies_.find(from);
        // An expired source is a body that died; another one now lives at its address.
        if (it != copies_.end() && from->isSimulated() && !it->second.source.expired())
            it->second.seen = true;
    }
    // Bodies that left first, then bodies that joined, as the world did it.
    for (auto it = copies_.begin(); it != copies_.end();) {
        if (it->second.seen) {
            ++it;
            continue;
        }
        drop(it->second);
        it = copies_.erase(it);
    }
    // Rebuilt each time because drop may have freed bodies it pointed to.
    order_.clear();
    for (const PhysicsBody* from : world.bodies()) {
        if (!from->isSimulated()) continue;
        auto it = copies_.find(from);
        if (it == copies_.end())
            it = copies_.emplace(from, copyOf(*from)).first;
        else
            follow(*from, it->second);
        order_.push_back(it->second.body);
    }
}

void BarePhysicsMirror::step(int substeps) {
    for (int i = 0; i < substeps; ++i) cpSpaceStep(space_, PhysicsWorld::kSubstep);
}

int BarePhysicsMirror::contactCount() const {
    return arbitersOf(space_);
}

int BarePhysicsMirror::contactCount(const PhysicsWorld& world) {
    return arbitersOf(world.space_);
}

// An index outside the last sync's bodies throws; a negative one becomes a huge size_t and throws
// as well.
Vec2 BarePhysicsMirror::position(int i) const {
    const cpVect p = cpBodyGetPosition(order_.at(static_cast<size_t>(i)));
    return {static_cast<float>(p.x), static_cast<float>(p.y)};
}

// Reaches each source through its weak pointer, never through the map key, which may dangle once a
// body dies. Returns 0 when no dynamic body is left to compare.
double BarePhysicsMirror::largestGap() const {
    double gap = 0;
    for (const auto& [from, c] : copies_) {
        const std::shared_ptr<const PhysicsBody> b = c.source.lock();
        if (!b || !b->isSimulated() || !isDynamic(b->body_)) continue;
        gap = std::max(gap, cpvdist(cpBodyGetPosition(b->body_), cpBodyGetPosition(c.body)));
    }
    return gap;
}

}  // namespace zb
