/*
 * Wraps one rigid body of Chipmunk, from its shape description to its place in a running space. A
 * factory checks the input, then computes mass, moment and centre of mass, and these decide
 * whether the Chipmunk body starts dynamic or static. Joining a world copies the node's placement
 * into the body, and after the world steps the placement flows back to the node. Setters record
 * the wanted state at once; changes that a locked space can't take wait in the world's deferred
 * queue and compare wanted with actual state again when they run.
 */
#include "engine/physics_body.h"

#include <chipmunk/chipmunk.h>

#include <cmath>

#include "engine/log.h"
#include "engine/node.h"
#include "engine/physics_world.h"
#include "engine/scene.h"

namespace zb {
namespace {
constexpr double kRadToDeg = 180.0 / 3.14159265358979323846;
constexpr double kDegToRad = 1.0 / kRadToDeg;

cpVect toCp(Vec2 v) {
    return cpv(static_cast<cpFloat>(v.x), static_cast<cpFloat>(v.y));
}
Vec2 fromCp(cpVect v) {
    return {static_cast<float>(v.x), static_cast<float>(v.y)};
}

// From the node's parent to the scene the body lives in (the scene's own placement excluded).
Affine parentToScene(const Node& node, const Node* scene) {
    // Each ancestor's transform goes on the left, so the nearest parent applies first and the
    // scene's direct child last.
    Affine t;
    for (const Node* p = node.parent(); p && p != scene; p = p->parent())
        t = p->localTransform() * t;
    return t;
}

bool isIdentity(const Affine& t) {
    return t.a == 1 && t.b == 0 && t.c == 0 && t.d == 1 && t.tx == 0 && t.ty == 0;
}

// The pointer is the one PhysicsWorld's constructor stores in its space.
PhysicsWorld* worldOf(cpSpace* space) {
    return space ? static_cast<PhysicsWorld*>(cpSpaceGetUserData(space)) : nullptr;
}
}  // namespace

PhysicsBody::PhysicsBody(PhysicsShapeKind kind, PhysicsMaterial material)
    : kind_(kind), material_(material) {}

std::shared_ptr<PhysicsBody> PhysicsBody::createCircle(float radius, PhysicsMaterial material,
                                                       Vec2 offset) {
    // Written as a negated comparison so that NaN is refused along with zero and negative values.
    if (!(radius > 0.0f)) {
        ZB_LOGE("physics: a circle needs a positive radius (got %g)", radius);
        return nullptr;
    }
    std::shared_ptr<PhysicsBody> b(new PhysicsBody(PhysicsShapeKind::Circle, material));
    b->radius_ = radius;
    b->offset_ = offset;
    b->makeShapes();
    return b;
}

std::shared_ptr<PhysicsBody> PhysicsBody::createBox(Size size, PhysicsMaterial material) {
    if (!(size.width > 0.0f && size.height > 0.0f)) {
        ZB_LOGE("physics: a box needs a positive size (got %gx%g)", size.width, size.height);
        return nullptr;
    }
    std::shared_ptr<PhysicsBody> b(new PhysicsBody(PhysicsShapeKind::Box, material));
    b->boxSize_ = size;
    b->makeShapes();
    return b;
}

std::shared_ptr<PhysicsBody> PhysicsBody::createEdgeChain(std::vector<Vec2> points,
                                                          PhysicsMaterial material,
                                                          float borderWidth) {
    if (points.size() < 2 || borderWidth < 0.0f) {
        ZB_LOGE("physics: an edge chain needs two points or more and a border of 0 or more");
        return nullptr;
    }
    std::shared_ptr<PhysicsBody> b(new PhysicsBody(PhysicsShapeKind::EdgeChain, material));
    b->points_ = std::move(points);
    b->borderWidth_ = borderWidth;
    b->makeShapes();
    return b;
}

PhysicsBody::~PhysicsBody() {
    // A change that waits for a step to end holds its body alive, so no space is stepping here.
    if (world_) std::erase(world_->members_, this);
    // The space still points at the shapes and the body, so they have to leave it before they are
    // freed.
    if (cpSpace* s = cpBodyGetSpace(body_)) {
        for (cpShape* shape : shapes_) cpSpaceRemoveShape(s, shape);
        cpSpaceRemoveBody(s, body_);
        --worldOf(s)->simulated_;
    }
    for (cpShape* shape : shapes_) cpShapeFree(shape);
    cpBodyFree(body_);
}

// --- shapes and mass ----------------------------------------------------------------------------

void PhysicsBody::computeMass() {
    // A negative density counts as 0, which gives zero mass and so a static body.
    const double density = material_.density > 0.0f ? material_.density : 0.0;
    switch (kind_) {
        case PhysicsShapeKind::Circle:
            area_ = static_cast<float>(cpAreaForCircle(0, radius_));
            mass_ = static_cast<float>(density * area_);
            // The moment is taken about the circle's own centre, since the offset is already
            // covered by the centre of mass. Radius 10 at density 1 gives mass 314.16 and moment
            // 314.16 × 100 / 2 = 15708.
            moment_ = cpMomentForCircle(mass_, 0, radius_, cpvzero);
            centreOfMass_ = offset_;
            break;
        case PhysicsShapeKind::Box:
            area_ = boxSize_.width * boxSize_.height;
            mass_ = static_cast<float>(density * area_);
            moment_ = cpMomentForBox(mass_, boxSize_.width, boxSize_.height);
            break;
        case PhysicsShapeKind::EdgeChain: {
            // Each edge weighs its share of the area, and turns about the chain's centre.
            const double r = borderWidth_ * 0.5;
            std::vector<double> areas;
            double area = 0;
            cpVect weighted = cpvzero;
            // Sums edge midpoints weighted by area. Points (0,0), (10,0), (10,10) with border 2
            // give two edges of equal area, so the centre is the mean of (5,0) and (10,5): (7.5,
            // 2.5).
            for (size_t i = 0; i + 1 < points_.size(); ++i) {
                const cpVect a = toCp(points_[i]), b = toCp(points_[i + 1]);
                areas.push_back(cpAreaForSegment(a, b, r));
                area += areas.back();
                weighted = cpvadd(weighted, cpvmult(cpvlerp(a, b, 0.5), areas.back()));
            }
            area_ = static_cast<float>(area);
            mass_ = static_cast<float>(density * area);
            // A border of 0 gives zero area; the guards here and in the loop below avoid dividing
            // by it, and the massless chain ends up static.
            const cpVect cog = area > 0 ? cpvmult(weighted, 1.0 / area) : cpvzero;
            centreOfMass_ = fromCp(cog);
            moment_ = 0;
            for (size_t i = 0; i + 1 < points_.size() && area > 0; ++i)
                moment_ +=
                    cpMomentForSegment(mass_ * areas[i] / area, cpvsub(toCp(points_[i]), cog),
                                       cpvsub(toCp(points_[i + 1]), cog), r);
            break;
        }
    }
}

void PhysicsBody::makeShapes() {
    // Has to run first: the mass picks the kind of Chipmunk body, and the moment is passed to its
    // constructor.
    computeMass();
    dynamic_ = mass_ > 0.0f;
    body_ = dynamic_ ? cpBodyNew(mass_, moment_) : cpBodyNewStatic();
    cpBodySetUserData(body_, this);
    if (dynamic_) setMassProperties();

    if (kind_ == PhysicsShapeKind::Circle) {
        shapes_.push_back(cpCircleShapeNew(body_, radius_, toCp(offset_)));
    } else if (kind_ == PhysicsShapeKind::Box) {
        shapes_.push_back(cpBoxShapeNew(body_, boxSize_.width, boxSize_.height, 0.0));
    } else {
        const size_t n = points_.size();
        // One segment per pair of points, so n points make n - 1 shapes. The radius is half the
        // border width.
        for (size_t i = 0; i + 1 < n; ++i) {
            cpShape* seg = cpSegmentShapeNew(body_, toCp(points_[i]), toCp(points_[i + 1]),
                                             borderWidth_ * 0.5);
            // Neighbours let a rolling body pass the joints without catching on them.
            cpSegmentShapeSetNeighbors(seg, toCp(points_[i > 0 ? i - 1 : i]),
                                       toCp(points_[i + 2 < n ? i + 2 : i + 1]));
            shapes_.push_back(seg);
        }
    }
    for (cpShape* s : shapes_) {
        // Shapes stay massless: the body's mass is set by hand, so that it is right before the
        // body joins a space and after every static/dynamic switch.
        cpShapeSetElasticity(s, material_.restitution);
        cpShapeSetFriction(s, material_.friction);
        cpShapeSetUserData(s, this);
    }
    applyFilter();
}

// Valid for a dynamic body only, because Chipmunk refuses a mass on a static one. An infinite
// moment is what stops rotation.
void PhysicsBody::setMassProperties() {
    const cpVect origin = cpBodyGetPosition(body_);
    cpBodySetMass(body_, mass_);
    cpBodySetMoment(body_, rotationEnabled_ ? moment_ : INFINITY);
    cpBodySetCenterOfGravity(body_, toCp(centreOfMass_));
    // Chipmunk tracks the centre of mass and derives the origin from it. Setting the saved origin
    // again moves the tracked point to match the new centre, so the body doesn't shift.
    cpBodySetPosition(body_, origin);
}

// --- filtering ----------------------------------------------------------------------------------

void PhysicsBody::applyFilter() {
    // Chipmunk's own rule is exactly ours: each category must be in the other's mask.
    const cpShapeFilter f = cpShapeFilterNew(CP_NO_GROUP, category_, collision_);
    for (cpShape* s : shapes_) cpShapeSetFilter(s, f);
}

void PhysicsBody::setCategoryBitmask(uint32_t bits) {
    category_ = bits;
    applyFilter();
}

void PhysicsBody::setCollisionBitmask(uint32_t bits) {
    collision_ = bits;
    applyFilter();
}

// --- motion -------------------------------------------------------------------------------------

bool PhysicsBody::setDynamic(bool dynamic) {
    if (dynamic && !(mass_ > 0.0f)) {
        ZB_LOGW("physics: a body without mass (density %g) stays static", material_.density);
        return false;
    }
    if (dynamic == dynamic_) return true;
    // The flag changes at once, while the Chipmunk type may wait for the step to end. Code that
    // needs the type in force asks cpBodyGetType instead.
    dynamic_ = dynamic;
    whenUnlocked([this] { applyType(); });
    return true;
}

void PhysicsBody::applyType() {
    // Several switches can queue up during one step. After dynamic, static, dynamic, both queued
    // calls find the type already right and do nothing.
    const bool dynamicNow = cpBodyGetType(body_) == CP_BODY_TYPE_DYNAMIC;
    if (dynamicNow == dynamic_) return;
    cpBodySetType(body_, dynamic_ ? CP_BODY_TYPE_DYNAMIC : CP_BODY_TYPE_STATIC);
    // On a switch to dynamic, Chipmunk rebuilds the mass from the shapes, which carry none, so
    // mass, moment and centre must be set again.
    if (dynamic_) setMassProperties();
}

void PhysicsBody::setEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    reconcile();
}

