// Widgets of the ranking screens: text limits count characters not bytes, a text box edits
// through the keyboard router, a check box flips on a tap, and a scroll view drags, glides,
// springs back within its ends, clips its rows and tells a tap from a drag.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "engine/check_box.h"
#include "engine/label.h"
#include "engine/renderer.h"
#include "engine/scene.h"
#include "engine/scroll_view.h"
#include "engine/text_box.h"
#include "engine/text_input.h"
#include "engine/utf8.h"
#include "support/test_director.h"

namespace {

namespace u8 = zb::utf8;

TEST(Utf8, LengthsAndCutsCountCodePoints) {
    struct Case {
        const char* text;
        size_t count;
        const char* firstThree;
        const char* dropLast;
    };
    const Case cases[] = {
        {"", 0, "", ""},
        {"Tama", 4, "Tam", "Tam"},
        {"たまご", 3, "たまご", "たま"},
        {"Tamaたま", 6, "Tam", "Tamaた"},
        {"😺ok", 3, "😺ok", "😺o"},
        {"ねこ😺😺", 4, "ねこ😺", "ねこ😺"},
        {"🇯🇵", 2, "🇯🇵", "🇯"},  // a flag is two code points
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(u8::isValidUtf8(c.text)) << c.text;
        EXPECT_EQ(u8::codePointCount(c.text), c.count) << c.text;
        EXPECT_EQ(u8::truncate(c.text, 3), c.firstThree) << c.text;
        EXPECT_EQ(u8::dropLast(c.text), c.dropLast) << c.text;
    }
}

TEST(Utf8, AppendStopsAtTheLimit) {
    struct Case {
        const char* text;
        const char* input;
        size_t limit;
        const char* result;
    };
    const Case cases[] = {
        {"たまご", "ねこ", 4, "たまごね"},
        {"12345678", "9", 8, "12345678"},
        {"", "😺😺😺", 2, "😺😺"},
        {"ab", "cd", 0, "abcd"},
        {"abcdefg", "ねこ", 8, "abcdefgね"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(u8::appendWithinLimit(c.text, c.input, c.limit), c.result) << c.text << c.input;
}

TEST(Utf8, InvalidOrMultiLineInputIsRefused) {
    const char* invalid[] = {
        "\xff",              // never a UTF-8 byte
        "\xe3\x81",          // cut short
        "a\x80",             // stray continuation
        "\xc0\xaf",          // overlong "/"
        "\xed\xa0\x80",      // a surrogate
        "\xf4\x90\x80\x80",  // above U+10FFFF
    };
    for (const char* s : invalid) {
        EXPECT_FALSE(u8::isValidUtf8(s)) << testing::PrintToString(s);
        EXPECT_FALSE(u8::isSingleLineText(s));
    }
    EXPECT_FALSE(u8::isSingleLineText("a\nb"));
    EXPECT_FALSE(u8::isSingleLineText("a\tb"));
    EXPECT_TRUE(u8::isSingleLineText("たま Tama"));
}

// --- widgets on a real director --------------------------------------------------------------

void writePicture(const std::string& path, int w, int h) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 24, SDL_PIXELFORMAT_RGB24);
    SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 200, 200, 200));
    zb::savePngNoAlpha(s, path);
    SDL_FreeSurface(s);
}

std::string assetDir() {
    const std::string dir = zbtest::makeTempDir();
    writePicture(dir + "/off.png", 80, 80);  // 40x40 points
    writePicture(dir + "/on.png", 60, 60);
    writePicture(dir + "/box.png", 60, 30);
    const char* font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (std::filesystem::exists(font)) std::filesystem::create_symlink(font, dir + "/font.ttf");
    return dir;
}

struct Fixture {
    std::string assets = assetDir();
    zbtest::TestDirector t{assets};
    zb::ScenePtr scene = zb::Scene::create();
    std::vector<std::string> heard;  // what the scene's own touch listener hears

