// Skeletal animations: files are read into bones and movements, poses follow the key frames on
// the fixed clock, movement and frame events arrive in order, bad files give empty armatures,
// and the real asset files load and play.
#include "engine/armature.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/log.h"
#include "engine/renderer.h"
#include "engine/scene.h"
#include "support/test_director.h"

namespace {

// Plays skeletal animations from a small asset folder written for the test, and checks bone poses,
// events and drawn pixels against values worked out by hand. Files are loaded into the shared
// ArmatureData, Armature::create looks a skeleton up there by name, and the director's frames move
// the movement on and call the listeners. That data outlives a test, so it is cleared before the
// files are loaded, and the director comes first because it is given the asset folder. Fixture
// bundles these steps; the drawing test builds its own director around a real renderer, and the
// last test plays the shipped files.
constexpr float kHalfPi = 1.57079633f;

// One root bone "body" with a child "paw", 8x4 pixel pictures (4x2 points), and movements:
// "slide" (once, 10 frames): body x 0 -> 20 linear, paw turns a quarter, paw hidden from 6 on,
// an "evt" on frame 0.
// "wave" (looping, 4 frames): an "evt" on frame 2. "hold": a key that does not tween.
// "pop" (once, 10 frames): body fades in with the overshooting back-out easing, from colour
// channels far outside 0..255.
const char* kFixture = R"({
  "armature_data": [ { "name": "Cat", "bone_data": [
    { "name": "body", "parent": "", "z": 1, "x": 10, "y": 0, "cX": 1, "cY": 1, "kX": 0, "kY": 0,
      "display_data": [ { "name": "red.png", "displayType": 0 } ] },
    { "name": "paw", "parent": "body", "z": 0, "x": 1, "y": 0, "cX": 2, "cY": 2, "kX": 0, "kY": 0,
      "display_data": [ { "name": "blue.png", "displayType": 0 } ] } ] } ],
  "animation_data": [ { "name": "Cat", "mov_data": [
    { "name": "slide", "dr": 10, "lp": false, "twE": 0, "mov_bone_data": [
      { "name": "body", "frame_data": [
        { "fi": 0, "dI": 0, "x": 0, "y": 0, "cX": 1, "cY": 1, "kX": 0, "kY": 0, "tweenFrame": true,
          "color": { "a": 255, "r": 255, "g": 255, "b": 255 }, "evt": "go" },
        { "fi": 10, "dI": 0, "x": 20, "y": 0, "cX": 1, "cY": 1, "kX": 0, "kY": 0,
          "color": { "a": 55, "r": 255, "g": 255, "b": 255 } } ] },
      { "name": "paw", "frame_data": [
        { "fi": 0, "dI": 0, "x": 0, "y": 0, "kX": 0, "kY": 0, "tweenFrame": true },
        { "fi": 6, "dI": -1, "x": 0, "y": 0, "kX": 0.9424778, "kY": 0.9424778 },
        { "fi": 10, "dI": -1, "x": 0, "y": 0, "kX": 1.5707963, "kY": 1.5707963 } ] } ] },
    { "name": "wave", "dr": 4, "lp": true, "mov_bone_data": [
      { "name": "body", "frame_data": [
        { "fi": 0, "dI": 0, "x": 0, "y": 0 },
        { "fi": 2, "dI": 0, "x": 0, "y": 8, "evt": "hit" },
        { "fi": 4, "dI": 0, "x": 0, "y": 0 } ] } ] },
    { "name": "hold", "dr": 10, "lp": false, "to": 3, "mov_bone_data": [
      { "name": "body", "frame_data": [
        { "fi": 0, "dI": 0, "x": 4, "y": 0, "tweenFrame": false },
        { "fi": 10, "dI": 0, "x": 40, "y": 0 } ] } ] },
    { "name": "pop", "dr": 10, "lp": false, "mov_bone_data": [
      { "name": "body", "frame_data": [
        { "fi": 0, "dI": 0, "twE": 4, "color": { "a": 0, "r": 1e40, "g": -1e40, "b": 255 } },
        { "fi": 10, "dI": 0, "color": { "a": 255, "r": 255, "g": 0, "b": 255 } } ] } ] } ] } ],
  "content_scale": 1.0,
  "config_png_path": [ "red.png", "blue.png" ]
})";

