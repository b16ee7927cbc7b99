// Scenes and layers. The director runs one scene at a time; a scene may carry a world (the
// physics of the pit) that the director steps every frame after the scheduler. A layer is the
// full-screen node a screen's code derives from.
#pragma once

#include <memory>
#include <string>

#include "engine/key_press.h"
#include "engine/node.h"

namespace zb {

// Something a scene simulates once per frame (physics); stepped after actions and updates.
class World {
  public:
    virtual ~World() = default;
    virtual void step(float dt) = 0;
};

class Scene : public Node {
  public:
    static std::shared_ptr<Scene> create();
    Scene();
    // A short name for logs and the report ("game", "result", ...).
    const std::string& sceneName() const { return name(); }
    void setWorld(std::unique_ptr<World> w) { world_ = std::move(w); }
    World* world() const { return world_.get(); }
    virtual void stepWorld(float dt);
    // Liveness token: a different number for every scene ever made in this process, so a late
    // reply or timer can tell the scene that asked from a newer scene of the same kind.
    uint64_t token() const { return token_; }
    virtual bool isTransition() const { return false; }

  private:
    std::unique_ptr<World> world_;
    uint64_t token_;
};
using ScenePtr = std::shared_ptr<Scene>;

// A screen: a new scene holding one new layer of type L as its only child, or null when the
// layer's init() fails. `world` (physics) goes with the scene when given.
template <class L>
ScenePtr createSceneWith(std::unique_ptr<World> world = nullptr) {
    auto layer = std::make_shared<L>();
    if (!layer->init()) return nullptr;
    auto scene = Scene::create();
    if (world) scene->setWorld(std::move(world));
    scene->addChild(layer);
    return scene;
}

// The same, but the layer is put in its scene before its init() runs, so that init can already
// name the scene (a request whose reply belongs to it, say).
template <class L>
ScenePtr createSceneAround() {
    auto scene = Scene::create();
    auto layer = std::make_shared<L>();
    scene->addChild(layer);
    if (!layer->init()) return nullptr;
    return scene;
}

class Layer : public Node {
  public:
    static std::shared_ptr<Layer> create();
    Layer();
    // The scene this layer is in, or null.
    Scene* scene() const;
    // Escape where the screen shows no way back: true when the layer did something with it.
    virtual bool backPressed() { return false; }
    // A screen with a cursor of its own (the pit's, which goes from cat to cat) takes the
    // arrows and the hold of Enter, Space or a pad's A before the focus ring does. Each
    // returns true when the layer used the key; `from` says what the player plays with.
    virtual bool cursorMove(Vec2 /*direction*/, KeySource /*from*/) { return false; }
    virtual bool cursorHold(bool /*down*/, KeySource /*from*/) { return false; }
    // The mouse or a finger is in use: the cursor goes until the next key.
    virtual void cursorHide() {}
    // The pad that steered the cursor went away: whatever it held is let go of.
    virtual void cursorDropped() {}
};

// Fills the screen with one colour; the director's scene when nothing else runs.
class ColorLayer : public Layer {
  public:
    static std::shared_ptr<ColorLayer> create(Color3 c);
    void draw(Renderer& r, const Affine& world, float opacity, Color3 tint) const override;

  private:
    Color3 fill_ = kWhite;
};

}  // namespace zb
