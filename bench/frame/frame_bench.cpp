#include "bench/frame/frame_bench.h"

#include <SDL.h>
#include <SDL_image.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <unordered_map>

#include "engine/armature.h"
#include "engine/director.h"
#include "bench/frame/physics_bench_mirror.h"
#include "engine/physics_world.h"
#include "engine/renderer.h"
#include "engine/scene.h"
#include "engine/sprite.h"

namespace zb {
namespace {
constexpr size_t kFramesInAMinute = 3600;
constexpr double kFrameBudgetMs = 16.7;  // one frame at 60 Hz
constexpr size_t kWorstFrames = 5;
constexpr double kLongFrameMs = 33.4;  // two frames at 60 Hz: a stall a player sees
// Frames before and after a scene's first that count as its entry: its building comes in the
// frame before, its first frames' own work after.
constexpr size_t kEntryFramesBefore = 10;
constexpr size_t kEntryFramesAfter = 30;
constexpr int kPixelOff = 8;  // a channel further than this from the frame's is a wrong pixel
const char* const kPhaseNames[] = {"input", "http", "update", "physics", "render", "present"};

double nowMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, static_cast<size_t>(std::ceil(p * v.size())) - 1);
    return v[i];
}

nlohmann::json spread(const std::vector<double>& v) {
    double sum = 0, mx = 0;
    for (double x : v) sum += x, mx = std::max(mx, x);
    return {{"mean", v.empty() ? 0 : sum / static_cast<double>(v.size())},
            {"p99", percentile(v, 0.99)},
            {"max", mx}};
}

double mean(double sum, int frames) {
    return frames > 0 ? sum / frames : 0.0;
}

double ratio(double a, double b) {
    return b > 0 ? a / b : 0.0;
}

bool drawsPicture(const DrawCall& c) {
    return c.kind == DrawCall::Kind::Copy || c.kind == DrawCall::Kind::Geometry;
}

// How a replay draws a picture that Renderer drew as a copy: with the SDL call Renderer chose
// (the plain copy when unrotated), or always with the rotated copy, as Renderer did before
// pictures came in its own layout.
enum class Copies { AsDrawn, AllRotated };

// Draws `calls` with plain SDL calls, the i-th from `textures[i]`, from a cleared screen to the
// flush, as Renderer does a frame.
void replay(SDL_Renderer* sdl, const std::vector<DrawCall>& calls,
            const std::vector<SDL_Texture*>& textures, Copies copies) {
    static const int kQuad[6] = {0, 1, 2, 0, 2, 3};
    SDL_SetRenderTarget(sdl, nullptr);
    SDL_RenderSetClipRect(sdl, nullptr);
    SDL_SetRenderDrawColor(sdl, 0, 0, 0, 255);
    SDL_RenderClear(sdl);
    for (size_t i = 0; i < calls.size(); ++i) {
        const DrawCall& c = calls[i];
        SDL_Texture* t = textures[i];
        switch (c.kind) {
            case DrawCall::Kind::Copy: {
                SDL_SetTextureColorMod(t, c.tint.r, c.tint.g, c.tint.b);
                SDL_SetTextureAlphaMod(t, c.alpha);
                const SDL_FRect dst{c.x, c.y, c.w, c.h};
                if (c.angle == 0.0 && copies == Copies::AsDrawn)
                    SDL_RenderCopyF(sdl, t, nullptr, &dst);
                else
                    SDL_RenderCopyExF(sdl, t, nullptr, &dst, c.angle, nullptr, SDL_FLIP_NONE);
                break;
            }
            case DrawCall::Kind::Geometry: {
                SDL_Vertex v[4];
                for (int k = 0; k < 4; ++k)
                    v[k] = {{c.corners[k].x, c.corners[k].y},
                            {c.tint.r, c.tint.g, c.tint.b, c.alpha},
                            {c.corners[k].u, c.corners[k].v}};
                SDL_RenderGeometry(sdl, t, v, 4, kQuad, 6);
                break;
            }
            case DrawCall::Kind::Fill: {
                SDL_SetRenderDrawBlendMode(sdl, SDL_BLENDMODE_BLEND);
                SDL_SetRenderDrawColor(sdl, c.tint.r, c.tint.g, c.tint.b, c.alpha);
                const SDL_FRect r{c.x, c.y, c.w, c.h};
                SDL_RenderFillRectF(sdl, &r);
                break;
            }
            case DrawCall::Kind::Clip: {
                const SDL_Rect r{static_cast<int>(c.x), static_cast<int>(c.y),
                                 static_cast<int>(c.w), static_cast<int>(c.h)};
                SDL_RenderSetClipRect(sdl, c.w < 0 ? nullptr : &r);
                break;
            }
            case DrawCall::Kind::Target:
                SDL_SetRenderTarget(sdl, c.texture);
                // The one drawing into a target (the tiled fade) starts it transparent.
                if (c.texture) {
                    SDL_SetRenderDrawColor(sdl, 0, 0, 0, 0);
                    SDL_RenderClear(sdl);
                }
                break;
        }
    }
    SDL_RenderFlush(sdl);
}