// Binary mode keeps line ends as they are. The temporary stream closes at the end of the
// statement, so the file is complete when the function returns.
void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The surface has no alpha channel, so the picture is one solid colour that the drawing test can
// look for exactly.
void writePicture(const std::string& path, Uint8 r, Uint8 g, Uint8 b) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 8, 4, 24, SDL_PIXELFORMAT_RGB24);
    SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, r, g, b));
    zb::savePngNoAlpha(s, path);
    SDL_FreeSurface(s);
}

// Makes a new folder on each call, which the caller has to remove. The pictures lie beside the
// animation file under the names its display data uses.
std::string assetDir() {
    const std::string dir = zbtest::makeTempDir();
    std::filesystem::create_directories(dir + "/anim");
    writeFile(dir + "/anim/Cat.ExportJson", kFixture);
    writePicture(dir + "/anim/red.png", 255, 0, 0);
    writePicture(dir + "/anim/blue.png", 0, 0, 255);
    return dir;
}

// Member order matters: the director is constructed from assets, so that folder must be written
// first. The listeners capture this, so a Fixture has to stay where it was made.
struct Fixture {
    std::string assets = assetDir();
    zbtest::TestDirector t{assets};
    zb::ScenePtr scene = zb::Scene::create();
    std::shared_ptr<zb::Armature> cat;
    std::vector<std::string> heard;

    Fixture() {
        zb::ArmatureData::shared().clear();
        // An ASSERT can't be used in a constructor, since it returns from the function; a failed
        // load is reported here and the test goes on.
        EXPECT_TRUE(zb::ArmatureData::shared().load("anim/Cat.ExportJson"));
        t.run(scene);
        cat = zb::Armature::create("Cat");
        scene->addChild(cat);
        cat->setMovementEventListener(
            [this](zb::Armature*, zb::MovementEvent e, const std::string& m) { record(e, m); });
        cat->setFrameEventListener(
            [this](zb::Armature*, const std::string& bone, const std::string& evt, int fi) {
                // An entry such as "go body 0@1" holds the event, the bone, the key frame's index
                // in the file and the test's own frame count.
                heard.push_back(evt + " " + bone + " " + std::to_string(fi) + "@" +
                                std::to_string(frame));
            });
    }
    ~Fixture() { std::filesystem::remove_all(assets); }
    // Writes entries such as "start slide@1". Whatever is neither Start nor Complete is written as
    // a loop.
    void record(zb::MovementEvent e, const std::string& movement) {
        const char* kind = e == zb::MovementEvent::Start      ? "start"
                           : e == zb::MovementEvent::Complete ? "complete"
                                                              : "loop";
        heard.push_back(std::string(kind) + " " + movement + "@" + std::to_string(frame));
    }
    // Frames since the movement was played, counted by the test.
    int frame = 0;
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            // Counted before the step, so events sent during the first step after play carry @1,
            // not @0.
            ++frame;
            t.frames(1);
        }
    }
    // The name must be one of Cat's bones, since an unknown name gives a null pointer and it is
    // dereferenced unchecked.
    const zb::Armature::BoneState& bone(const char* name) { return *cat->bone(name); }
};

