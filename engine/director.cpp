/*
 * Drives one frame at a time and owns the change from one scene to the next. A queued scene waits
 * in pending_ until mainLoop swaps it in, before that frame's replies, updates, physics and
 * drawing, so no scene is replaced halfway through a frame by replaceScene. Window size, scene
 * size and picture density meet in applyOutput, which runs again whenever the window or the
 * running scene changes. A tiled fade is itself the running scene while it lasts, so several
 * methods look through it to the scenes it holds.
 */
#include "engine/director.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>

#include "engine/clock.h"
#include "engine/http_client.h"
#include "engine/log.h"
#include "engine/renderer.h"
#include "engine/transition.h"

namespace zb {
namespace {
Director* gDirector = nullptr;

double cpuNow() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

double threadCpuNow() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}
}  // namespace

Director::Director(DirectorServices services)
    : services_(std::move(services)),
      textures_(services_.renderer, services_.assetRoot, 2.0f),
      fonts_(services_.assetRoot),
      previous_(gDirector) {
    gDirector = this;
}

// The running scene gets onExit and cleanup while the scheduler, dispatcher and caches still
// exist, since members are destroyed only after this body. The earlier director is restored only
// if this one is still current.
Director::~Director() {
    pending_.reset();
    if (running_) {
        running_->onExit();
        running_->cleanup();
        running_.reset();
    }
    if (gDirector == this) gDirector = previous_;
}

Director* Director::get() {
    return gDirector;
}

void Director::setFrameSize(int pixelWidth, int pixelHeight) {
    if (pixelWidth <= 0 || pixelHeight <= 0) return;  // a minimised window has no size
    // A 1080 x 1920 window gives 480 * 1920 / 1080 = 853.3, rounded to 853 points; a 1000 x 1000
    // one gives 480, raised to 640.
    const float h = kDesignWidth * static_cast<float>(pixelHeight) / static_cast<float>(pixelWidth);
    visible_ = {kDesignWidth, std::clamp(std::floor(h + 0.5f), kMinDesignHeight, kMaxDesignHeight)};
    if (lockedVisible_) visible_ = *lockedVisible_;
    pixelWidth_ = pixelWidth;
    pixelHeight_ = pixelHeight;
    applyOutput(running_ != nullptr);
}

void Director::lockVisibleSize(std::optional<Size> size) {
    lockedVisible_ = size;
    if (size) visible_ = *size;
    applyOutput(running_ != nullptr);
}

Size Director::sceneSize() const {
    const Size s = running_ ? running_->contentSize() : Size{};
    return s.width > 0 && s.height > 0 ? s : visible_;
}

void Director::applyOutput(bool settle) {
    if (!services_.renderer || pixelWidth_ <= 0 || pixelHeight_ <= 0) return;
    services_.renderer->setOutput(pixelWidth_, pixelHeight_, sceneSize());
    // Each resize restarts the countdown, so the density follows only after the last one; 0 means
    // nothing is waiting.
    densitySettle_ = settle ? kDensitySettleSec : 0.0f;
    if (!settle) textures_.setPixelDensity(services_.renderer->pixelsPerPoint());
}

void Director::enterScene(ScenePtr scene) {
    running_ = std::move(scene);
    // Must follow the assignment to running_, because sceneSize() reads it, and precede onEnter,
    // so that the scene enters with the density already set.
    applyOutput(false);
    entered_.push_back(running_->name());
    ZB_LOGD("scene %s", running_->name().c_str());
    running_->onEnter();
}

void Director::runWithScene(ScenePtr scene) {
    if (!scene) return;
    if (running_) {
        replaceScene(std::move(scene));
        return;
    }
    enterScene(std::move(scene));
}

void Director::replaceScene(ScenePtr scene) {
    // A second call before the next frame replaces the first; only the last queued scene is
    // entered.
    if (scene) pending_ = std::move(scene);
}

Scene* Director::currentScene() const {
    if (auto* t = dynamic_cast<TransitionFadeTiles*>(running_.get()); t && t->incoming())
        return t->incoming().get();
    return running_.get();
}

void Director::applyPendingScene() {
    if (!pending_) return;
    // Emptying pending_ first lets a scene queue another from its onEnter; that one waits for the
    // next frame.
    ScenePtr next = std::move(pending_);
    ScenePtr old = running_;
    if (auto* t = dynamic_cast<TransitionFadeTiles*>(next.get())) {
        // The old scene keeps running underneath until the fade is over.
        if (auto* oldT = dynamic_cast<TransitionFadeTiles*>(old.get())) {
            // A fade interrupted by another fade is closed here, and its incoming scene becomes
            // the one the new fade starts from.
            oldT->onExit();
            oldT->cleanup();
            old = oldT->incoming();
        }
        t->begin(old);
        enterScene(std::move(next));
        return;
    }
    if (old) {
        old->onExit();
        old->cleanup();
    }
    enterScene(std::move(next));
}