    Fixture() {
        t.run(scene);
        zb::TouchHandlers h;
        h.ended = [this](const std::vector<zb::Touch>&) { heard.push_back("ended"); };
        t.director->events().addTouchListener(scene.get(), h);
    }
    ~Fixture() {
        scene->removeAllChildren();
        std::filesystem::remove_all(assets);
    }
    zb::EventDispatcher& ev() { return t.director->events(); }
    void tap(float x, float y) {
        ev().touchesBegan({zbtest::touchAt(x, y)});
        ev().touchesEnded({zbtest::touchAt(x, y)});
    }
    void drag(zb::Vec2 from, zb::Vec2 to) {
        ev().touchesBegan({zbtest::touchAt(from.x, from.y)});
        ev().touchesEnded({zbtest::touchAt(to.x, to.y)});
    }
};

SDL_Event textEvent(const char* utf8) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::strncpy(e.text.text, utf8, sizeof e.text.text - 1);
    return e;
}

SDL_Event keyEvent(SDL_Keycode key) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = key;
    return e;
}

// Without a window the router reads mouse positions as pixels of the 480x854 test screen.
SDL_Event pressEvent(float x, float y) {
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = static_cast<int>(x);
    e.button.y = static_cast<int>(854 - y);
    return e;
}

struct TextBoxFixture : Fixture {
    std::shared_ptr<zb::TextBox> box = zb::TextBox::create({350, 50}, "box.png", "font.ttf", 25);
    zb::TextInputRouter& router = zb::TextInputRouter::shared();
    int ended = 0;

    TextBoxFixture() {
        box->setPosition(240, 400);  // x 65..415, y 375..425
        box->setMaxLength(8);
        box->setPlaceholder("なまえ");
        box->setEditingEndedListener([this](zb::TextBox*) { ++ended; });
        scene->addChild(box);
        t.frames(1);
    }
    bool type(const char* utf8) { return router.handleEvent(textEvent(utf8)); }
    bool key(SDL_Keycode k) { return router.handleEvent(keyEvent(k)); }
    zb::Label& label() { return dynamic_cast<zb::Label&>(*box->children().front()); }
};

TEST(TextBox, TypingThroughTheRouterKeepsTheLimitInCharacters) {
    TextBoxFixture f;
    EXPECT_FALSE(f.type("x"));  // nobody is editing: not consumed
    f.tap(240, 400);
    ASSERT_TRUE(f.box->isEditing());
    EXPECT_EQ(f.router.focused(), f.box.get());
    EXPECT_TRUE(f.router.textInputOn());
    EXPECT_TRUE(f.heard.empty());  // the box claimed its touch

    EXPECT_TRUE(f.type("たま"));
    EXPECT_TRUE(f.type("ごねこ"));
    EXPECT_TRUE(f.type("ABCDEFG"));  // only three of these fit
    EXPECT_EQ(f.box->text(), "たまごねこABC");
    EXPECT_TRUE(f.type("\xe3\x81"));  // a broken sequence is swallowed, not added
    EXPECT_EQ(f.box->text(), "たまごねこABC");
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(f.key(SDLK_BACKSPACE));
    EXPECT_EQ(f.box->text(), "たまごね");
    EXPECT_FALSE(f.key(SDLK_a));  // other keys are left to the game
    EXPECT_EQ(f.label().string(), "たまごね");
    EXPECT_EQ(f.label().textColor(), zb::kBlack);

    EXPECT_TRUE(f.key(SDLK_RETURN));
    EXPECT_FALSE(f.box->isEditing());
    EXPECT_FALSE(f.router.textInputOn());
    EXPECT_EQ(f.ended, 1);
    EXPECT_FALSE(f.type("x"));
    EXPECT_EQ(f.box->text(), "たまごね");
}