TEST(Armature, BonesFollowKeyFramesOnTheFixedClock) {
    Fixture f;
    ASSERT_FALSE(f.cat->isEmpty());
    ASSERT_TRUE(f.cat->play("slide"));
    f.frames(5);  // halfway through a linear tween
    // Key frame positions are offsets from the bone's place in the skeleton: 10 at rest plus half
    // of 20.
    EXPECT_NEAR(f.bone("body").transform.tx, 10 + 10, 1e-4);
    // Alpha runs from 255 to 55 over ten frames, so half way it is 155.
    EXPECT_EQ(f.bone("body").color.a, 155);
    // 5/6 of the way to 0.3 pi: the child has turned an eighth, at scale 2, one point to the
    // right of its parent.
    const zb::Affine paw = f.bone("paw").transform;
    // The body stands at 20 and the paw 1 to its right. Its angle is 5/6 of 0.9424778, which is
    // 0.785398 or a quarter of pi. The paw's keys give no scale, so it keeps the 2 of its bone.
    EXPECT_NEAR(paw.tx, 21, 1e-4);
    EXPECT_NEAR(paw.a, 2 * std::cos(kHalfPi / 2), 1e-4);
    EXPECT_NEAR(paw.b, 2 * std::sin(kHalfPi / 2), 1e-4);
    EXPECT_EQ(f.bone("paw").display, 0);
    f.frames(1);
    // The picture index isn't tweened; it switches when the key on frame 6 is reached.
    EXPECT_EQ(f.bone("paw").display, -1);
    f.frames(20);  // a once-only movement stays on its last frame
    EXPECT_NEAR(f.bone("body").transform.tx, 30, 1e-4);
    EXPECT_NEAR(f.bone("paw").transform.b, 2 * std::sin(kHalfPi), 1e-4);
    EXPECT_TRUE(f.cat->isComplete());
}

TEST(Armature, HeldKeyFrameAndBlendIn) {
    Fixture f;
    f.cat->play("slide");
    f.frames(5);          // body at +10
    f.cat->play("hold");  // blends over the file's 3 frames from +10 to +4, then holds +4
    f.frames(1);
    // The blend starts from the pose now shown, not from rest. One of three frames moves the
    // offset from 10 by a third of -6, to 8, so x is 18.
    EXPECT_NEAR(f.bone("body").transform.tx, 10 + 10 + (4 - 10) / 3.0f, 1e-4);
    f.frames(2);
    EXPECT_NEAR(f.bone("body").transform.tx, 10 + 4, 1e-4);
    f.frames(5);
    // The key on frame 0 does not tween, so the body stays at offset 4 and doesn't move towards
    // the 40 of frame 10.
    EXPECT_NEAR(f.bone("body").transform.tx, 10 + 4, 1e-4);
}

TEST(Armature, MovementAndFrameEventsInOrder) {
    struct Case {
        const char* movement;
        // For durationTo and loop, -1 keeps the file's own setting, by which "slide" runs once and
        // "wave" loops; loop 0 plays once and 1 repeats.
        int durationTo, loop, frames;
        std::vector<std::string> expected;
    };
    // Without a blend, start and the frame-0 event arrive on the first step and "slide" completes
    // on frame 10. With a blend of 3 both wait until frame 3, and the end moves to 3 + 10 = 13. At
    // a wrap the loop event comes first and then the event on frame 0, both in the same step, as
    // on frame 10 of the repeating "slide".
    const Case cases[] = {
        {"slide", -1, -1, 14, {"start slide@1", "go body 0@1", "complete slide@10"}},
        {"slide", 3, -1, 14, {"start slide@3", "go body 0@3", "complete slide@13"}},
        {"wave",
         -1,
         -1,
         9,
         {"start wave@1", "hit body 2@2", "loop wave@4", "hit body 2@6", "loop wave@8"}},
        {"wave", -1, 0, 9, {"start wave@1", "hit body 2@2", "complete wave@4"}},
        {"slide",
         -1,
         1,
         21,
         {"start slide@1", "go body 0@1", "loop slide@10", "go body 0@10", "loop slide@20",
          "go body 0@20"}},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.cat->play(c.movement, c.durationTo, c.loop);
        f.frames(c.frames);
        // Comparing the whole list also catches events that are extra, missing or out of order.
        EXPECT_EQ(f.heard, c.expected)
            << c.movement << " to " << c.durationTo << " loop " << c.loop;
    }
}