// Width and height from a PNG file's header; false when it is not a PNG.
bool pngSize(const std::filesystem::path& file, int& w, int& h) {
    unsigned char head[24];
    std::ifstream in(file, std::ios::binary);
    if (!in.read(reinterpret_cast<char*>(head), sizeof head)) return false;
    if (std::memcmp(head, "\x89PNG\r\n\x1a\n", 8) != 0) return false;
    auto be32 = [&](int at) {
        return static_cast<int>(static_cast<uint32_t>(head[at]) << 24 | head[at + 1] << 16 |
                                head[at + 2] << 8 | head[at + 3]);
    };
    w = be32(16);
    h = be32(20);
    return true;
}

// Mean distance of the colour channels, and the share of pixels with a channel off by more
// than kPixelOff.
void comparePixels(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, double& diff,
                   double& off) {
    if (a.empty() || a.size() != b.size()) return;
    double sum = 0;
    size_t wrong = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        int worst = 0;
        for (int shift = 0; shift < 24; shift += 8) {
            const int d = std::abs(static_cast<int>((a[i] >> shift) & 0xff) -
                                   static_cast<int>((b[i] >> shift) & 0xff));
            sum += d;
            worst = std::max(worst, d);
        }
        wrong += worst > kPixelOff;
    }
    diff += sum / (3.0 * static_cast<double>(a.size()));
    off += static_cast<double>(wrong) / static_cast<double>(a.size());
}
}  // namespace

// Copies of the pictures a frame draws, each made once from its file the way the game made them
// before its cache converted and shrank pictures: the PNG decoder's surface as it comes (ABGR8888
// for the artwork, at its full 2x size) turned into a texture by SDL. Pictures that are not
// files (text, render targets) are drawn from the frame's own texture.
class PngLayoutTextures {
  public:
    explicit PngLayoutTextures(SDL_Renderer* sdl) : sdl_(sdl) {}
    void release() {
        for (auto& [name, t] : copies_)
            if (t) SDL_DestroyTexture(t);
        copies_.clear();
    }

    // The texture to draw each call from; counts the calls drawn from a copy and from their own.
    void pick(Director& d, const std::vector<DrawCall>& calls, std::vector<SDL_Texture*>& out,
              int& copied, int& own) {
        treeWalked_ = false;
        out.resize(calls.size());
        for (size_t i = 0; i < calls.size(); ++i) {
            const DrawCall& c = calls[i];
            out[i] = c.texture;
            if (!drawsPicture(c)) continue;
            const std::string& name = nameOf(d, c);
            SDL_Texture* copy = name.empty() ? nullptr : copyOf(d, name);
            if (copy) out[i] = copy;
            ++(copy ? copied : own);
        }
    }
    int count() const { return static_cast<int>(copies_.size()); }
    double megabytes() const { return bytes_ / (1024.0 * 1024.0); }

  private:
    struct Seen {
        std::string name;  // empty: not a picture file
        Uint32 format;
        int access, w, h;
    };

    const std::string& nameOf(Director& d, const DrawCall& c) {
        Uint32 format = 0;
        int access = 0, w = 0, h = 0;
        SDL_QueryTexture(c.texture, &format, &access, &w, &h);
        auto it = seen_.find(c.texture);
        // A texture freed and another made at the same address shows by its shape, nearly always.
        if (it != seen_.end() && it->second.format == format && it->second.access == access &&
            it->second.w == w && it->second.h == h)
            return it->second.name;
        Seen s{resolve(d, c), format, access, w, h};
        return (seen_[c.texture] = std::move(s)).name;
    }

