// Skeletal animations from the animation editor's export files (.ExportJson). ArmatureData is
// the program-wide registry of every armature a scene loaded up front; an Armature node, created
// by armature name, draws one of them and plays its movements on the frame clock.
//
// The subset read (assets/ANIMATION_FORMAT.md is the contract with the asset files):
//   armature_data[]: name; bone_data[]: name, parent ("" = root), z, x, y, cX, cY, kX, kY,
//     display_data[]: name (a PNG beside the file), displayType (0 only; others are skipped).
//   animation_data[]: name (= the armature it animates); mov_data[]: name, dr (frames), lp,
//     to (transition frames, optional, default 0), twE (default easing);
//     mov_bone_data[]: name, frame_data[]: fi, dI (-1 hides), x, y, cX, cY, kX, kY (relative to
//     the setup pose: added, scales multiplied), color {a, r, g, b} (optional), tweenFrame,
//     twE (optional, else the movement's), evt (optional frame event).
//   config_png_path[]: pictures loaded with the file.
// Easing (twE): 0 linear, 1 sine in-out, 2 quad out, 3 quad in, 4 back out; any other value is
// linear (a warning when the file loads). Everything else is ignored: content_scale (the texture
// cache already knows the pictures' density), durationTween, per-frame z, skins, armature
// displays, blend modes. Rotations tween linearly in radians (no shortest-path wrap).
// Units: design points, y up, radians counter-clockwise, 60 frames per second.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/node.h"
#include "engine/texture.h"

namespace zb {

inline constexpr double kAnimationFramesPerSecond = 60.0;

// A bone's place relative to its parent (setup pose), or a key frame's change to it.
struct BoneValues {
    float x = 0, y = 0;
    float scaleX = 1, scaleY = 1;
    float skewX = 0, skewY = 0;  // radians; equal values are a plain rotation
};

struct Color4 {
    uint8_t a = 255, r = 255, g = 255, b = 255;
};

enum class Easing { Linear = 0, SineInOut = 1, QuadOut = 2, QuadIn = 3, BackOut = 4 };
// Eased progress for t in 0..1.
float ease(Easing e, float t);

struct KeyFrame {
    int index = 0;    // "fi"
    int display = 0;  // -1 hides the bone
    BoneValues delta;
    Color4 color;
    bool tween = true;
    Easing easing = Easing::Linear;
    std::string event;
};

struct BoneDef {
    std::string name;
    int parent = -1;
    int z = 0;
    BoneValues setup;
    std::vector<std::string> pictures;  // asset names; "" for a display that is not a picture
};

struct MovementDef {
    std::string name;
    int duration = 0;  // frames
    bool loop = false;
    int durationTo = 0;                         // frames of blending in from the previous pose
    std::vector<std::vector<KeyFrame>> frames;  // per bone, by bone index; empty: setup pose
};

struct ArmatureDef {
    std::string name;
    std::string file;
    std::vector<BoneDef> bones;   // file order
    std::vector<int> evaluation;  // bone indices, parents before children
    std::vector<int> drawOrder;   // bone indices, lower z first, then file order
    std::vector<MovementDef> movements;
    int boneIndex(const std::string& bone) const;
    const MovementDef* movement(const std::string& name) const;
};

class ArmatureData {
  public:
    static ArmatureData& shared();
    // Reads an .ExportJson file by asset name and loads its pictures through the director's
    // texture cache. True when the file is (or already was) loaded; a missing or malformed file
    // is logged as an error naming it and adds nothing. A later file that defines an armature
    // of the same name replaces it for nodes created afterwards.
    bool load(const std::string& file);
    // Parses a document; `folder` is prefixed to picture names. False with `error` set.
    static bool parse(const std::string& text, const std::string& folder,
                      std::vector<ArmatureDef>& out, std::string& error);
    std::shared_ptr<const ArmatureDef> find(const std::string& armatureName) const;
    void clear();