// A listener that plays another movement ends the old one there: nothing more of it is reported.
TEST(Armature, ListenerMayPlayTheNextMovement) {
    struct Case {
        const char* first;
        // When the first movement reports this event, the listener plays the next one.
        zb::MovementEvent on;
        const char* next;
        std::vector<std::string> expected;
    };
    // The next movement starts on the step after the event, and its frames count from there.
    // "slide" completes on 10, so "wave" starts on 11, hits on 10 + 2 and loops on 10 + 4. In the
    // last case "wave" is replaced on its first step, so its hit on frame 2 never arrives.
    const Case cases[] = {
        {"slide",
         zb::MovementEvent::Complete,
         "wave",
         {"start slide@1", "go body 0@1", "complete slide@10", "start wave@11", "hit body 2@12",
          "loop wave@14"}},
        {"wave",
         zb::MovementEvent::LoopComplete,
         "slide",
         {"start wave@1", "hit body 2@2", "loop wave@4", "start slide@5", "go body 0@5",
          "complete slide@14"}},
        {"wave",
         zb::MovementEvent::Start,
         "slide",
         {"start wave@1", "start slide@2", "go body 0@2", "complete slide@11"}},
    };
    for (const Case& c : cases) {
        Fixture f;
        // This replaces the listener set by Fixture, so it has to call record itself.
        f.cat->setMovementEventListener(
            [&](zb::Armature* a, zb::MovementEvent e, const std::string& m) {
                f.record(e, m);
                // The name check keeps the next movement from setting this off again. In the last
                // case "slide" sends a Start too, and would otherwise be restarted by it without
                // end.
                if (e == c.on && m == c.first) a->play(c.next);
            });
        f.cat->play(c.first);
        f.frames(14);
        EXPECT_EQ(f.heard, c.expected) << c.first << " then " << c.next;
    }
}

// Channels are clamped into 0..255 however far out the file writes them, and an easing that
// overshoots saturates the fade rather than wrapping it round to nearly transparent.
TEST(Armature, ColoursStayInRangeThroughAnOvershoot) {
    Fixture f;
    ASSERT_TRUE(f.cat->play("pop"));
    int alpha = 0;
    // Two frames more than the movement lasts, to see that the final colour stays.
    for (int i = 0; i < 12; ++i) {
        f.frames(1);
        const zb::Color4 c = f.bone("body").color;
        // Alpha may rise or stand still but not fall. On the usual back-out curve frame 5 reaches
        // about 1.088 * 255 = 277, which would be 21 if it wrapped in a byte. The int makes a
        // failure print a number and not a character.
        EXPECT_GE(int{c.a}, alpha) << "frame " << f.frame;
        alpha = c.a;
        // Red is clamped to 255 on the first key and is 255 on the last; green is 0 on both. With
        // equal ends, even the overshoot must leave them alone.
        EXPECT_EQ(int{c.r}, 255) << "frame " << f.frame;
        EXPECT_EQ(int{c.g}, 0) << "frame " << f.frame;
    }
    EXPECT_EQ(alpha, 255);
}

TEST(Armature, UnknownMovementChangesNothing) {
    Fixture f;
    f.cat->play("wave");
    f.frames(1);
    EXPECT_FALSE(f.cat->play("dance"));
    f.frames(3);
    EXPECT_EQ(f.cat->currentMovement(), "wave");
    // The loop still comes on frame 4. Had the failed play restarted "wave" after frame 1, it
    // would come on frame 5.
    EXPECT_EQ(f.heard.back(), "loop wave@4");
}

TEST(Armature, PausedNodeStandsStill) {
    Fixture f;
    f.cat->play("slide");
    f.frames(2);
    f.cat->pause();
    f.frames(30);
    EXPECT_NEAR(f.cat->currentFrame(), 2.0, 1e-3);
    EXPECT_EQ(f.heard.size(), 2u);  // start and the frame-0 event only
    f.cat->resume();
    f.frames(8);
    // The test's count runs on during the pause: 2 frames played, 30 paused and 8 more played make
    // 40, while the movement itself has run its 10.
    EXPECT_EQ(f.heard.back(), "complete slide@40");
}

