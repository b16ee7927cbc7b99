// The tiled fade between two scenes: the old scene fades out tile by tile, from the bottom-left
// corner towards the top-right, while the new scene shows through underneath. Touches are off
// while it runs.
#pragma once

#include "engine/scene.h"

struct SDL_Texture;

namespace zb {

class TransitionFadeTiles : public Scene {
  public:
    static std::shared_ptr<TransitionFadeTiles> create(float seconds, ScenePtr incoming);
    ~TransitionFadeTiles() override;
    bool isTransition() const override { return true; }

    // Called by the director when it starts the transition.
    void begin(ScenePtr outgoing);
    const ScenePtr& incoming() const { return in_; }
    const ScenePtr& outgoing() const { return out_; }
    void onEnter() override;
    void onExit() override;
    void update(float dt) override;
    void stepWorld(float dt) override;
    void draw(Renderer& r, const Affine& world, float opacity, Color3 tint) const override;
    float progress() const;

  private:
    float duration_ = 0.7f;
    double elapsed_ = 0;
    bool finished_ = false;
    ScenePtr in_, out_;
    mutable SDL_Texture* target_ = nullptr;  // offscreen copy of the old scene, made on demand
};

}  // namespace zb