TEST(TextBox, EmptyBoxShowsThePlaceholderDimmed) {
    TextBoxFixture f;
    EXPECT_EQ(f.label().string(), "なまえ");
    EXPECT_EQ(f.label().textColor(), zb::kDefaultPlaceholderColor);
    EXPECT_TRUE(f.box->setText("Tamaたまごねこ😺😺"));
    EXPECT_EQ(f.box->text(), "Tamaたまごね");
    EXPECT_FALSE(f.box->setText("a\nb"));
    EXPECT_FALSE(f.box->setText("\xff"));
    EXPECT_EQ(f.box->text(), "Tamaたまごね");
    f.box->setText("");
    EXPECT_EQ(f.label().string(), "なまえ");
}

TEST(TextBox, EditingEndsOnAPressElsewhereOrWhenTheBoxGoes) {
    TextBoxFixture f;
    f.tap(240, 400);
    EXPECT_FALSE(f.router.handleEvent(pressEvent(240, 410)));  // on the box: still editing
    EXPECT_TRUE(f.box->isEditing());
    EXPECT_FALSE(f.router.handleEvent(pressEvent(240, 100)));  // the press still reaches the game
    EXPECT_FALSE(f.box->isEditing());
    EXPECT_EQ(f.ended, 1);

    f.tap(240, 400);
    f.tap(240, 700);  // a touch the box is offered, away from it
    EXPECT_FALSE(f.box->isEditing());
    EXPECT_EQ(f.heard.size(), 1u);  // and the scene still hears it

    f.tap(240, 400);
    f.box->setVisible(false);
    EXPECT_FALSE(f.type("x"));
    EXPECT_FALSE(f.box->isEditing());
    EXPECT_FALSE(f.router.textInputOn());

    f.box->setVisible(true);
    f.box->setEnabled(false);
    f.tap(240, 400);
    EXPECT_FALSE(f.box->isEditing());

    f.box->setEnabled(true);
    f.tap(240, 400);
    const int endedBefore = f.ended;
    f.box->removeFromParent();  // leaving the screen frees the keyboard without a listener call
    EXPECT_EQ(f.router.focused(), nullptr);
    EXPECT_FALSE(f.router.textInputOn());
    EXPECT_EQ(f.ended, endedBefore);
}

TEST(CheckBox, TapFlipsItAndTellsTheNewState) {
    Fixture f;
    auto box = zb::CheckBox::create("off.png", "on.png");
    box->setPosition(100, 100);  // 40x40 points: x 80..120, y 80..120
    std::vector<bool> told;
    box->setListener([&](zb::CheckBox*, bool on) { told.push_back(on); });
    f.scene->addChild(box);
    f.t.frames(1);

    f.tap(100, 100);
    EXPECT_TRUE(box->isSelected());
    f.tap(115, 85);
    EXPECT_FALSE(box->isSelected());
    f.drag({100, 100}, {200, 200});  // began on it, ended off it
    f.drag({200, 200}, {100, 100});  // began off it
    EXPECT_EQ(told, (std::vector<bool>{true, false}));
    EXPECT_EQ(f.heard.size(), 1u);  // only the touch that began off the box reached the scene

    box->setEnabled(false);
    f.tap(100, 100);
    box->setSelected(true);  // set by code: no listener call
    EXPECT_EQ(told.size(), 2u);
    EXPECT_TRUE(box->isSelected());
}

// A 480x300 view at y 100..400 over a 1000 point tall list, opened with its top row showing.
struct ScrollFixture : Fixture {
    std::shared_ptr<zb::ScrollView> view = zb::ScrollView::create({480, 300});
    std::vector<zb::Vec2> taps;

