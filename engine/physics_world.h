// The physics of one scene: a Chipmunk space stepped by the director after the scheduler every
// frame, in fixed substeps of simulated time so that results do not depend on the frame rate.
// The scene owns it (Scene::setWorld); bodies join it through the nodes that carry them.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "engine/scene.h"
#include "engine/types.h"

struct cpSpace;

namespace zb {

class PhysicsBody;

class PhysicsWorld final : public World {
  public:
    // Simulated seconds per substep: short enough that a body moving under 4,000 points per
    // second travels less than a cat's radius per substep and cannot pass through a wall.
    static constexpr double kSubstep = 1.0 / 120.0;  // seconds
    // Frame time beyond this is dropped, so a long hitch never buys an endless catch-up.
    static constexpr double kMaxFrameTime = 0.25;  // seconds
    static constexpr int kSolverIterations = 10;
    // Frame time times speed is rarely an exact multiple of the substep (4.5 / 60 is nine of
    // them give or take a rounding error); this keeps such a frame from losing its last one.
    static constexpr double kBacklogSlack = 1e-9;  // seconds

    PhysicsWorld();
    ~PhysicsWorld() override;
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    // Points per second squared, y up.
    void setGravity(Vec2 g);
    Vec2 gravity() const { return gravity_; }
    // Simulated seconds per second of frame time (the pit runs at 4.5).
    void setSpeed(float speed);
    float speed() const { return speed_; }

    // Advances speed × dt (dt capped at kMaxFrameTime), then moves every node to its body.
    void step(float dt) override;
    bool isStepping() const { return stepping_; }

    // Called during a step when two colliding bodies start touching and either one's category
    // is in the other's contact-test mask. It may remove nodes and bodies: the world applies
    // such changes after the substep.
    using ContactFn = std::function<void(PhysicsBody& a, PhysicsBody& b)>;
    void setContactListener(ContactFn fn);

    // Bodies taking part in the simulation now.
    int bodyCount() const { return simulated_; }
    // Every body whose node runs in this world's scene, enabled or not, in order of arrival.
    const std::vector<PhysicsBody*>& bodies() const { return members_; }
    // Simulated time not yet stepped (less than one substep).
    double backlog() const { return backlog_; }
    // Substeps the last step took, and those step(dt) would take now.
    int lastSubsteps() const { return lastSubsteps_; }
    int substepsFor(float dt) const;

  private:
    friend class PhysicsBody;
    friend class BarePhysicsMirror;  // counts the contacts in our space beside its own
    friend struct ContactRelay;      // Chipmunk's callback into reportContact
    // Changes that bodies asked for while the space was stepping.
    void runDeferred();
    void followBodies();
    void reportContact(PhysicsBody& a, PhysicsBody& b);

    cpSpace* space_ = nullptr;
    Vec2 gravity_;
    float speed_ = 1.0f;
    double backlog_ = 0.0;
    int lastSubsteps_ = 0;
    bool stepping_ = false;
    int simulated_ = 0;
    std::vector<PhysicsBody*> members_;
    std::vector<std::function<void()>> deferred_;
    ContactFn contact_;
};

}  // namespace zb
