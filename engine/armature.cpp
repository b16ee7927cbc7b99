/*
 * Animates a tree of bones from a shared definition and draws a picture on each. play() picks a
 * movement and starts a blend from the present pose; each update() then moves the clock through
 * step() and advance(), tells the listeners, and has computePose() turn key frames into bone
 * transforms for draw(). Listeners may call play() or stop() in the middle of this, so both raise
 * generation_, and whoever called the listener gives up when the number has changed.
 */
#include "engine/armature.h"

#include <algorithm>
#include <cmath>

#include "engine/director.h"
#include "engine/log.h"
#include "engine/renderer.h"

namespace zb {
namespace {

// A clock at 9.99995 counts as having reached frame 10.
constexpr double kFrameEpsilon = 1e-4;  // frames; absorbs float drift of the frame clock

// Skews are mixed as plain numbers with no turn the short way round, so the keys themselves decide
// the direction and the number of turns.
BoneValues lerp(const BoneValues& a, const BoneValues& b, float t) {
    auto mix = [t](float x, float y) { return x + (y - x) * t; };
    return {mix(a.x, b.x),           mix(a.y, b.y),         mix(a.scaleX, b.scaleX),
            mix(a.scaleY, b.scaleY), mix(a.skewX, b.skewX), mix(a.skewY, b.skewY)};
}

// An easing that overshoots (back out) carries t past 1 for a while: the channels stay in 0..255
// there rather than wrapping round, so a bone fading in never flashes out at the peak.
Color4 lerp(Color4 a, Color4 b, float t) {
    auto mix = [t](uint8_t x, uint8_t y) {
        const float v = x + (static_cast<float>(y) - x) * t;
        // From 0 to 255 at t = 1.1 the mix is 280.5, which is held at 255.
        return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 255.0f)));
    };
    return {mix(a.a, b.a), mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b)};
}

// Scales multiply while skews and positions add to the setup. Skews are in radians, and two equal
// ones make a plain rotation: a quarter turn in both sends the x axis to (0, 1) and the y axis to
// (-1, 0).
Affine boneMatrix(const BoneValues& setup, const BoneValues& d) {
    const float sx = setup.scaleX * d.scaleX, sy = setup.scaleY * d.scaleY;
    const float kx = setup.skewX + d.skewX, ky = setup.skewY + d.skewY;
    return {sx * std::cos(ky), sx * std::sin(ky), -sy * std::sin(kx),
            sy * std::cos(kx), setup.x + d.x,     setup.y + d.y};
}

Affine translation(float x, float y) {
    return {1, 0, 0, 1, x, y};
}

}  // namespace

Armature::Armature() = default;

// Gives an armature back even when the name is unknown. Without a definition it draws nothing and
// play() returns false.
std::shared_ptr<Armature> Armature::create(const std::string& armatureName) {
    auto a = std::make_shared<Armature>();
    a->armatureName_ = armatureName;
    auto def = ArmatureData::shared().find(armatureName);
    if (!def)
        ZB_LOGE("armature \"%s\" is not loaded: load its animation file first",
                armatureName.c_str());
    else
        a->setDefinition(std::move(def));
    return a;
}

void Armature::setDefinition(std::shared_ptr<const ArmatureDef> def) {
    def_ = std::move(def);
    const size_t n = def_->bones.size();
    Director* d = Director::get();
    textures_.assign(n, {});
    for (size_t i = 0; i < n; ++i)
        for (const std::string& pic : def_->bones[i].pictures)
            textures_[i].push_back(d && !pic.empty() ? d->textures().get(pic) : nullptr);
    pose_.resize(n);
    for (size_t i = 0; i < n; ++i) pose_[i] = restPose(static_cast<int>(i));
    state_.assign(n, {});
    computePose();
    // Comes last, since it measures the transforms that computePose() has just filled in.
    fitContentToSetupPose();
}

void Armature::fitContentToSetupPose() {
    // The first corner sets the box; starting from zero would stretch it to the origin even when
    // no picture lies there.
    bool any = false;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    for (size_t i = 0; i < state_.size(); ++i) {
        const int shown = state_[i].display;
        if (shown < 0 || static_cast<size_t>(shown) >= textures_[i].size() || !textures_[i][shown])
            continue;
        const Size s = textures_[i][static_cast<size_t>(shown)]->size();
        for (Vec2 c : {Vec2{-s.width / 2, -s.height / 2}, Vec2{s.width / 2, -s.height / 2},
                       Vec2{-s.width / 2, s.height / 2}, Vec2{s.width / 2, s.height / 2}}) {
            const Vec2 p = state_[i].transform.apply(c);
            x0 = any ? std::min(x0, p.x) : p.x;
            x1 = any ? std::max(x1, p.x) : p.x;
            y0 = any ? std::min(y0, p.y) : p.y;
            y1 = any ? std::max(y1, p.y) : p.y;
            any = true;
        }
    }
    // Corners from x = -50 to 150 give a width of 200, an offset of 50 and an anchor of 0.25,
    // which puts the anchor on the armature's own origin. The box is not measured again as the
    // bones move.
    const Size box{x1 - x0, y1 - y0};
    originOffset_ = {-x0, -y0};
    setContentSize(box);
    setAnchor({box.width > 0 ? -x0 / box.width : 0.0f, box.height > 0 ? -y0 / box.height : 0.0f});
}