void PhysicsBody::setRotationEnabled(bool enabled) {
    // Kept for static bodies too: setMassProperties reads it when the body next turns dynamic.
    rotationEnabled_ = enabled;
    if (cpBodyGetType(body_) != CP_BODY_TYPE_DYNAMIC) return;
    cpBodySetMoment(body_, enabled ? moment_ : INFINITY);
    // With an infinite moment no contact could slow an existing spin, so it is cleared here.
    if (!enabled) cpBodySetAngularVelocity(body_, 0);
}

void PhysicsBody::resetForces() {
    cpBodySetForce(body_, cpvzero);
    cpBodySetTorque(body_, 0);
}

void PhysicsBody::applyImpulse(Vec2 impulse, Vec2 offset) {
    if (cpBodyGetType(body_) != CP_BODY_TYPE_DYNAMIC) return;
    // The offset is in scene directions and doesn't turn with the body: at position (100,50),
    // offset (0,10) hits (100,60) at any angle.
    cpBodyApplyImpulseAtWorldPoint(body_, toCp(impulse),
                                   cpvadd(cpBodyGetPosition(body_), toCp(offset)));
}

void PhysicsBody::setVelocity(Vec2 v) {
    // A static body with a velocity would push what touches it like a conveyor belt.
    if (cpBodyGetType(body_) == CP_BODY_TYPE_DYNAMIC) cpBodySetVelocity(body_, toCp(v));
}