    // Which file a drawn texture came from: named by the sprite or armature that shows it, else
    // (buttons, check boxes) by a picture file of the same size in points that the cache gives
    // as this very texture.
    std::string resolve(Director& d, const DrawCall& c) {
        if (!treeWalked_) {
            treeNames_.clear();
            for (Scene* s : {d.runningScene(), d.currentScene()})
                if (s) walk(d, *s);
            treeWalked_ = true;
        }
        if (auto it = treeNames_.find(c.texture); it != treeNames_.end()) return it->second;
        if (c.kind != DrawCall::Kind::Copy) return {};
        listFiles(d);
        for (const auto& [name, points] : files_) {
            if (std::fabs(points.width - c.points.width) > 0.01f ||
                std::fabs(points.height - c.points.height) > 0.01f)
                continue;
            const TexturePtr t = d.textures().get(name);
            if (t && t->handle() == c.texture) return name;
        }
        return {};
    }

    void walk(Director& d, const Node& n) {
        if (const auto* s = dynamic_cast<const Sprite*>(&n);
            s && s->texture() && s->texture()->handle() && !s->textureName().empty())
            treeNames_[s->texture()->handle()] = s->textureName();
        if (const auto* a = dynamic_cast<const Armature*>(&n))
            if (auto def = ArmatureData::shared().find(a->armatureName()))
                for (const BoneDef& bone : def->bones)
                    for (const std::string& pic : bone.pictures)
                        if (const TexturePtr t = pic.empty() ? nullptr : d.textures().get(pic))
                            treeNames_[t->handle()] = pic;
        for (const NodePtr& child : n.children()) walk(d, *child);
    }

    void listFiles(Director& d) {
        if (filesListed_) return;
        filesListed_ = true;
        const std::filesystem::path root = d.textures().assetRoot();
        const float scale = d.textures().contentScale();
        std::error_code ec;
        for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            int w = 0, h = 0;
            if (it->is_regular_file() && it->path().extension() == ".png" &&
                pngSize(it->path(), w, h))
                files_.emplace_back(std::filesystem::relative(it->path(), root).generic_string(),
                                    Size{w / scale, h / scale});
        }
    }

    SDL_Texture* copyOf(Director& d, const std::string& name) {
        if (auto it = copies_.find(name); it != copies_.end()) return it->second;
        SDL_Texture* t = nullptr;
        if (SDL_Surface* s = IMG_Load(d.textures().pathOf(name).c_str())) {
            t = SDL_CreateTextureFromSurface(sdl_, s);
            if (t) {
                SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
                bytes_ += static_cast<double>(s->w) * s->h * 4;
            }
            SDL_FreeSurface(s);
        }
        return copies_[name] = t;
    }

    SDL_Renderer* sdl_;
    std::unordered_map<SDL_Texture*, Seen> seen_;
    std::unordered_map<SDL_Texture*, std::string> treeNames_;
    bool treeWalked_ = false;
    std::vector<std::pair<std::string, Size>> files_;
    bool filesListed_ = false;
    std::map<std::string, SDL_Texture*> copies_;
    double bytes_ = 0;
};

double residentMb() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) /
           (1024.0 * 1024.0);
}

void FrameBench::prepareDisplay() {
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
}

FrameBench::FrameBench(FrameBenchConfig config) : config_(config), rssStartMb_(residentMb()) {}
FrameBench::~FrameBench() = default;

void FrameBench::attach(Director& d) {
    d.setFrameHook([this, &d](FrameStage stage) { onStage(d, stage); });
    Renderer* r = d.renderer();
    if (!r) return;
    r->setCapture(&calls_);
    pngLayout_ = std::make_unique<PngLayoutTextures>(r->handle());
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(r->handle(), &info) == 0 && info.name) rendererName_ = info.name;
    if (rendererName_.rfind("opengl", 0) == 0)
        glFinish_ = reinterpret_cast<void (*)()>(SDL_GL_GetProcAddress("glFinish"));
    if (config_.finishDrawing) d.setAfterPresent([this, &d] { waitForDrawing(d); });
}

void FrameBench::detach(Director& d) {
    d.setFrameHook(nullptr);
    d.setAfterPresent(nullptr);
    if (Renderer* r = d.renderer()) r->setCapture(nullptr);
    if (pngLayout_) pngLayout_->release();
}

// glFinish where the renderer is GL; elsewhere one pixel read back, which waits just the same.
void FrameBench::waitForDrawing(Director& d) const {
    Renderer* r = d.renderer();
    if (!r) return;
    SDL_RenderFlush(r->handle());
    if (glFinish_) {
        glFinish_();
        return;
    }
    Uint32 pixel = 0;
    const SDL_Rect one{0, 0, 1, 1};
    SDL_RenderReadPixels(r->handle(), &one, SDL_PIXELFORMAT_ARGB8888, &pixel, sizeof pixel);
}

