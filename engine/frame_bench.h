// The --bench measurements: the cost of every frame and of its phases, and, in the same run, the
// same work done the bare way — the scene's physics bodies stepped in a plain Chipmunk space and
// its sprites drawn with plain SDL calls — so the figures show what our layer adds. Printed as
// one JSON object.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/renderer.h"

namespace zb {

class BarePhysicsMirror;
class Director;

class FrameBench {
  public:
    FrameBench();
    // Before the first frame: starts noting what each frame draws.
    void attach(Director& d);
    ~FrameBench();
    // After every frame that ran: records it and runs the bare counterparts.
    void afterFrame(Director& d);
    std::string json() const;

  private:
    void measureBarePhysics(Director& d, float dt);
    void measureRawRender(Director& d);

    std::vector<double> frameMs_;
    double input_ = 0, http_ = 0, update_ = 0, physics_ = 0, render_ = 0;
    double bare_ = 0, raw_ = 0;
    int bareFrames_ = 0, rawFrames_ = 0;
    double rssStartMb_ = 0, rssEndMb_ = 0, rssMinuteMb_ = 0;  // at start, end, after 3600 frames
    std::vector<DrawCall> calls_;                             // what the last frame drew
    std::unique_ptr<BarePhysicsMirror> mirror_;
    const void* mirroredWorld_ = nullptr;
    int framesSinceMirror_ = 0;
};

// Resident memory of this process in MiB.
double residentMb();

}  // namespace zb