TEST(Armature, ContentSizeAndAnchorKeepTheOriginAtThePosition) {
    Fixture f;
    // body 4x2 points at x 10; paw 8x4 points (scale 2) at x 11: x 7..15, y -2..2.
    EXPECT_NEAR(f.cat->contentSize().width, 8, 1e-4);
    EXPECT_NEAR(f.cat->contentSize().height, 4, 1e-4);
    f.cat->setPosition(100, 200);
    // Local points are measured from the lower left of the pictures' box, which is at -7...
    const zb::Vec2 body = f.cat->convertToWorldSpace({10 - 7, 0 + 2});
    EXPECT_NEAR(body.x, 110, 1e-4);
    EXPECT_NEAR(body.y, 200, 1e-4);
    f.cat->setAnchor({0.5f, 0.0f});  // bottom centre of the pictures at the position
    // With the new anchor the middle of the box's bottom edge, (4, 0) of 8 by 4, lies on the
    // position instead of the origin.
    EXPECT_NEAR(f.cat->convertToWorldSpace({4, 0}).x, 100, 1e-4);
    EXPECT_NEAR(f.cat->convertToWorldSpace({4, 0}).y, 200, 1e-4);
}

TEST(Armature, BadFilesGiveEmptyArmatures) {
    struct Case {
        const char* text;  // null: no file at all
        const char* complaint;
    };
    // The numbers sit on or past the limits of their types: 1e40 and 1e39 are too large for a
    // float, -2147483649 is one below the smallest 32-bit int, and 18446744073709551615 is the
    // largest unsigned 64-bit value. The last row's -2147483648 does fit an int, so it passes the
    // range check and is refused as a negative frame index.
    const Case cases[] = {
        {nullptr, "missing"},
        {"{ \"armature_data\": [ ", "not a JSON object"},
        {"{}", "no \"armature_data\""},
        {R"({"armature_data":[{"name":"Bad","bone_data":[{"name":"a","parent":"ghost"}]}]})",
         "unknown parent"},
        {R"({"armature_data":[{"name":"Bad","bone_data":[{"name":"a","x":"left"}]}]})",
         "\"x\" is not a number"},
        {R"({"armature_data":[{"name":"Bad","bone_data":[]}],
             "animation_data":[{"name":"Bad","mov_data":[{"name":"m","mov_bone_data":[]}]}]})",
         "no \"dr\""},
        // Numbers no field can hold: each would be a conversion without a defined result.
        {R"({"armature_data":[{"name":"Bad","bone_data":[{"name":"a","z":1e40}]}]})",
         "\"z\" is out of range: 1e+40"},
        {R"({"armature_data":[{"name":"Bad","bone_data":[{"name":"a","z":-2147483649}]}]})",
         "\"z\" is out of range"},
        {R"({"armature_data":[{"name":"Bad","bone_data":[{"name":"a","display_data":[
             {"name":"p.png","displayType":18446744073709551615}]}]}]})",
         "\"displayType\" is out of range"},
        {R"({"armature_data":[{"name":"Bad","bone_data":[{"name":"a","cX":1e39}]}]})",
         "\"cX\" is out of range"},
        {R"({"armature_data":[{"name":"Bad","bone_data":[{"name":"a"}]}],
             "animation_data":[{"name":"Bad","mov_data":[{"name":"m","dr":1e40,
             "mov_bone_data":[]}]}]})",
         "\"dr\" is out of range"},
        {R"({"armature_data":[{"name":"Bad","bone_data":[{"name":"a"}]}],
             "animation_data":[{"name":"Bad","mov_data":[{"name":"m","dr":4,"twE":-1e40,
             "mov_bone_data":[]}]}]})",
         "\"twE\" is out of range"},
        {R"({"armature_data":[{"name":"Bad","bone_data":[{"name":"a"}]}],
             "animation_data":[{"name":"Bad","mov_data":[{"name":"m","dr":4,"mov_bone_data":[
             {"name":"a","frame_data":[{"fi":0},{"fi":1e40}]}]}]}]})",
         "\"fi\" is out of range"},
        {R"({"armature_data":[{"name":"Bad","bone_data":[{"name":"a"}]}],
             "animation_data":[{"name":"Bad","mov_data":[{"name":"m","dr":4,"mov_bone_data":[
             {"name":"a","frame_data":[{"fi":-2147483648},{"fi":2}]}]}]}]})",
         "negative frame index -2147483648"},
    };
    for (const Case& c : cases) {
        Fixture f;
        if (c.text) writeFile(f.assets + "/anim/Bad.ExportJson", c.text);
        // Counted after the fixture has loaded its own good file, so the difference below belongs
        // to the bad file alone: one error and no more.
        const int errors = zb::log::errorCount();
        testing::internal::CaptureStderr();
        EXPECT_FALSE(zb::ArmatureData::shared().load("anim/Bad.ExportJson"));
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(zb::log::errorCount(), errors + 1);
        EXPECT_NE(log.find("anim/Bad.ExportJson"), std::string::npos) << log;
        EXPECT_NE(log.find(c.complaint), std::string::npos) << log;

        // The output of create is captured only to keep it out of the test's own output.
        testing::internal::CaptureStderr();
        auto bad = zb::Armature::create("Bad");
        testing::internal::GetCapturedStderr();
        // A skeleton that failed to load gives an empty armature and not a null pointer, so
        // callers can add it to a scene and step it; it just refuses to play.
        EXPECT_TRUE(bad->isEmpty());
        EXPECT_FALSE(bad->play("m"));
        f.scene->addChild(bad);
        f.frames(3);
        EXPECT_FALSE(bad->isPlaying());
        EXPECT_EQ(bad->bone("a"), nullptr);
    }
}