void Director::finishTransition(Scene* transition) {
    auto* t = dynamic_cast<TransitionFadeTiles*>(transition);
    if (!t || running_.get() != t) return;
    // Without this reference, reassigning running_ could destroy the transition while its own code
    // is on the call stack.
    ScenePtr keep = running_;  // the transition is still stepping its own update
    running_ = t->incoming();
    applyOutput(false);
    t->onExit();
    t->cleanup();
}

void Director::startAnimation() {
    stopped_ = false;
    // The next frame then uses the nominal interval as its step, not the time spent stopped.
    restartClock_ = true;
}

bool Director::mainLoop(double inputSec) {
    if (stopped_) return false;
    phases_ = {};
    phases_.input = inputSec;
    phases_.startMs = cpuNow() - inputSec;
    services_.clock->beginFrame();
    const double now = services_.clock->now();
    float dt = restartClock_ ? static_cast<float>(interval_) : static_cast<float>(now - lastTime_);
    // A step supplied by the clock wins over the measured difference, but is clamped too: a 2 s
    // gap becomes 0.25 s.
    if (const std::optional<float> step = services_.clock->frameStep()) dt = *step;
    dt = std::clamp(dt, 0.0f, kMaxFrameDelta);
    restartClock_ = false;
    lastTime_ = now;
    dt_ = dt;

    // Counts down only while positive, so the density is updated once per settled resize.
    if (densitySettle_ > 0 && (densitySettle_ -= dt) <= 0 && services_.renderer)
        textures_.setPixelDensity(services_.renderer->pixelsPerPoint());
    applyPendingScene();
    double t0 = cpuNow();
    const double cpu0 = threadCpuNow();
    if (httpPump_)
        httpPump_();
    else if (services_.http)
        services_.http->pump();
    phases_.httpCpu = threadCpuNow() - cpu0;
    double t1 = cpuNow();
    phases_.http = t1 - t0;
    textures_.takeDecoded();  // pictures for a screen to come, decoded on a worker
    scheduler_.tick(dt);
    double t2 = cpuNow();
    phases_.update = t2 - t1;
    // atStage returns a fresh time if a hook ran, which keeps the hook's cost out of the physics
    // figure.
    t2 = atStage(FrameStage::BeforePhysics, t2);
    if (running_) running_->stepWorld(dt);
    double t3 = cpuNow();
    phases_.physics = t3 - t2;
    t3 = atStage(FrameStage::AfterPhysics, t3);
    // Runs even with drawing off, since touches depend on the order it assigns.
    prepareTree();
    if (drawing_) drawTree();
    if (services_.renderer && drawing_) services_.renderer->flush();
    double t4 = cpuNow();
    phases_.render = t4 - t3;  // the drawing itself; presenting may wait for the display
    t4 = atStage(FrameStage::AfterRender, t4);
    if (services_.renderer && drawing_) {
        services_.renderer->present();
        if (afterPresent_) afterPresent_();
    }
    phases_.present = cpuNow() - t4;
    ++frames_;
    return true;
}

double Director::atStage(FrameStage stage, double now) {
    if (!frameHook_) return now;
    frameHook_(stage);
    return cpuNow();
}

void Director::render() {
    prepareTree();
    drawTree();
}

void Director::prepareTree() {
    if (!running_) return;
    // One counter runs through the transition, then its incoming and outgoing scenes, so their
    // nodes share a single numbering.
    uint32_t order = 0;
    running_->prepareTree(order);
    if (auto* t = dynamic_cast<TransitionFadeTiles*>(running_.get())) {
        if (t->incoming()) t->incoming()->prepareTree(order);
        if (t->outgoing()) t->outgoing()->prepareTree(order);
    }
}

void Director::drawTree() {
    Renderer* r = services_.renderer;
    if (!running_ || !r) return;
    r->beginFrame(letterbox_);
    if (beforeDraw_) beforeDraw_(*r);
    running_->visit(*r, Affine{}, 1.0f, kWhite);
}

bool Director::saveScreenshot(const std::string& path) {
    if (!services_.renderer) {
        ZB_LOGE("no picture to save: nothing is drawn in this mode");
        return false;
    }
    // Draws afresh without presenting, so the pixels read back show the current tree even when
    // drawing is off.
    render();
    SDL_Surface* s = services_.renderer->readFrame();
    const bool ok = savePngNoAlpha(s, path);
    if (s) SDL_FreeSurface(s);
    return ok;
}

Vec2 Director::pixelToDesign(float px, float py) const {
    if (services_.renderer) return services_.renderer->toDesign(px, py);
    // With no renderer a pixel counts as one point and only y is flipped: at height 854, py 100
    // becomes 754.
    return {px, sceneSize().height - py};
}

}  // namespace zb