Vec2 PhysicsBody::velocity() const {
    return fromCp(cpBodyGetVelocity(body_));
}

// Chipmunk counts radians the other way round, hence the sign: 90 degrees per second becomes about
// -1.571. Static bodies ignore the call.
void PhysicsBody::setAngularVelocity(float degreesPerSec) {
    if (cpBodyGetType(body_) == CP_BODY_TYPE_DYNAMIC)
        cpBodySetAngularVelocity(body_, -degreesPerSec * kDegToRad);
}

float PhysicsBody::angularVelocity() const {
    return static_cast<float>(-cpBodyGetAngularVelocity(body_) * kRadToDeg);
}

Vec2 PhysicsBody::position() const {
    return fromCp(cpBodyGetPosition(body_));
}

float PhysicsBody::rotation() const {
    return static_cast<float>(-cpBodyGetAngle(body_) * kRadToDeg);
}

// --- joining and leaving ------------------------------------------------------------------------

void PhysicsBody::attach(Node* node) {
    node_ = node;
    // If the node isn't running yet, only the pointer is kept and joinWorld has to be called once
    // it runs.
    if (node_ && node_->isRunning()) joinWorld();
}

void PhysicsBody::detach() {
    leaveWorld();
    node_ = nullptr;
}

void PhysicsBody::joinWorld() {
    // The check on world_ keeps a second call from listing the body twice in members_.
    if (!node_ || world_) return;
    Scene* scene = nullptr;
    // Finds the nearest scene, starting with the node itself. Without a scene that has a
    // PhysicsWorld, the body stays out of any simulation.
    for (Node* n = node_; n && !scene; n = n->parent()) scene = dynamic_cast<Scene*>(n);
    auto* world = scene ? dynamic_cast<PhysicsWorld*>(scene->world()) : nullptr;
    if (!world) return;
    world_ = world;
    sceneRoot_ = scene;
    world_->members_.push_back(this);
    // Placed before it joins the space, so that its shapes are added where the node is and not at
    // an old position.
    placeFromNode();
    reconcile();
}