// Draws into a software canvas at 2 pixels per point: pictures are centred on their bones,
// higher z on top, and a hidden bone draws nothing.
TEST(Armature, DrawsBonePicturesCentredInZOrder) {
    const std::string assets = assetDir();
    zbtest::TestDirector t{assets};
    SDL_Surface* canvas =
        SDL_CreateRGBSurfaceWithFormat(0, 960, 1708, 32, SDL_PIXELFORMAT_ARGB8888);
    // The software renderer draws straight into the canvas's memory, so the test can read the
    // pixels from there.
    SDL_Renderer* sdl = SDL_CreateSoftwareRenderer(canvas);
    ASSERT_NE(sdl, nullptr);
    {
        // The inner block ends the director and the renderer before the SDL renderer they draw
        // with is destroyed.
        zb::Renderer renderer(sdl, 960, 1708, {480, 854});
        // The services are pointers into t and to the renderer, so both have to outlive this
        // director.
        zb::DirectorServices s{&t.clock, &t.random, &t.settings, &t.host,
                               &t.audio, &renderer, assets};
        zb::Director director(s);  // the current director while it lives
        director.setFrameSize(960, 1708);
        zb::ArmatureData::shared().clear();
        ASSERT_TRUE(zb::ArmatureData::shared().load("anim/Cat.ExportJson"));
        auto scene = zb::Scene::create();
        auto cat = zb::Armature::create("Cat");
        cat->setPosition(100, 400);
        scene->addChild(cat);
        director.runWithScene(scene);
        director.mainLoop();
        auto pixel = [&](float x, float y) {  // colour at a design point, as 0xRRGGBB
            const zb::Vec2 p = renderer.toPixels({x, y});
            // The pitch counts bytes, so the row is found on a byte pointer before it is read as
            // 32-bit pixels. The mask then drops the top byte, which is alpha in this format.
            const auto* row =
                static_cast<const Uint8*>(canvas->pixels) + static_cast<int>(p.y) * canvas->pitch;
            return reinterpret_cast<const Uint32*>(row)[static_cast<int>(p.x)] & 0xffffffu;
        };
        auto bluePixels = [&] {
            int n = 0;
            for (int y = 0; y < canvas->h; ++y) {
                const auto* row = reinterpret_cast<const Uint32*>(
                    static_cast<const Uint8*>(canvas->pixels) + y * canvas->pitch);
                // Only pure blue counts; a pixel blended with red or black at an edge does not.
                for (int x = 0; x < canvas->w; ++x) n += (row[x] & 0xffffffu) == 0x0000ffu;
            }
            return n;
        };
        // body covers x 108..112, y 399..401; the paw under it x 107..115, y 398..402.
        EXPECT_EQ(pixel(110.2f, 400.2f), 0xff0000u);
        // Points are chosen to fall in the pixel next to an edge. The body starts at x 108, pixel
        // 216, and 108.2 gives pixel 216, its first column. In the same way 114.7 gives 229, the
        // paw's last column, and 115.2 gives 230, the first one outside.
        EXPECT_EQ(pixel(108.2f, 399.2f), 0xff0000u);
        EXPECT_EQ(pixel(114.7f, 400.2f), 0x0000ffu);
        EXPECT_EQ(pixel(107.2f, 398.2f), 0x0000ffu);
        EXPECT_EQ(pixel(106.7f, 400.2f), 0x000000u);
        EXPECT_EQ(pixel(115.2f, 400.2f), 0x000000u);
        EXPECT_EQ(pixel(110.2f, 402.2f), 0x000000u);
        cat->play("slide");
        for (int i = 0; i < 5; ++i) director.mainLoop();
        // Seeing blue on frame 5 proves that the paw was being drawn, so the zero on the next
        // frame comes from hiding it.
        EXPECT_GT(bluePixels(), 0);
        director.mainLoop();  // frame 6: the paw is hidden
        EXPECT_EQ(bluePixels(), 0);
    }
    // The renderer goes before the surface it draws into.
    SDL_DestroyRenderer(sdl);
    SDL_FreeSurface(canvas);
    std::filesystem::remove_all(assets);
}

