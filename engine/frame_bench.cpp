/*
 * Times each frame's phases as the director reports them, then repeats the same physics step and
 * the same drawing in bare form and times those with a steady clock. Both bare runs come after the
 * frame's own figures are taken, so they never count towards frame time. Sums are kept raw until
 * json() divides them: phases by the recorded frames, bare work by its own counters, because a
 * frame without a physics world or without draw calls adds no bare sample.
 */
#include "engine/frame_bench.h"

#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "engine/director.h"
#include "engine/physics_bench_mirror.h"
#include "engine/physics_world.h"
#include "engine/renderer.h"

namespace zb {
namespace {
constexpr size_t kFramesInAMinute = 3600;
constexpr int kFramesPerMirror = 300;

double nowMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// Nearest-rank percentile on a copy, so the caller's frame order survives the sort. For 150 values
// and p = 0.99 the rank is ceil(148.5) = 149, which is index 148. p must be above 0.
double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, static_cast<size_t>(std::ceil(p * v.size())) - 1);
    return v[i];
}
}  // namespace

double residentMb() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        // The second field is the resident size in pages: 25600 pages of 4096 bytes give 100 MiB.
        // A file that cannot be opened or parsed gives 0.
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) /
           (1024.0 * 1024.0);
}

FrameBench::FrameBench() : rssStartMb_(residentMb()) {}
FrameBench::~FrameBench() = default;

void FrameBench::measureBarePhysics(Director& d, float dt) {
    Scene* s = d.runningScene();
    auto* world = s ? dynamic_cast<PhysicsWorld*>(s->world()) : nullptr;
    if (!world) return;
    // The pit's bodies come and go; copy them afresh every few seconds (and for a new world), not
    // at every change, so the measuring itself does not churn memory.
    if (world != mirroredWorld_ || ++framesSinceMirror_ >= kFramesPerMirror) {
        // Built before the clock starts, so the cost of copying stays out of the bare figure. The
        // old world's address is only compared, never followed.
        mirror_ = std::make_unique<BarePhysicsMirror>(*world);
        mirroredWorld_ = world;
        framesSinceMirror_ = 0;
    }
    const double t0 = nowMs();
    mirror_->step(dt);
    bare_ += nowMs() - t0;
    ++bareFrames_;
}

void FrameBench::attach(Director& d) {
    if (Renderer* r = d.renderer()) r->setCapture(&calls_);
}

void FrameBench::measureRawRender(Director& d) {
    Renderer* r = d.renderer();
    if (!r || calls_.empty()) return;
    // The same pictures the frame just drew, drawn again with plain SDL calls.
    SDL_Renderer* sdl = r->handle();
    r->setCapture(nullptr);
    const double t0 = nowMs();
    SDL_SetRenderDrawColor(sdl, 0, 0, 0, 255);
    SDL_RenderClear(sdl);
    for (const DrawCall& c : calls_) {
        SDL_SetTextureColorMod(c.texture, c.tint.r, c.tint.g, c.tint.b);
        SDL_SetTextureAlphaMod(c.texture, c.alpha);
        const SDL_FRect dst{c.x, c.y, c.w, c.h};
        SDL_RenderCopyExF(sdl, c.texture, nullptr, &dst, c.angle, nullptr, SDL_FLIP_NONE);
    }
    // SDL queues draw commands; without the flush the time would cover little more than the
    // queueing.
    SDL_RenderFlush(sdl);
    raw_ += nowMs() - t0;
    ++rawFrames_;
    // Emptied before capture resumes, so the next frame's list does not start with this frame's
    // calls.
    calls_.clear();
    r->setCapture(&calls_);
}

void FrameBench::afterFrame(Director& d) {
    const FramePhases& p = d.lastPhases();
    frameMs_.push_back(p.input + p.http + p.update + p.physics + p.render);
    input_ += p.input;
    http_ += p.http;
    update_ += p.update;
    physics_ += p.physics;
    render_ += p.render;
    measureBarePhysics(d, static_cast<float>(d.animationInterval()));
    measureRawRender(d);
    rssEndMb_ = residentMb();
    // Equality holds on one frame only, so this sample is taken once.
    if (frameMs_.size() == kFramesInAMinute) rssMinuteMb_ = rssEndMb_;
}

std::string FrameBench::json() const {
    // At least 1, so a run without frames reports zeros instead of dividing by zero.
    const double n = std::max<size_t>(1, frameMs_.size());
    double sum = 0, mx = 0;
    for (double f : frameMs_) sum += f, mx = std::max(mx, f);
    const double bare = bareFrames_ ? bare_ / bareFrames_ : 0;
    const double raw = rawFrames_ ? raw_ / rawFrames_ : 0;
    // A ratio of 0 means there was no bare time to compare with. Otherwise 1.5 ms of update and
    // physics against 0.25 ms bare gives 6.
    auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    nlohmann::json j;
    j["frames"] = frameMs_.size();
    j["frame_ms"] = {{"mean", sum / n}, {"p99", percentile(frameMs_, 0.99)}, {"max", mx}};
    j["phases_ms"] = {{"input", input_ / n},
                      {"http", http_ / n},
                      {"update", update_ / n},
                      {"physics", physics_ / n},
                      {"render", render_ / n}};
    j["bare_physics_ms"] = bare;
    j["raw_render_ms"] = raw;
    j["ratios"] = {{"logic_physics_vs_bare", ratio((update_ + physics_) / n, bare)},
                   {"physics_vs_bare", ratio(physics_ / n, bare)},
                   {"render_vs_raw", ratio(render_ / n, raw)}};
    j["rss_mb"] = {{"start", rssStartMb_}, {"end", rssEndMb_}};
    if (rssMinuteMb_ > 0) j["rss_mb"]["after_one_minute"] = rssMinuteMb_;
    return j.dump();
}

}  // namespace zb