bool Armature::hasMovement(const std::string& movement) const {
    return def_ && def_->movement(movement) != nullptr;
}

// A negative `durationTo` or `loop` takes the movement's own value; `loop` 0 plays once and a
// positive one repeats. When the movement is not found, whatever was playing goes on.
bool Armature::play(const std::string& movement, int durationTo, int loop) {
    if (!def_) {
        ZB_LOGW("armature \"%s\" was not loaded: nothing to play", armatureName_.c_str());
        return false;
    }
    const MovementDef* m = def_->movement(movement);
    if (!m) {
        ZB_LOGW("armature \"%s\" has no movement \"%s\"", armatureName_.c_str(), movement.c_str());
        return false;
    }
    ++generation_;
    movement_ = m;
    movementName_ = m->name;
    loop_ = loop < 0 ? m->loop : loop > 0;
    blendTotal_ = durationTo < 0 ? m->durationTo : durationTo;
    blendElapsed_ = 0;
    // Taken from the pose as it stands, even halfway through another blend, so a change of
    // movement does not jump.
    blendFrom_ = pose_;
    frame_ = 0;
    phase_ = Phase::Blending;
    return true;
}

void Armature::stop() {
    ++generation_;
    // Idle makes computePose() leave the pose alone, so the bones freeze where they are.
    if (isPlaying()) phase_ = Phase::Idle;
}

void Armature::onEnter() {
    Node::onEnter();
    scheduleUpdate();
}

void Armature::update(float dt) {
    if (!movement_ || !isPlaying()) return;
    step(dt * kAnimationFramesPerSecond);
    computePose();
}

void Armature::step(double frames) {
    if (phase_ == Phase::Blending) {
        blendElapsed_ += frames;
        if (blendElapsed_ + kFrameEpsilon < blendTotal_) return;
        // With a blend of 5 frames, 4 already elapsed and a step of 2, one frame is left over for
        // the movement.
        frames = std::max(0.0, blendElapsed_ - blendTotal_);  // carried into the movement
        phase_ = Phase::Playing;
        frame_ = 0;
        // The lower bound is exclusive, so -1 is what lets events on frame 0 fire.
        if (!emit(MovementEvent::Start) || !fireFrameEvents(-1.0, 0.0)) return;
    }
    if (phase_ == Phase::Playing) advance(frames);
}

void Armature::advance(double frames) {
    const double end = movement_->duration;
    double from = frame_, to = frame_ + frames;
    // A looping movement of no length is played once, because the loop below could never use up
    // its time.
    if (!loop_ || end <= 0) {
        if (to + kFrameEpsilon < end) {
            if (fireFrameEvents(from, to)) frame_ = to;
            return;
        }
        frame_ = end;
        if (!fireFrameEvents(from, end)) return;
        // Set before the listener is told, so that a play() from inside it is not overwritten.
        phase_ = Phase::Complete;
        emit(MovementEvent::Complete);
        return;
    }
    // With 20 frames, a clock at 18 and a step of 25, the target is 43. The loop fires 18 to 20,
    // then the whole 0 to 20, and leaves 3, with two LoopComplete events on the way.
    while (to + kFrameEpsilon >= end) {
        if (!fireFrameEvents(from, end)) return;
        to = std::max(0.0, to - end);
        frame_ = 0;
        if (!emit(MovementEvent::LoopComplete) || !fireFrameEvents(-1.0, 0.0)) return;
        from = 0;
    }
    if (fireFrameEvents(from, to)) frame_ = to;
}

bool Armature::emit(MovementEvent e) {
    if (!onMovement_) return true;
    const uint64_t gen = generation_;
    MovementListener fn = onMovement_;  // the listener may replace itself
    // Copied because a play() in the listener overwrites movementName_ while the listener still
    // holds the reference.
    const std::string name = movementName_;
    fn(this, e, name);
    return generation_ == gen && isActive();
}

