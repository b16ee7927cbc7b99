/*
 * Plays a timed change of scene by drawing the new scene and laying a fading, tiled copy of the
 * old one over it. begin hands over the old scene, onEnter enters the new one and turns touches
 * off, and update counts the time. When it runs out, update retires the old scene once and reports
 * to the director; onExit turns touches on again.
 */
#include "engine/transition.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "engine/director.h"
#include "engine/renderer.h"

namespace zb {
namespace {
constexpr int kTileColumns = 12;
constexpr float kTileFadeShare = 0.3f;  // each tile fades over this share of the whole
}  // namespace

std::shared_ptr<TransitionFadeTiles> TransitionFadeTiles::create(float seconds, ScenePtr incoming) {
    auto t = std::make_shared<TransitionFadeTiles>();
    // progress divides by the duration, so it is kept above zero.
    t->duration_ = std::max(0.01f, seconds);
    t->in_ = std::move(incoming);
    t->setName(t->in_ ? t->in_->name() : "");
    return t;
}

TransitionFadeTiles::~TransitionFadeTiles() {
    if (target_) SDL_DestroyTexture(target_);
}

void TransitionFadeTiles::begin(ScenePtr outgoing) {
    out_ = std::move(outgoing);
}

void TransitionFadeTiles::onEnter() {
    Node::onEnter();
    if (in_) in_->onEnter();
    if (auto* d = EventDispatcher::current()) d->setTouchEnabled(false);
    scheduleUpdate();
}

void TransitionFadeTiles::onExit() {
    Node::onExit();
    if (auto* d = EventDispatcher::current()) d->setTouchEnabled(true);
}

float TransitionFadeTiles::progress() const {
    return static_cast<float>(std::min(1.0, elapsed_ / duration_));
}

void TransitionFadeTiles::update(float dt) {
    elapsed_ += dt;
    // The small slack ends the fade on the expected frame although summed steps may fall just
    // short.
    if (finished_ || elapsed_ + 1e-6 < duration_) return;
    finished_ = true;
    if (out_) {
        out_->onExit();
        out_->cleanup();
        out_.reset();
    }
    if (Director* d = Director::get()) d->finishTransition(this);
}

void TransitionFadeTiles::stepWorld(float dt) {
    if (in_) in_->stepWorld(dt);
    if (out_) out_->stepWorld(dt);
}

void TransitionFadeTiles::draw(Renderer& r, const Affine& world, float opacity, Color3 tint) const {
    if (in_) in_->visit(r, world, opacity, tint);
    if (!out_) return;
    if (!target_) target_ = r.createTarget();
    if (!target_) return;
    r.setTarget(target_);
    // Cleared to transparent so that gaps in the old scene let the new one through.
    SDL_SetRenderDrawColor(r.handle(), 0, 0, 0, 0);
    SDL_RenderClear(r.handle());
    out_->visit(r, world, opacity, tint);
    r.setTarget(nullptr);

    const Size vs = contentSize();
    const float tile = vs.width / kTileColumns;
    const int rows = static_cast<int>(std::ceil(vs.height / tile));
    // The largest i + j. At 480 by 800 points, tiles are 40 wide, rows is 20 and span 30; halfway
    // through, a tile with i + j = 15 started at 0.35 and has opacity 0.5.
    const float span = static_cast<float>(kTileColumns + rows - 2);
    const float p = progress();
    for (int j = 0; j < rows; ++j) {
        for (int i = 0; i < kTileColumns; ++i) {
            const float start = (i + j) / span * (1.0f - kTileFadeShare);
            const float a = 1.0f - std::clamp((p - start) / kTileFadeShare, 0.0f, 1.0f);
            if (a <= 0.0f) continue;
            const float x = i * tile, y = j * tile;
            // Trims the top row when the height is not a whole number of tiles.
            const float h = std::min(tile, vs.height - y);
            const Vec2 tl = r.toPixels({x, y + h}), br = r.toPixels({x + tile, y});
            Affine at;
            at.tx = x;
            at.ty = y;
            r.drawTextureRegion(target_, r.pixelWidth(), r.pixelHeight(), tl.x, tl.y, br.x - tl.x,
                                br.y - tl.y, {tile, h}, at, a, kWhite);
        }
    }
}

}  // namespace zb