bool FrameBench::checkingThisFrame() const {
    return config_.checkEvery > 0 && (frames_.size() + 1) % config_.checkEvery == 0;
}

std::vector<uint32_t> FrameBench::readPixels(Director& d) const {
    Renderer* r = d.renderer();
    std::vector<uint32_t> px(static_cast<size_t>(r->pixelWidth()) * r->pixelHeight());
    if (SDL_RenderReadPixels(r->handle(), nullptr, SDL_PIXELFORMAT_ARGB8888, px.data(),
                             r->pixelWidth() * 4) != 0)
        px.clear();
    return px;
}

void FrameBench::onStage(Director& d, FrameStage stage) {
    const double t0 = nowMs();
    switch (stage) {
        case FrameStage::BeforePhysics:
            syncBarePhysics(d);
            break;
        case FrameStage::AfterPhysics:
            afterPhysics(d);
            calls_.clear();  // the frame's drawing comes next
            break;
        case FrameStage::AfterRender:
            framePixels_.clear();
            if (checkingThisFrame() && d.renderer()) framePixels_ = readPixels(d);
            break;
    }
    benchThisFrame_ += nowMs() - t0;
}

// Copies the world as it is before its step. Every other frame the bare copy then steps at once,
// before the world, by the substeps the world is about to take; on the others it steps right
// after the world: neither side always finds the caches warmed by the other.
void FrameBench::syncBarePhysics(Director& d) {
    syncedWorld_ = nullptr;
    bareStep_ = {};
    Scene* s = d.runningScene();
    const auto* world = s ? dynamic_cast<const PhysicsWorld*>(s->world()) : nullptr;
    if (!world) return;
    if (!mirror_ || mirroredWorld_ != world) {
        mirror_ = std::make_unique<BarePhysicsMirror>(*world);
        mirroredWorld_ = world;
    } else {
        mirror_->sync(*world);
    }
    syncedWorld_ = world;
    syncedBodies_ = world->bodyCount();
    if (physicsPair_.frames % 2 == 0) stepBarePhysics(world->substepsFor(d.frameDelta()));
}

void FrameBench::stepBarePhysics(int substeps) {
    const double t0 = nowMs();
    mirror_->step(substeps);
    bareStep_ = {nowMs() - t0, substeps, mirror_->contactCount(), true};
}

void FrameBench::afterPhysics(Director& d) {
    Scene* s = d.runningScene();
    if (!syncedWorld_ || !s || s->world() != syncedWorld_) return;
    if (!bareStep_.done) stepBarePhysics(syncedWorld_->lastSubsteps());
    const FramePhases& p = d.lastPhases();
    physicsPair_.ours += p.physics;
    physicsPair_.oursWithLogic += p.update + p.physics;
    physicsPair_.bare += bareStep_.ms;
    ++physicsPair_.frames;
    work_.worldBodies += syncedBodies_;
    work_.bareBodies += mirror_->bodyCount();
    work_.worldContacts += BarePhysicsMirror::contactCount(*syncedWorld_);
    work_.bareContacts += bareStep_.contacts;
    work_.worldSubsteps += syncedWorld_->lastSubsteps();
    work_.bareSubsteps += bareStep_.substeps;
    const double gap = mirror_->largestGap();
    work_.largestGap = std::max(work_.largestGap, gap);
    work_.gaps += gap;
    syncedWorld_ = nullptr;
}

// What the GPU still had to do for the frame after present, in ms. It is the frame's own work:
// the game would meet it at its next drawing, a replay right after present would pay for it.
double FrameBench::finishFrame(Director& d) const {
    if (!d.renderer()) return 0;
    const double t0 = nowMs();
    waitForDrawing(d);
    return nowMs() - t0;
}

