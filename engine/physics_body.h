// A rigid body of the physics world: one circle, box or open chain of edges with a material and
// collision bitmasks. A node owns its body (Node::setPhysicsBody); the body joins the world of
// the node's scene while the node runs, and the node follows it after every step. The node's
// scale does not resize the shape.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/types.h"

struct cpBody;
struct cpShape;

namespace zb {

class Node;
class PhysicsWorld;

struct PhysicsMaterial {
    float density = 1.0f;      // mass per square point; 0 makes a body that only stands still
    float restitution = 0.0f;  // 0 = no bounce, 1 = keeps all of its speed
    float friction = 0.5f;
};

enum class PhysicsShapeKind { Circle, Box, EdgeChain };

inline constexpr uint32_t kAllCategories = 0xFFFFFFFFu;

class PhysicsBody : public std::enable_shared_from_this<PhysicsBody> {
  public:
    // A circle centred `offset` away from the node's position.
    static std::shared_ptr<PhysicsBody> createCircle(float radius, PhysicsMaterial material = {},
                                                     Vec2 offset = {});
    // A box centred on the node's position.
    static std::shared_ptr<PhysicsBody> createBox(Size size, PhysicsMaterial material = {});
    // An open polyline through `points` (in the node's own coordinates) whose edges are
    // `borderWidth` thick. Needs at least two points.
    static std::shared_ptr<PhysicsBody> createEdgeChain(std::vector<Vec2> points,
                                                        PhysicsMaterial material = {},
                                                        float borderWidth = 1.0f);
    ~PhysicsBody();
    PhysicsBody(const PhysicsBody&) = delete;
    PhysicsBody& operator=(const PhysicsBody&) = delete;

    // --- what it is --------------------------------------------------------------------------
    PhysicsShapeKind kind() const { return kind_; }
    float radius() const { return radius_; }
    Vec2 offset() const { return offset_; }
    Size boxSize() const { return boxSize_; }
    const std::vector<Vec2>& points() const { return points_; }
    float borderWidth() const { return borderWidth_; }
    const PhysicsMaterial& material() const { return material_; }
    // density × area.
    float mass() const { return mass_; }
    float area() const { return area_; }

    // --- which bodies it meets -----------------------------------------------------------------
    // Two bodies collide only when each one's category is in the other's collision mask.
    void setCategoryBitmask(uint32_t bits);
    uint32_t categoryBitmask() const { return category_; }
    void setCollisionBitmask(uint32_t bits);
    uint32_t collisionBitmask() const { return collision_; }
    // A colliding pair is reported to the world's contact listener when either one's category
    // is in the other's contact-test mask.
    void setContactTestBitmask(uint32_t bits) { contactTest_ = bits; }
    uint32_t contactTestBitmask() const { return contactTest_; }

    // --- how it moves --------------------------------------------------------------------------
    // A static body stays where its node puts it and still blocks others. Bodies without mass
    // cannot be dynamic: returns false and leaves the body static.
    bool setDynamic(bool dynamic);
    bool isDynamic() const { return dynamic_; }
    // A disabled body leaves the simulation and keeps its settings and velocity for later.
    void setEnabled(bool enabled);
    bool isEnabled() const { return enabled_; }
    void setRotationEnabled(bool enabled);
    bool isRotationEnabled() const { return rotationEnabled_; }
    void resetForces();
    // `impulse` in the scene's directions, applied `offset` away from the body's centre.
    void applyImpulse(Vec2 impulse, Vec2 offset = {});
    // Points per second in the scene's directions.
    void setVelocity(Vec2 v);
    Vec2 velocity() const;
    // Degrees per second, clockwise like Node::rotation.
    void setAngularVelocity(float degreesPerSec);
    float angularVelocity() const;

    // --- where it is ---------------------------------------------------------------------------
    // In the scene's coordinates; rotation clockwise in degrees.
    Vec2 position() const;
    float rotation() const;
    Node* node() const { return node_; }
    // The world it belongs to while its node runs, or null.
    PhysicsWorld* world() const { return world_; }
    // Taking part in the simulation right now (in a world, enabled, not waiting to leave).
    bool isSimulated() const { return inSpace_; }

  private:
    PhysicsBody(PhysicsShapeKind kind, PhysicsMaterial material);
    void computeMass();
    void makeShapes();
    void setMassProperties();
    void applyFilter();
    void applyType();

    // Node and PhysicsWorld move bodies in and out; the benchmark's mirror copies them.
    friend class Node;
    friend class PhysicsWorld;
    friend class BarePhysicsMirror;
    void attach(Node* node);
    void detach();
    void joinWorld();
    void leaveWorld();
    // Puts the Chipmunk body where its node is, or the node where its body is.
    void placeFromNode();
    void moveNode() const;
    // Brings the body's actual place (in a space or not) in line with world_ and enabled_.
    void reconcile();
    void whenUnlocked(std::function<void()> fn);

    PhysicsShapeKind kind_;
    PhysicsMaterial material_;
    float radius_ = 0.0f;
    Vec2 offset_;
    Size boxSize_;
    std::vector<Vec2> points_;
    float borderWidth_ = 0.0f;
    float mass_ = 0.0f, area_ = 0.0f;
    double moment_ = 0.0;
    Vec2 centreOfMass_;

    uint32_t category_ = kAllCategories;
    uint32_t collision_ = kAllCategories;
    uint32_t contactTest_ = 0;
    bool dynamic_ = true;
    bool enabled_ = true;
    bool rotationEnabled_ = true;

    cpBody* body_ = nullptr;
    std::vector<cpShape*> shapes_;
    Node* node_ = nullptr;
    const Node* sceneRoot_ = nullptr;  // the scene node whose coordinates the body lives in
    PhysicsWorld* world_ = nullptr;
    bool inSpace_ = false;
};

}  // namespace zb
