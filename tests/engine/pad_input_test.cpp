// A gamepad's buttons and stick as keys: what each sends, the stick's dead zone, and a held
// direction repeating in frames.
#include "engine/pad_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
using zb::Key;
using zb::PadAxis;
using zb::PadButton;
using zb::PadInput;

struct Heard {
    std::vector<std::string> keys;
    PadInput pad{[this](const zb::KeyPress& k, bool down) {
        EXPECT_EQ(k.source, zb::KeySource::Pad);
        keys.push_back(std::string(down ? (k.repeat ? "again " : "down ") : "up ") + name(k.key));
    }};
    static const char* name(Key k) {
        switch (k) {
            case Key::Enter:
                return "Enter";
            case Key::Escape:
                return "Escape";
            case Key::P:
                return "P";
            case Key::Up:
                return "Up";
            case Key::Down:
                return "Down";
            case Key::Left:
                return "Left";
            case Key::Right:
                return "Right";
            default:
                return "?";
        }
    }
};

TEST(PadInput, ButtonsAreTheKeysOfTheirMeaning) {
    Heard h;
    h.pad.button(PadButton::A, true);
    h.pad.button(PadButton::A, false);
    h.pad.button(PadButton::B, true);
    h.pad.button(PadButton::Start, true);
    h.pad.button(PadButton::Left, true);
    h.pad.button(PadButton::Left, false);
    EXPECT_EQ(h.keys, (std::vector<std::string>{"down Enter", "up Enter", "down Escape", "down P",
                                                "down Left", "up Left"}));
}

TEST(PadInput, TheStickPointsWhereItLeansMostOncePastTheDeadZone) {
    struct Row {
        float x, y;
        const char* heard;  // empty: nothing
    };
    const Row rows[] = {
        {0.49f, 0.0f, ""},  {0.5f, 0.0f, "down Right"}, {-0.9f, 0.3f, "down Left"},
        {0.3f, -0.6f, "down Up"},  // SDL's y grows downwards
        {0.55f, 0.6f, "down Down"},
    };
    for (const Row& r : rows) {
        Heard h;
        h.pad.axis(PadAxis::LeftX, r.x);
        h.pad.axis(PadAxis::LeftY, r.y);
        const std::string last = h.keys.empty() ? "" : h.keys.back();
        EXPECT_EQ(last, r.heard) << r.x << "," << r.y;
    }
}

TEST(PadInput, AHeldDirectionRepeatsAfterAWaitAndStopsWhenLetGo) {
    Heard h;
    h.pad.axis(PadAxis::LeftY, 1.0f);
    int again = 0;
    for (int f = 1; f <= PadInput::kFirstRepeatFrames + 2 * PadInput::kRepeatFrames; ++f) {
        const size_t before = h.keys.size();
        h.pad.tick();
        if (h.keys.size() > before) {
            ++again;
            EXPECT_EQ(h.keys.back(), "again Down");
            EXPECT_EQ((f - PadInput::kFirstRepeatFrames) % PadInput::kRepeatFrames, 0) << f;
        }
    }
    EXPECT_EQ(again, 3);
    h.pad.axis(PadAxis::LeftY, 0.1f);
    EXPECT_EQ(h.keys.back(), "up Down");
    const size_t after = h.keys.size();
    for (int f = 0; f < 40; ++f) h.pad.tick();
    EXPECT_EQ(h.keys.size(), after);
}

TEST(PadInput, TheDpadWinsOverTheStickAndTheStickComesBackAfterIt) {
    Heard h;
    h.pad.axis(PadAxis::LeftX, -1.0f);
    h.pad.button(PadButton::Up, true);
    h.pad.button(PadButton::Up, false);
    EXPECT_EQ(h.keys, (std::vector<std::string>{"down Left", "up Left", "down Up", "up Up",
                                                "down Left"}));
}

}  // namespace
