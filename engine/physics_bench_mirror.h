// A bare Chipmunk space holding copies of a PhysicsWorld's bodies (same masses, places,
// velocities, materials, masks, gravity and substep scheme) and nothing else: no nodes follow
// it. Benchmarks and --bench step it beside the world to show what our layer costs.
#pragma once

#include <vector>

#include "engine/types.h"

struct cpBody;
struct cpShape;
struct cpSpace;

namespace zb {

class PhysicsWorld;

class BarePhysicsMirror {
  public:
    // Copies the bodies that take part in the world's simulation now.
    explicit BarePhysicsMirror(const PhysicsWorld& world);
    ~BarePhysicsMirror();
    BarePhysicsMirror(const BarePhysicsMirror&) = delete;
    BarePhysicsMirror& operator=(const BarePhysicsMirror&) = delete;

    // The world's own scheme: dt capped, times speed, in fixed substeps with a carried backlog.
    void step(float dt);
    int bodyCount() const { return static_cast<int>(bodies_.size()); }
    // The copy of the world's i-th simulated body, in scene coordinates.
    Vec2 position(int i) const;
    cpSpace* space() const { return space_; }

  private:
    cpSpace* space_ = nullptr;
    double speed_ = 1.0;
    double backlog_ = 0.0;
    std::vector<cpBody*> bodies_;
    std::vector<cpShape*> shapes_;
};

}  // namespace zb