    ScrollFixture() {
        view->setPosition(0, 100);
        view->setInnerSize({480, 1000});
        view->setContentOffset({0, -(1000.0f - 300.0f)});
        view->setTapListener([this](zb::Vec2 p) { taps.push_back(p); });
        scene->addChild(view);
        t.frames(1);
    }
    float offset() const { return view->contentOffset().y; }
    // One finger moving `step` points up per frame for `frames` frames, then lifted.
    void flick(float step, int frames) {
        zb::Vec2 p{240, 150};
        ev().touchesBegan({zbtest::touchAt(p.x, p.y)});
        for (int i = 0; i < frames; ++i) {
            p.y += step;
            ev().touchesMoved({zbtest::touchAt(p.x, p.y)});
            t.frames(1);
        }
        ev().touchesEnded({zbtest::touchAt(p.x, p.y)});
    }
    void settle() {
        for (int i = 0; i < 600 && view->isMoving(); ++i) t.frames(1);
    }
};

TEST(ScrollView, OpensAtTheTopAndClampsOffsets) {
    ScrollFixture f;
    EXPECT_FLOAT_EQ(f.view->minOffsetY(), -700);
    EXPECT_FLOAT_EQ(f.view->maxOffsetY(), 0);
    EXPECT_FLOAT_EQ(f.offset(), -700);
    f.view->setContentOffset({0, 50});
    EXPECT_FLOAT_EQ(f.offset(), 0);
    f.view->setInnerSize({480, 120});  // shorter than the view: its top stays at the view's top
    f.view->setContentOffset({0, 0});
    EXPECT_FLOAT_EQ(f.offset(), 180);
}

TEST(ScrollView, DragGlidesOnAndSettlesWithinTheEnds) {
    ScrollFixture f;
    f.flick(10, 5);  // the first 10 points pass the threshold; the list follows the next 40
    EXPECT_FLOAT_EQ(f.offset(), -660);
    f.t.frames(1);
    EXPECT_GT(f.offset(), -660);  // it glides on after the finger has gone
    f.settle();
    EXPECT_FALSE(f.view->isMoving());
    const float rest = f.offset();
    EXPECT_GT(rest, -600);
    EXPECT_LT(rest, 0);
    f.t.frames(30);
    EXPECT_FLOAT_EQ(f.offset(), rest);
    EXPECT_TRUE(f.taps.empty());
    EXPECT_EQ(f.heard.size(), 1u);  // the scene hears touches over the list too
}

TEST(ScrollView, HardFlickPastTheEndSpringsBack) {
    ScrollFixture f;
    f.flick(60, 6);
    f.settle();
    EXPECT_FALSE(f.view->isMoving());
    EXPECT_FLOAT_EQ(f.offset(), 0);  // the bottom row at the view's bottom
    f.flick(-200, 8);                // dragged far past the top
    EXPECT_LT(f.offset(), -700);
    EXPECT_GE(f.offset(), -700 - 80);
    f.settle();
    EXPECT_FLOAT_EQ(f.offset(), -700);
}

TEST(ScrollView, TapIsNotADrag) {
    ScrollFixture f;
    f.ev().touchesBegan({zbtest::touchAt(240, 250)});
    f.ev().touchesMoved({zbtest::touchAt(243, 255)});  // a shaky finger, under the threshold
    EXPECT_FALSE(f.view->isDragging());
    f.ev().touchesEnded({zbtest::touchAt(243, 255)});
    f.t.frames(10);
    EXPECT_FLOAT_EQ(f.offset(), -700);
    ASSERT_EQ(f.taps.size(), 1u);
    // 255 on screen is 155 up the view, and the container sits 700 below the view's bottom.
    EXPECT_FLOAT_EQ(f.taps[0].x, 243);
    EXPECT_FLOAT_EQ(f.taps[0].y, 855);
    f.tap(240, 50);  // below the view: not its tap
    EXPECT_EQ(f.taps.size(), 1u);
}

TEST(ScrollView, PausedViewNeitherDragsNorGlides) {
    ScrollFixture f;
    f.flick(10, 5);
    f.view->pause();
    const float held = f.offset();
    f.t.frames(30);
    EXPECT_FLOAT_EQ(f.offset(), held);
    f.flick(10, 5);
    EXPECT_FLOAT_EQ(f.offset(), held);
}