// Fires keys after `after` up to and including `upTo`. Both bounds shift by the same epsilon, so
// neighbouring spans neither skip nor repeat a key. Events come bone by bone, not in time order
// across bones.
bool Armature::fireFrameEvents(double after, double upTo) {
    if (!onFrame_) return true;
    const uint64_t gen = generation_;
    for (size_t b = 0; b < movement_->frames.size(); ++b) {
        for (const KeyFrame& k : movement_->frames[b]) {
            if (k.event.empty() || k.index <= after + kFrameEpsilon ||
                k.index > upTo + kFrameEpsilon)
                continue;
            FrameListener fn = onFrame_;
            fn(this, def_->bones[b].name, k.event, k.index);
            if (generation_ != gen || !isActive()) return false;
        }
    }
    return true;
}

Armature::Pose Armature::restPose(int bone) const {
    Pose p;
    p.display = def_->bones[static_cast<size_t>(bone)].pictures.empty() ? -1 : 0;
    return p;
}

Armature::Pose Armature::sample(int bone, double frame) const {
    const auto& keys = movement_->frames[static_cast<size_t>(bone)];
    if (keys.empty()) return restPose(bone);
    size_t k = 0;
    while (k + 1 < keys.size() && keys[k + 1].index <= frame + kFrameEpsilon) ++k;
    const KeyFrame& a = keys[k];
    Pose p{a.delta, a.color, a.display};
    // The key's values are held as they are without tweening, after the last key, and before the
    // first.
    if (!a.tween || k + 1 >= keys.size() || frame <= a.index) return p;
    const KeyFrame& b = keys[k + 1];
    // In double: the span between two indices of any size has no int overflow.
    const double span = static_cast<double>(b.index) - a.index;
    // Between keys at 10 and 20, frame 15 gives 0.5 to the easing. The picture is not mixed: it
    // stays that of the earlier key.
    const float t = ease(a.easing, static_cast<float>((frame - a.index) / span));
    p.delta = lerp(a.delta, b.delta, t);
    p.color = lerp(a.color, b.color, t);
    return p;
}

void Armature::computePose() {
    if (!def_) return;
    const size_t n = def_->bones.size();
    for (size_t i = 0; i < n && movement_; ++i) {
        const int bone = static_cast<int>(i);
        if (phase_ == Phase::Blending) {
            // The blend aims at the movement's first frame and shows that frame's pictures from
            // the start, while only placement and colour glide.
            const Pose target = sample(bone, 0.0);
            const float t = blendTotal_ > 0
                                ? static_cast<float>(std::min(1.0, blendElapsed_ / blendTotal_))
                                : 1;
            pose_[i] = {lerp(blendFrom_[i].delta, target.delta, t),
                        lerp(blendFrom_[i].color, target.color, t), target.display};
        } else if (phase_ != Phase::Idle) {
            pose_[i] = sample(bone, frame_);
        }
    }
    // A parent's transform is read here, so the evaluation order must list parents before their
    // children. Colour is not passed down to child bones.
    for (int i : def_->evaluation) {
        const BoneDef& b = def_->bones[static_cast<size_t>(i)];
        BoneState& s = state_[static_cast<size_t>(i)];
        const Pose& p = pose_[static_cast<size_t>(i)];
        const Affine local = boneMatrix(b.setup, p.delta);
        s.transform =
            b.parent < 0 ? local : state_[static_cast<size_t>(b.parent)].transform * local;
        s.display = p.display;
        s.color = p.color;
    }
}

// The pointer leads into state_, so its contents change with each new pose.
const Armature::BoneState* Armature::bone(const std::string& name) const {
    const int i = def_ ? def_->boneIndex(name) : -1;
    return i < 0 ? nullptr : &state_[static_cast<size_t>(i)];
}

void Armature::draw(Renderer& r, const Affine& world, float opacity, Color3 tint) const {
    if (!def_) return;
    const Affine origin = world * translation(originOffset_.x, originOffset_.y);
    for (int i : def_->drawOrder) {
        const BoneState& s = state_[static_cast<size_t>(i)];
        const auto& pics = textures_[static_cast<size_t>(i)];
        if (s.display < 0 || static_cast<size_t>(s.display) >= pics.size()) continue;
        const TexturePtr& tex = pics[static_cast<size_t>(s.display)];
        if (!tex || s.color.a == 0) continue;
        const Size sz = tex->size();
        // Read from right to left: centre the picture on its bone, place the bone, shift by the
        // content origin, then apply the node's own transform. fitContentToSetupPose() measures
        // with the same centring.
        const Affine m = origin * s.transform * translation(-sz.width / 2, -sz.height / 2);
        const Color3 c{static_cast<uint8_t>(tint.r * s.color.r / 255),
                       static_cast<uint8_t>(tint.g * s.color.g / 255),
                       static_cast<uint8_t>(tint.b * s.color.b / 255)};
        r.drawTexture(*tex, m, opacity * (s.color.a / 255.0f), c);
    }
}

}  // namespace zb