// Every animation file the game ships loads without a complaint, and every movement plays to
// its end (or first wrap) with a start first.
TEST(Armature, ShippedAnimationFilesLoadAndPlay) {
    zbtest::TestDirector t;
    zb::ArmatureData::shared().clear();
    auto scene = zb::Scene::create();
    t.run(scene);
    std::vector<std::string> files;
    // The directory iterator throws on a folder that doesn't exist, so that is checked first and
    // ends in a skip.
    if (std::filesystem::exists(ZB_TEST_ASSETS))
        for (auto& e : std::filesystem::recursive_directory_iterator(ZB_TEST_ASSETS))
            if (e.path().extension() == ".ExportJson")
                files.push_back(std::filesystem::relative(e.path(), ZB_TEST_ASSETS).string());
    if (files.empty()) GTEST_SKIP() << "no animation files built under " << ZB_TEST_ASSETS;
    const int errors = zb::log::errorCount();
    for (const std::string& file : files) {
        ASSERT_TRUE(zb::ArmatureData::shared().load(file)) << file;
        // The skeleton is looked up by the file's name without its extension, so a shipped file
        // must be named after the armature inside it.
        const std::string name = std::filesystem::path(file).stem().string();
        auto def = zb::ArmatureData::shared().find(name);
        ASSERT_NE(def, nullptr) << file;
        for (const zb::MovementDef& m : def->movements) {
            auto a = zb::Armature::create(name);
            scene->addChild(a);
            std::vector<zb::MovementEvent> events;
            a->setMovementEventListener([&](zb::Armature*, zb::MovementEvent e,
                                            const std::string&) { events.push_back(e); });
            ASSERT_TRUE(a->play(m.name));
            // The blend, the movement's full length and one spare frame, enough to reach the end
            // or the first wrap.
            t.frames(m.durationTo + m.duration + 1);
            // A short looping movement may report more than this, so only the first two events are
            // checked.
            ASSERT_GE(events.size(), 2u) << file << " " << m.name;
            EXPECT_EQ(events[0], zb::MovementEvent::Start);
            EXPECT_EQ(events[1],
                      m.loop ? zb::MovementEvent::LoopComplete : zb::MovementEvent::Complete);
            // The listener writes to a list that ends with this pass of the loop, so the armature
            // must leave the scene before the next movement is stepped.
            a->removeFromParent();
        }
    }
    // A load can succeed and still log an error, then or while playing; comparing the count over
    // the whole run catches both.
    EXPECT_EQ(zb::log::errorCount(), errors);
}

}  // namespace