// Draws a scene into a software canvas at 2 pixels per point and reads colours back.
struct Canvas {
    std::string assets = zbtest::makeTempDir();
    zbtest::TestDirector t{assets};
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormat(0, 960, 1708, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* sdl = SDL_CreateSoftwareRenderer(surface);
    std::unique_ptr<zb::Renderer> renderer;
    std::unique_ptr<zb::Director> director;

    Canvas() {
        renderer = std::make_unique<zb::Renderer>(sdl, 960, 1708, zb::Size{480, 854});
        zb::DirectorServices s{&t.clock, &t.random,      &t.settings, &t.host,
                               &t.audio, renderer.get(), assets};
        director = std::make_unique<zb::Director>(s);  // the current director while it lives
        director->setFrameSize(960, 1708);
    }
    ~Canvas() {
        director.reset();
        renderer.reset();
        SDL_DestroyRenderer(sdl);
        SDL_FreeSurface(surface);
        std::filesystem::remove_all(assets);
    }
    void show(zb::ScenePtr scene) {
        director->runWithScene(std::move(scene));
        director->mainLoop();
    }
    uint32_t colour(float x, float y) const {  // at a design point, as 0xRRGGBB
        const zb::Vec2 p = renderer->toPixels({x, y});
        const auto* line = reinterpret_cast<const Uint32*>(
            static_cast<const Uint8*>(surface->pixels) + static_cast<int>(p.y) * surface->pitch);
        return line[static_cast<int>(p.x)] & 0xffffffu;
    }
};

// A 6x6 point picture with a 2 point red border around green, stretched over 100x20 points:
// the border keeps its width instead of growing with the box.
TEST(TextBox, BackgroundStretchesAsANineSlice) {
    Canvas c;
    SDL_Surface* pic = SDL_CreateRGBSurfaceWithFormat(0, 12, 12, 24, SDL_PIXELFORMAT_RGB24);
    SDL_FillRect(pic, nullptr, SDL_MapRGB(pic->format, 255, 0, 0));
    const SDL_Rect inner{4, 4, 4, 4};
    SDL_FillRect(pic, &inner, SDL_MapRGB(pic->format, 0, 255, 0));
    zb::savePngNoAlpha(pic, c.assets + "/frame.png");
    SDL_FreeSurface(pic);
    auto scene = zb::Scene::create();
    auto box = zb::TextBox::create({100, 20}, "frame.png", "font.ttf", 12);
    box->setPosition(150, 110);  // x 100..200, y 100..120
    scene->addChild(box);
    c.show(scene);
    EXPECT_EQ(c.colour(101, 110), 0xff0000u);
    EXPECT_EQ(c.colour(199, 110), 0xff0000u);
    EXPECT_EQ(c.colour(150, 101), 0xff0000u);
    EXPECT_EQ(c.colour(110, 110), 0x00ff00u);
    EXPECT_EQ(c.colour(150, 110), 0x00ff00u);
    EXPECT_EQ(c.colour(190, 115), 0x00ff00u);
}

// Drawn at 2 pixels per point: a row that fills the whole container shows only inside the frame.
TEST(ScrollView, ChildrenAreClippedToTheFrame) {
    Canvas c;
    auto scene = zb::Scene::create();
    auto view = zb::ScrollView::create({200, 300});
    view->setPosition(100, 100);  // x 100..300, y 100..400
    view->setInnerSize({200, 1000});
    auto row = zb::ColorLayer::create({0, 255, 0});
    row->setContentSize({200, 1000});
    view->addChild(row);
    scene->addChild(view);
    c.show(scene);
    EXPECT_EQ(c.colour(200, 250), 0x00ff00u);
    EXPECT_EQ(c.colour(101, 399), 0x00ff00u);
    EXPECT_EQ(c.colour(200, 450), 0u);  // the row goes on above the frame, but is not drawn
    EXPECT_EQ(c.colour(200, 90), 0u);
    EXPECT_EQ(c.colour(310, 250), 0u);
}

}  // namespace