  private:
    std::map<std::string, std::shared_ptr<const ArmatureDef>> armatures_;
    std::set<std::string> files_;  // full paths, so a test's own asset root never hits a stale file
};

enum class MovementEvent { Start, Complete, LoopComplete };

// Draws its bones' current pictures, lowest z first, each centred on its bone, tinted and faded
// by its key frames. Advances in its per-frame update, so it follows the director's clock and
// stands still while the node is paused. Content size is the setup pose's picture bounds, and
// the default anchor keeps the armature's origin at the node's position.
class Armature : public Node {
  public:
    using MovementListener =
        std::function<void(Armature*, MovementEvent, const std::string& movementName)>;
    using FrameListener = std::function<void(Armature*, const std::string& bone,
                                             const std::string& event, int frameIndex)>;

    // Never null: an armature that was not loaded gives an empty node (logged) that draws and
    // plays nothing.
    static std::shared_ptr<Armature> create(const std::string& armatureName);
    Armature();

    bool isEmpty() const { return def_ == nullptr; }
    const std::string& armatureName() const { return armatureName_; }
    bool hasMovement(const std::string& movement) const;

    // Plays a movement from its first frame. durationTo: frames spent blending from the current
    // pose into the first frame; -1 takes the file's "to". loop: -1 the file's "lp", 0 once,
    // > 0 for ever. "start" is reported on the update that ends the blend (so with no blend, on
    // the first update after this call), "complete" when a once-only movement reaches frame
    // "dr" (where it then stays), "loopComplete" each time a looping one wraps from "dr" to 0.
    // An unknown movement is logged and changes nothing; false then.
    bool play(const std::string& movement, int durationTo = -1, int loop = -1);
    // Holds the current pose; no more events.
    void stop();
    const std::string& currentMovement() const { return movementName_; }
    bool isPlaying() const { return phase_ == Phase::Blending || phase_ == Phase::Playing; }
    bool isComplete() const { return phase_ == Phase::Complete; }
    // Frames into the current movement (0 while blending in).
    double currentFrame() const { return frame_; }

    // Both are called on the frame thread from the update; a listener may play another
    // movement, pause or remove the node: the rest of that update's events are then dropped.
    void setMovementEventListener(MovementListener fn) { onMovement_ = std::move(fn); }
    void setFrameEventListener(FrameListener fn) { onFrame_ = std::move(fn); }

    struct BoneState {
        Affine transform;  // bone space to armature space (origin at the armature's origin)
        int display = 0;
        Color4 color;
    };
    // The current pose of one bone, or null when there is no such bone.
    const BoneState* bone(const std::string& name) const;

    void onEnter() override;
    void update(float dt) override;
    void draw(Renderer& r, const Affine& world, float opacity, Color3 tint) const override;

  private:
    enum class Phase { Idle, Blending, Playing, Complete };
    struct Pose {
        BoneValues delta;
        Color4 color;
        int display = 0;
    };

    void setDefinition(std::shared_ptr<const ArmatureDef> def);
    void fitContentToSetupPose();
    void step(double frames);
    void advance(double frames);
    bool emit(MovementEvent e);
    bool fireFrameEvents(double after, double upTo);
    Pose sample(int bone, double frame) const;
    Pose restPose(int bone) const;
    void computePose();

    std::shared_ptr<const ArmatureDef> def_;
    std::string armatureName_;
    std::vector<std::vector<TexturePtr>> textures_;  // per bone, per display
    Vec2 originOffset_;                              // armature origin inside the content rectangle

    const MovementDef* movement_ = nullptr;
    std::string movementName_;
    Phase phase_ = Phase::Idle;
    bool loop_ = false;
    double frame_ = 0;
    double blendTotal_ = 0, blendElapsed_ = 0;
    std::vector<Pose> blendFrom_;
    std::vector<Pose> pose_;
    std::vector<BoneState> state_;
    uint64_t generation_ = 0;  // bumped by play/stop so a listener's change ends the update

    MovementListener onMovement_;
    FrameListener onFrame_;
};

}  // namespace zb
