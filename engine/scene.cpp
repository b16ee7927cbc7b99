/*
 * Sizes scenes and layers to the director's visible area when a director exists, numbers each
 * scene, and lets a layer look its scene up through its parents at the time of the call.
 */
#include "engine/scene.h"

#include "engine/director.h"
#include "engine/renderer.h"

namespace zb {
namespace {
// The first scene takes 1, so 0 is not handed out as a token.
uint64_t gNextToken = 1;
}

Scene::Scene() : token_(gNextToken++) {
    if (Director* d = Director::get()) setContentSize(d->visibleSize());
}

std::shared_ptr<Scene> Scene::create() {
    return std::make_shared<Scene>();
}

void Scene::stepWorld(float dt) {
    if (world_) world_->step(dt);
}

Layer::Layer() {
    if (Director* d = Director::get()) setContentSize(d->visibleSize());
}

std::shared_ptr<Layer> Layer::create() {
    return std::make_shared<Layer>();
}

Scene* Layer::scene() const {
    for (Node* p = parent(); p; p = p->parent())
        if (auto* s = dynamic_cast<Scene*>(p)) return s;
    return nullptr;
}

std::shared_ptr<ColorLayer> ColorLayer::create(Color3 c) {
    auto l = std::make_shared<ColorLayer>();
    l->fill_ = c;
    return l;
}

void ColorLayer::draw(Renderer& r, const Affine& world, float opacity, Color3) const {
    // fillRect wants an origin and a size, so two opposite corners are mapped and subtracted.
    const Vec2 o = world.apply({0, 0});
    const Vec2 e = world.apply({contentSize().width, contentSize().height});
    r.fillRect({o, {e.x - o.x, e.y - o.y}}, fill_, opacity);
}

}  // namespace zb