// The frame's drawing again, by plain SDL, right after present and finishFrame. Each replay
// starts as the game's drawing does, into a freshly presented screen with nothing left for the
// GPU to do, and leaves nothing behind (the wait after it) for the next replay or the next frame
// to pay for. The two replays take turns at going first.
void FrameBench::replayDrawing(Director& d) {
    Renderer* r = d.renderer();
    if (!r || calls_.empty()) return;
    std::vector<SDL_Texture*> own(calls_.size()), png;
    for (size_t i = 0; i < calls_.size(); ++i) own[i] = calls_[i].texture;
    int copied = 0, ownTexture = 0;
    pngLayout_->pick(d, calls_, png, copied, ownTexture);
    const bool check = !framePixels_.empty();
    double raw = 0, layout = 0;
    for (int turn = 0; turn < 2; ++turn) {
        const bool rawNow = (turn == 0) == (renderPair_.frames % 2 == 0);
        const double t0 = nowMs();
        replay(r->handle(), calls_, rawNow ? own : png,
               rawNow ? Copies::AsDrawn : Copies::AllRotated);
        (rawNow ? raw : layout) = nowMs() - t0;
        waitForDrawing(d);
        if (check)
            comparePixels(framePixels_, readPixels(d), rawNow ? check_.rawDiff : check_.pngDiff,
                          rawNow ? check_.rawOff : check_.pngOff);
    }
    check_.frames += check;
    renderPair_.ours += d.lastPhases().render;
    renderPair_.bare += raw;
    renderPair_.pngLayout += layout;
    ++renderPair_.frames;
    work_.calls += static_cast<double>(calls_.size());
    for (const DrawCall& c : calls_) {
        work_.copies += c.kind == DrawCall::Kind::Copy;
        work_.geometry += c.kind == DrawCall::Kind::Geometry;
        work_.fills += c.kind == DrawCall::Kind::Fill;
    }
    work_.pngCopied += copied;
    work_.pngOwn += ownTexture;
}

void FrameBench::afterFrame(Director& d) {
    const double present = d.lastPhases().present + finishFrame(d);
    const double t0 = nowMs();
    const FramePhases& p = d.lastPhases();
    const double phases[] = {p.input, p.http, p.update, p.physics, p.render, present};
    double ms = 0;
    for (double x : phases) ms += x;
    const auto longest = std::max_element(std::begin(phases), std::end(phases));
    frames_.push_back(
        {d.frames(), ms, static_cast<int>(longest - std::begin(phases)), p.startMs, 0, p.update});
    if (const Scene* s = d.currentScene(); s && s != lastScene_) {
        entries_.push_back({frames_.size() - 1, s->name()});
        lastScene_ = s;
    }
    input_ += p.input;
    http_ += p.http;
    update_ += p.update;
    physics_ += p.physics;
    render_ += p.render;
    present_ += present;
    replayDrawing(d);
    rssEndMb_ = residentMb();
    if (frames_.size() == kFramesInAMinute) rssMinuteMb_ = rssEndMb_;
    frames_.back().benchMs = benchThisFrame_ + (nowMs() - t0);
    benchThisFrame_ = 0;
}

std::string FrameBench::json() const {
    nlohmann::json j = framesJson();
    const double n = static_cast<double>(std::max<size_t>(1, frames_.size()));
    j["phases_ms"] = {{"input", input_ / n},   {"http", http_ / n},
                      {"update", update_ / n}, {"physics", physics_ / n},
                      {"render", render_ / n}, {"present", present_ / n}};
    j["present_ms"] = present_ / n;
    const Paired& ph = physicsPair_;
    const Paired& rd = renderPair_;
    j["bare_physics_ms"] = mean(ph.bare, ph.frames);
    j["raw_render_ms"] = mean(rd.bare, rd.frames);
    j["png_layout_render_ms"] = mean(rd.pngLayout, rd.frames);
    j["ratios"] = {{"logic_physics_vs_bare", ratio(ph.oursWithLogic, ph.bare)},
                   {"physics_vs_bare", ratio(ph.ours, ph.bare)},
                   {"render_vs_raw", ratio(rd.ours, rd.bare)},
                   {"render_vs_png_layout", ratio(rd.ours, rd.pngLayout)}};
    j["rss_mb"] = {{"start", rssStartMb_}, {"end", rssEndMb_}};
    if (rssMinuteMb_ > 0) j["rss_mb"]["after_one_minute"] = rssMinuteMb_;
    j["work"] = workJson();
    if (check_.frames > 0)
        j["check"] = {{"frames", check_.frames},
                      {"raw_mean_diff", check_.rawDiff / check_.frames},
                      {"raw_pixels_off", check_.rawOff / check_.frames},
                      {"png_layout_mean_diff", check_.pngDiff / check_.frames},
                      {"png_layout_pixels_off", check_.pngOff / check_.frames}};
    return j.dump();
}

