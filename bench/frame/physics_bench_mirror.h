// A bare Chipmunk space holding copies of the bodies a PhysicsWorld simulates (same shapes,
// masses, places, velocities, materials, masks, gravity and solver) and nothing else: no nodes
// follow it, no callback runs, nothing is deferred. Benchmarks and --bench keep it in line with
// the world every frame and step it by the world's own substeps, to show what our layer costs.
#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/types.h"

struct cpBody;
struct cpShape;
struct cpSpace;

namespace zb {

class PhysicsBody;
class PhysicsWorld;

class BarePhysicsMirror {
  public:
    // Copies the bodies that take part in the world's simulation now.
    explicit BarePhysicsMirror(const PhysicsWorld& world);
    ~BarePhysicsMirror();
    BarePhysicsMirror(const BarePhysicsMirror&) = delete;
    BarePhysicsMirror& operator=(const BarePhysicsMirror&) = delete;

    // Brings the copy in line with the world as it is now: bodies that left the simulation
    // (removed or disabled) leave the bare space, bodies that joined it are copied in, and every
    // copy takes its body's type, mass, masks, place, angle, velocities and forces. Syncing just
    // before the world steps makes the bare step start where the world's did, so both solve the
    // same contacts.
    void sync(const PhysicsWorld& world);
    // `substeps` steps of PhysicsWorld::kSubstep: the world's lastSubsteps() after its step.
    void step(int substeps);
    void step(double seconds) = delete;  // substeps, not time: the world decides how many

    int bodyCount() const { return static_cast<int>(order_.size()); }
    // Pairs of shapes that touched in the last substep, here and in the world.
    int contactCount() const;
    static int contactCount(const PhysicsWorld& world);
    // The copy of the world's i-th simulated body at the last sync, in scene coordinates.
    Vec2 position(int i) const;
    // The largest distance between a moving body and its copy, over the bodies still simulated:
    // after both stepped from the same sync, how far the two computations drifted apart.
    double largestGap() const;
    cpSpace* space() const { return space_; }

  private:
    struct Copy {
        std::weak_ptr<const PhysicsBody> source;  // expired: the body is gone
        cpBody* body = nullptr;
        std::vector<cpShape*> shapes;
        bool seen = false;
    };
    Copy copyOf(const PhysicsBody& from);
    void follow(const PhysicsBody& from, Copy& to);
    void drop(Copy& c);

    cpSpace* space_ = nullptr;
    std::unordered_map<const PhysicsBody*, Copy> copies_;
    std::vector<cpBody*> order_;  // the copies, in the world's order of its bodies
};

}  // namespace zb