void PhysicsBody::leaveWorld() {
    if (!world_) return;
    // The world forgets the body right away, even if its removal from the space has to wait for a
    // step to end.
    std::erase(world_->members_, this);
    world_ = nullptr;
    sceneRoot_ = nullptr;
    reconcile();
}

// Safe to call repeatedly, since it compares states instead of replaying requests. If a contact
// callback disables a body and enables it again, the queued call finds actual equal to wanted and
// returns.
void PhysicsBody::reconcile() {
    cpSpace* actual = cpBodyGetSpace(body_);
    cpSpace* wanted = world_ && enabled_ ? world_->space_ : nullptr;
    if (actual == wanted) return;
    PhysicsWorld* busy = actual && cpSpaceIsLocked(actual)   ? worldOf(actual)
                         : wanted && cpSpaceIsLocked(wanted) ? world_
                                                             : nullptr;
    if (busy) {
        // The captured shared_ptr keeps the body alive until the call runs, so the body must be
        // owned by a shared_ptr.
        busy->deferred_.push_back([self = shared_from_this()] { self->reconcile(); });
        return;
    }
    if (actual) {
        // Nothing is freed here: shapes and body, with its velocity, stay ready for a later join.
        for (cpShape* s : shapes_) cpSpaceRemoveShape(actual, s);
        cpSpaceRemoveBody(actual, body_);
        --worldOf(actual)->simulated_;
    }
    if (wanted) {
        cpSpaceAddBody(wanted, body_);
        for (cpShape* s : shapes_) cpSpaceAddShape(wanted, s);
        ++world_->simulated_;
    }
    inSpace_ = wanted != nullptr;
}

void PhysicsBody::whenUnlocked(std::function<void()> fn) {
    // A body outside any space has nothing to wait for, so fn runs at once.
    cpSpace* s = cpBodyGetSpace(body_);
    if (s && cpSpaceIsLocked(s)) {
        worldOf(s)->deferred_.push_back([self = shared_from_this(), fn = std::move(fn)] { fn(); });
        return;
    }
    fn();
}

// --- following ----------------------------------------------------------------------------------

void PhysicsBody::placeFromNode() {
    if (!world_ || !node_) return;
    const Affine t = parentToScene(*node_, sceneRoot_);
    // The direction of the parent's x axis in the scene. With 0.5 rad here and a node rotation of
    // 30 degrees, the body's angle is 0.5 - 0.524 = -0.024.
    const double parentAngle = std::atan2(t.b, t.a);
    cpBodySetPosition(body_, toCp(t.apply(node_->position())));
    cpBodySetAngle(body_, parentAngle - node_->rotation() * kDegToRad);
    // A static body's shapes sit in an index that only moves when asked to.
    if (cpBodyGetType(body_) == CP_BODY_TYPE_STATIC && cpBodyGetSpace(body_))
        whenUnlocked([this] {
            if (cpSpace* s = cpBodyGetSpace(body_)) cpSpaceReindexShapesForBody(s, body_);
        });
}

// Reverses placeFromNode: angle -0.024 under a parent at 0.5 rad gives back 30 degrees. The caller
// must make sure node_ is set.
void PhysicsBody::moveNode() const {
    const cpVect p = cpBodyGetPosition(body_);
    const double angle = cpBodyGetAngle(body_);
    Node& n = *node_;
    const Affine t = parentToScene(n, sceneRoot_);
    // Under an identity transform the scene position already is the node's position, so no inverse
    // is computed.
    n.position_ = isIdentity(t) ? fromCp(p) : t.inverse().apply(fromCp(p));
    n.rotation_ = static_cast<float>(-(angle - std::atan2(t.b, t.a)) * kRadToDeg);
}

}  // namespace zb