// Frame times, the intervals between frame starts and the worst frames.
nlohmann::json FrameBench::framesJson() const {
    std::vector<double> frameMs, intervalMs;
    int over = 0, workOver = 0;
    for (size_t i = 0; i < frames_.size(); ++i) {
        frameMs.push_back(frames_[i].ms);
        workOver += frames_[i].ms > kFrameBudgetMs;
        if (i + 1 == frames_.size()) break;
        // The bench's own work in between is no part of the game's frame.
        const double interval = frames_[i + 1].startMs - frames_[i].startMs - frames_[i].benchMs;
        intervalMs.push_back(interval);
        over += interval > kFrameBudgetMs;
    }
    std::vector<const Frame*> worst;
    for (const Frame& f : frames_) worst.push_back(&f);
    const auto k = static_cast<std::ptrdiff_t>(std::min(kWorstFrames, worst.size()));
    std::partial_sort(worst.begin(), worst.begin() + k, worst.end(),
                      [](const Frame* a, const Frame* b) { return a->ms > b->ms; });
    nlohmann::json worstJson = nlohmann::json::array();
    for (std::ptrdiff_t i = 0; i < k; ++i)
        worstJson.push_back({{"frame", worst[i]->number},
                             {"ms", worst[i]->ms},
                             {"phase", kPhaseNames[worst[i]->longestPhase]}});
    return {{"frames", frames_.size()},
            {"frame_ms", spread(frameMs)},
            {"interval_ms", spread(intervalMs)},
            // paced by the real clock, from one frame's start to the next's, as a player sees
            // them; and by each frame's own work alone
            {"frames_over_budget", over},
            {"frames_over_budget_work", workOver},
            {"worst_frames", worstJson},
            {"scene_entries", entriesJson(intervalMs)}};
}

// Around each scene's first frame: the longest interval and frame, and how many were over.
nlohmann::json FrameBench::entriesJson(const std::vector<double>& intervalMs) const {
    nlohmann::json out = nlohmann::json::array();
    for (const Entry& e : entries_) {
        const size_t from = e.index > kEntryFramesBefore ? e.index - kEntryFramesBefore : 0;
        const size_t to = std::min(frames_.size(), e.index + kEntryFramesAfter);
        double worstInterval = 0, worstWork = 0, worstUpdate = 0;
        int over = 0, stalls = 0;
        for (size_t i = from; i < to; ++i) {
            worstWork = std::max(worstWork, frames_[i].ms);
            worstUpdate = std::max(worstUpdate, frames_[i].updateMs);
            if (i >= intervalMs.size()) continue;
            worstInterval = std::max(worstInterval, intervalMs[i]);
            over += intervalMs[i] > kFrameBudgetMs;
            stalls += intervalMs[i] > kLongFrameMs;
        }
        out.push_back({{"scene", e.scene},
                       {"frame", frames_[e.index].number},
                       {"worst_interval_ms", worstInterval},
                       {"worst_frame_ms", worstWork},
                       {"worst_update_ms", worstUpdate},
                       {"frames_over_budget", over},
                       {"frames_over_33ms", stalls}});
    }
    return out;
}

// What each side of the ratios did, to show that they compare like with like.
nlohmann::json FrameBench::workJson() const {
    const Work& w = work_;
    const int pf = physicsPair_.frames, rf = renderPair_.frames;
    auto sides = [pf](double world, double bare) {
        return nlohmann::json{{"world", mean(world, pf)}, {"bare", mean(bare, pf)}};
    };
    double bench = 0;
    for (const Frame& f : frames_) bench += f.benchMs;
    return {
        {"renderer", rendererName_.empty() ? "none" : rendererName_},
        {"finish_drawing", config_.finishDrawing},
        {"bench_ms", mean(bench, static_cast<int>(frames_.size()))},
        {"physics_frames", pf},
        {"bodies", sides(w.worldBodies, w.bareBodies)},
        {"contacts", sides(w.worldContacts, w.bareContacts)},
        {"substeps", sides(w.worldSubsteps, w.bareSubsteps)},
        {"gap_points", {{"mean", mean(w.gaps, pf)}, {"max", w.largestGap}}},
        {"render_frames", rf},
        {"calls", mean(w.calls, rf)},
        {"copies", mean(w.copies, rf)},
        {"geometry", mean(w.geometry, rf)},
        {"fills", mean(w.fills, rf)},
        {"png_layout_copied", mean(w.pngCopied, rf)},
        {"png_layout_own_texture", mean(w.pngOwn, rf)},
        {"png_layout_textures", pngLayout_ ? pngLayout_->count() : 0},
        {"png_layout_mb", pngLayout_ ? pngLayout_->megabytes() : 0.0},
    };
}

}  // namespace zb
