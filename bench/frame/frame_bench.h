// The --bench measurements: what every frame costs, phase by phase up to and including present,
// and beside it, in the same run and over the same frames, the same work done the bare way: the
// scene's bodies stepped in a plain Chipmunk space by the world's own substeps, and the frame's
// drawing replayed with plain SDL calls, once from the frame's own textures and once from copies
// laid out as the PNG decoder gives them. Printed as one JSON object.
#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "engine/renderer.h"

namespace zb {

class BarePhysicsMirror;
class Director;
class PhysicsWorld;
class PngLayoutTextures;
enum class FrameStage;

struct FrameBenchConfig {
    // After every present, wait until the pixels are drawn (counted in present), so that the
    // rasterising shows in the figures, not only the handing of work to the GPU.
    bool finishDrawing = false;
    // Every this many frames, read back the frame and each replay of it and compare the pixels
    // (0: never). The readbacks stall the GPU, so the timings of such a run are not for use.
    int checkEvery = 0;
};

class FrameBench {
  public:
    // Before the window opens: presenting does not wait for the display's refresh, so that
    // present shows what it costs and a frame's interval what the frame took.
    static void prepareDisplay();
    explicit FrameBench(FrameBenchConfig config = {});
    ~FrameBench();
    FrameBench(const FrameBench&) = delete;
    FrameBench& operator=(const FrameBench&) = delete;

    // Before the first frame: hooks into the director's frame and notes what each frame draws.
    void attach(Director& d);
    // Unhooks and lets go of what it made on the director's renderer, which must still be alive.
    void detach(Director& d);
    // After every frame that ran: records it and replays its drawing.
    void afterFrame(Director& d);
    std::string json() const;

  private:
    struct Frame {
        uint64_t number;
        double ms;
        int longestPhase;  // index into the phase names
        double startMs;
        double benchMs;   // the bench's own work during this frame, left out of its interval
        double updateMs;  // the scheduler's part: where a scene is built
    };
    struct Paired {  // sums over the same frames on every side
        double ours = 0, oursWithLogic = 0, bare = 0, pngLayout = 0;
        int frames = 0;
    };
    struct Work {  // what each side did, summed over the paired frames
        double worldBodies = 0, bareBodies = 0, worldContacts = 0, bareContacts = 0;
        double worldSubsteps = 0, bareSubsteps = 0, largestGap = 0, gaps = 0;
        double calls = 0, copies = 0, geometry = 0, fills = 0, pngCopied = 0, pngOwn = 0;
    };
    struct Check {  // pixels of a replay against the frame it replays
        double rawDiff = 0, pngDiff = 0, rawOff = 0, pngOff = 0;
        int frames = 0;
    };

    void onStage(Director& d, FrameStage stage);
    void syncBarePhysics(Director& d);
    void stepBarePhysics(int substeps);
    void afterPhysics(Director& d);
    double finishFrame(Director& d) const;
    void replayDrawing(Director& d);
    void waitForDrawing(Director& d) const;
    bool checkingThisFrame() const;
    std::vector<uint32_t> readPixels(Director& d) const;
    nlohmann::json framesJson() const;
    nlohmann::json entriesJson(const std::vector<double>& intervalMs) const;
    nlohmann::json workJson() const;

    FrameBenchConfig config_;
    std::vector<Frame> frames_;
    struct Entry {     // a scene's first frame on the screen
        size_t index;  // into frames_
        std::string scene;
    };
    std::vector<Entry> entries_;
    const void* lastScene_ = nullptr;
    double input_ = 0, http_ = 0, update_ = 0, physics_ = 0, render_ = 0, present_ = 0;
    double benchThisFrame_ = 0;
    Paired physicsPair_, renderPair_;
    Work work_;
    Check check_;
    double rssStartMb_ = 0, rssEndMb_ = 0, rssMinuteMb_ = 0;  // at start, end, after 3600 frames

    std::unique_ptr<BarePhysicsMirror> mirror_;
    const PhysicsWorld* mirroredWorld_ = nullptr;
    const PhysicsWorld* syncedWorld_ = nullptr;  // synced this frame, before its step
    int syncedBodies_ = 0;
    struct BareStep {
        double ms = 0;
        int substeps = 0, contacts = 0;
        bool done = false;
    } bareStep_;  // this frame's

    std::vector<DrawCall> calls_;  // what the renderer has drawn since this frame's physics
    std::vector<uint32_t> framePixels_;
    std::unique_ptr<PngLayoutTextures> pngLayout_;
    void (*glFinish_)() = nullptr;
    std::string rendererName_;
};

// Resident memory of this process in MiB.
double residentMb();

}  // namespace zb
