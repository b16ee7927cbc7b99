// Widgets of the ranking screens: text limits count characters not bytes, a text box edits
// through the keyboard router, a check box flips on a tap, and a scroll view drags, glides,
// springs back within its ends, clips its rows and tells a tap from a drag; a font prepared
// ahead is the one its labels use.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/application.h"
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

// Limits count characters as a reader sees them; text typed piece by piece joins the last one.
TEST(Utf8, AppendStopsAtTheLimitWithoutSplittingACharacter) {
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
        {"abcdef", "ge\u0301h", 8, "abcdefge\u0301"},  // é is one character
        {"abcdefgh", "\u0301x", 8, "abcdefgh\u0301"},  // a mark typed alone joins the letter
        {"abcdef", "🇯🇵🇫🇷🇩🇪", 8, "abcdef🇯🇵🇫🇷"},
        {"abcdefg👨", "\u200d👩\u200d👧x", 8, "abcdefg👨\u200d👩\u200d👧"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(u8::appendWithinLimit(c.text, c.input, c.limit), c.result) << c.text << c.input;

    // A pile of marks counts once, so it is kept from growing past 31 code points: typed one
    // by one, the mark that would pass that is refused; pasted, the whole pile is.
    std::string piled = "ab";
    for (int i = 0; i < 40; ++i) piled = u8::appendWithinLimit(piled, "\u0301", 8);
    EXPECT_EQ(u8::codePointCount(piled), 1 + u8::kMaxCodePointsPerCharacter);
    EXPECT_EQ(u8::characterCount(piled), 2u);
    EXPECT_EQ(u8::appendWithinLimit(piled, "c", 8), piled + "c");
    EXPECT_EQ(u8::appendWithinLimit("ab", piled.substr(2) + "\u0301" + "c", 8), "ab");
}

// Each broken sequence becomes one U+FFFD: a cut-short character is one, not one per byte.
TEST(Utf8, BrokenBytesAreReplacedNotStored) {
    struct Case {
        const char* bytes;
        const char* replaced;
    };
    const Case cases[] = {
        {"\xff", "\uFFFD"},                                // never a UTF-8 byte
        {"\xe3\x81", "\uFFFD"},                            // cut short
        {"\xe3\x81x", "\uFFFDx"},                          //   and then something else
        {"a\x80", "a\uFFFD"},                              // stray continuation
        {"\xc0\xaf", "\uFFFD\uFFFD"},                      // overlong "/"
        {"\xed\xa0\x80", "\uFFFD\uFFFD\uFFFD"},            // a surrogate
        {"\xf4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
        {"たま\xf0\x9f\x98", "たま\uFFFD"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(u8::isValidUtf8(c.bytes)) << testing::PrintToString(c.bytes);
        EXPECT_EQ(u8::replaceInvalid(c.bytes), c.replaced) << testing::PrintToString(c.bytes);
        EXPECT_TRUE(u8::isValidUtf8(c.replaced));
    }
    EXPECT_EQ(u8::replaceInvalid("たま Tama 😺"), "たま Tama 😺");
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

void linkFont(const char* system, const std::string& as) {
    if (std::filesystem::exists(system)) std::filesystem::create_symlink(system, as);
}

std::string assetDir() {
    const std::string dir = zbtest::makeTempDir();
    writePicture(dir + "/off.png", 80, 80);  // 40x40 points
    writePicture(dir + "/on.png", 60, 60);
    writePicture(dir + "/box.png", 60, 30);
    linkFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", dir + "/font.ttf");
    linkFont("/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf", dir + "/ja.ttf");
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

// The events SDL hands the application, built as SDL builds them.
SDL_Event textEvent(const char* utf8) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::strncpy(e.text.text, utf8, sizeof e.text.text - 1);
    return e;
}

// The caret and the segment being converted in code points, as IBus and Fcitx report them; by
// default the caret at the end and no segment.
SDL_Event editingEvent(const char* utf8, int start = -1, int length = -1) {
    SDL_Event e{};
    e.type = SDL_TEXTEDITING;
    std::strncpy(e.edit.text, utf8, sizeof e.edit.text - 1);
    e.edit.start = start < 0 ? static_cast<Sint32>(zb::utf8::codePointCount(utf8)) : start;
    e.edit.length = length;
    return e;
}

// A composition too long for SDL_TEXTEDITING, in memory the receiver frees.
SDL_Event longEditingEvent(const char* utf8) {
    SDL_Event e{};
    e.type = SDL_TEXTEDITING_EXT;
    e.editExt.text = SDL_strdup(utf8);
    return e;
}

SDL_Event keyEvent(SDL_Keycode key, Uint16 modifiers = KMOD_NONE) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = key;
    e.key.keysym.mod = modifiers;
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
    std::string clipboard;
    int ended = 0, cancelled = 0;

    TextBoxFixture() {
        box->setPosition(240, 400);  // x 65..415, y 375..425
        box->setMaxLength(8);
        box->setPlaceholder("なまえ");
        box->setEditingEndedListener([this](zb::TextBox*) { ++ended; });
        box->setEditingCancelledListener([this](zb::TextBox*) { ++cancelled; });
        router.setClipboardSource([this] { return clipboard; });
        scene->addChild(box);
        t.frames(1);
    }
    ~TextBoxFixture() { router.setClipboardSource(nullptr); }
    bool type(const char* utf8) { return router.handleEvent(textEvent(utf8)); }
    bool compose(const char* utf8, int start = -1, int length = -1) {
        return router.handleEvent(editingEvent(utf8, start, length));
    }
    bool key(SDL_Keycode k, Uint16 modifiers = KMOD_NONE) {
        return router.handleEvent(keyEvent(k, modifiers));
    }
    bool paste(const std::string& text) {
        clipboard = text;
        return key(SDLK_v, KMOD_LCTRL);
    }
    // Starts editing an empty box, as a tap on it does.
    void edit(const std::string& text = "") {
        box->setText(text);
        tapBox();
    }
    void tapBox() { tap(240, 400); }
    const zb::Label& label() const { return box->textLabel(); }
};

// SDL hands a long commit over in pieces of at most 31 bytes, each cut after a whole code
// point but not after a whole character.
std::vector<std::string> sdlPieces(const std::string& text) {
    std::vector<std::string> pieces;
    for (size_t i = 0; i < text.size();) {
        size_t n = std::min<size_t>(SDL_TEXTINPUTEVENT_TEXT_SIZE - 1, text.size() - i);
        while (i + n < text.size() && n > 1 &&
               (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80)
            --n;
        pieces.push_back(text.substr(i, n));
        i += n;
    }
    return pieces;
}

std::string repeated(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// However a text arrives (typed in SDL's pieces, pasted, set by the scene) the box stores the
// same thing: valid UTF-8 of at most 8 characters, cut between whole characters.
TEST(TextBox, EveryWayInKeepsTheLimitAndReplacesBrokenBytes) {
    // Five code points each, one character each: a family, and a coder with a skin tone.
    const std::string family = "👨\u200d👩\u200d👧";
    const std::string coder = "👩🏽\u200d💻";
    const std::string scotland = "🏴\U000E0067\U000E0062\U000E0073\U000E0063\U000E0074\U000E007F";
    const std::string accented = "e\u0301";
    struct Case {
        std::string input, stored;
    };
    const Case cases[] = {
        {"Tama", "Tama"},
        {"TamaNekoCat", "TamaNeko"},
        {"abcdefghijklmnopqrst", "abcdefgh"},  // 20
        {"たまごねこ", "たまごねこ"},
        {"あいうえおかきくけこさしすせそたちつてと", "あいうえおかきく"},  // 20
        {repeated("😺", 10), repeated("😺", 8)},
        {repeated(family, 10), repeated(family, 8)},
        {"ねこ" + repeated(coder, 7), "ねこ" + repeated(coder, 6)},
        {repeated("👍🏽", 9), repeated("👍🏽", 8)},
        {"🇯🇵🇫🇷🇩🇪🇬🇧🇺🇸🇮🇹🇪🇸🇨🇦🇧🇷", "🇯🇵🇫🇷🇩🇪🇬🇧🇺🇸🇮🇹🇪🇸🇨🇦"},
        {scotland + "ねこ" + scotland, scotland + "ねこ" + scotland},  // a flag of tag letters
        {repeated(accented, 10), repeated(accented, 8)},
        {"abcdefg" + accented + "h", "abcdefg" + accented},
        {repeated("か\u3099", 9), repeated("か\u3099", 8)},  // kana with a voicing mark
        {"ab\377cd\343\201", "ab\uFFFDcd\uFFFD"},
        {"\xed\xa0\x80", "\uFFFD\uFFFD\uFFFD"},
        {repeated("\xff", 12), repeated("\uFFFD", 8)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.input));
        TextBoxFixture f;
        f.edit();
        EXPECT_TRUE(f.paste(c.input));
        EXPECT_EQ(f.box->text(), c.stored) << "pasted";
        EXPECT_LE(u8::characterCount(f.box->text()), 8u);
        EXPECT_TRUE(u8::isValidUtf8(f.box->text()));
        f.box->setText("");
        for (const std::string& piece : sdlPieces(c.input)) EXPECT_TRUE(f.type(piece.c_str()));
        EXPECT_EQ(f.box->text(), c.stored) << "typed";
        f.box->endEditing();
        f.box->setText(c.input);
        EXPECT_EQ(f.box->text(), c.stored) << "set";
    }
}

TEST(TextBox, TypingAddsUpToTheLimitAndKeepsItsKeysFromTheGame) {
    TextBoxFixture f;
    EXPECT_FALSE(f.type("x"));  // nobody is editing: not consumed
    EXPECT_FALSE(f.key(SDLK_a));
    f.tapBox();
    ASSERT_TRUE(f.box->isEditing());
    EXPECT_EQ(f.router.focused(), f.box.get());
    EXPECT_TRUE(f.router.textInputOn());
    EXPECT_TRUE(f.heard.empty());  // the box claimed its touch

    EXPECT_TRUE(f.type("たま"));
    EXPECT_TRUE(f.type("ごねこ"));
    EXPECT_TRUE(f.type("ABCDEFG"));  // only three of these fit
    EXPECT_EQ(f.box->text(), "たまごねこABC");
    EXPECT_EQ(f.label().string(), "たまごねこABC");
    EXPECT_EQ(f.label().textColor(), zb::kBlack);
    // The keys that typed it are the box's; keys without a character are the game's.
    for (SDL_Keycode k : std::vector<SDL_Keycode>{SDLK_a, SDLK_v, SDLK_SPACE, SDLK_1, 0x444})  // ф
        EXPECT_TRUE(f.key(k)) << k;
    for (SDL_Keycode k : std::vector<SDL_Keycode>{SDLK_F5, SDLK_LEFT, SDLK_DELETE, SDLK_TAB})
        EXPECT_FALSE(f.key(k)) << k;
    EXPECT_FALSE(f.key(SDLK_a, KMOD_LCTRL));
}

TEST(TextBox, PasteMakesOneLineAndTakesWhatFits) {
    struct Case {
        const char* clipboard;
        const char* stored;
    };
    const Case cases[] = {
        {"Tama\n", "Tama"},  // a copied line's own line break
        {"Ta\r\nma", "Ta ma"},
        {"\tTa\t\tma\n\n", "Ta ma"},
        {"Ta\x1b"
         "m\x7f"
         "a\u0085",
         "Tama"},  // escape, delete and next-line go
        {"たま\u2028ご", "たま ご"},
        {"1234\n5678\n9", "1234 567"},
        {"", ""},
    };
    for (const Case& c : cases) {
        TextBoxFixture f;
        f.edit();
        EXPECT_TRUE(f.paste(c.clipboard));
        EXPECT_EQ(f.box->text(), c.stored) << testing::PrintToString(c.clipboard);
    }
    TextBoxFixture f;
    f.edit("ab");
    f.clipboard = "cd";
    EXPECT_TRUE(f.key(SDLK_INSERT, KMOD_LSHIFT));
    EXPECT_FALSE(f.key(SDLK_INSERT));
    EXPECT_FALSE(f.key(SDLK_v, KMOD_LCTRL | KMOD_LALT));
    EXPECT_EQ(f.box->text(), "abcd");
}

TEST(TextBox, BackspaceTakesOneWholeCharacter) {
    struct Case {
        const char* text;
        const char* after;
    };
    const Case cases[] = {
        {"たまご", "たま"},
        {"Tama", "Tam"},
        {"cafe\u0301", "caf"},      // the e goes with its accent
        {"か\u3099", ""},           // and a kana with its voicing mark
        {"a🇯🇵🇯🇵", "a🇯🇵"},           // a flag at once
        {"a👍🏽", "a"},         // an emoji with its skin tone
        {"a👨\u200d👩\u200d👧", "a"},  // a joined family
        {"", ""},
    };
    for (const Case& c : cases) {
        TextBoxFixture f;
        f.edit(c.text);
        EXPECT_TRUE(f.key(SDLK_BACKSPACE));
        EXPECT_EQ(f.box->text(), c.after) << c.text;
        EXPECT_TRUE(zb::utf8::isValidUtf8(f.box->text()));
    }
}

// The input method's composition shows after the text but is not part of it until committed.
TEST(TextBox, CompositionShowsAfterTheTextUntilCommitted) {
    TextBoxFixture f;
    f.edit();
    EXPECT_TRUE(f.type("たま"));
    const zb::Rect before = f.router.textInputRect();
    EXPECT_TRUE(f.compose("ねこ"));
    EXPECT_EQ(f.box->text(), "たま");
    EXPECT_EQ(f.box->composition(), "ねこ");
    EXPECT_EQ(f.label().string(), "たま");
    EXPECT_EQ(f.box->compositionLabel().string(), "ねこ");
    EXPECT_EQ(f.box->compositionLabel().textColor(), zb::kDefaultCompositionColor);
    EXPECT_GT(f.box->compositionLabel().position().x, f.label().position().x);

    // While composing, backspace and return belong to the input method.
    EXPECT_TRUE(f.key(SDLK_BACKSPACE));
    EXPECT_TRUE(f.key(SDLK_RETURN));
    EXPECT_EQ(f.box->text(), "たま");
    EXPECT_TRUE(f.box->isEditing());

    // A conversion too long for one plain event comes whole.
    EXPECT_TRUE(f.router.handleEvent(longEditingEvent("きょうはいいてんきですね")));
    EXPECT_EQ(f.box->composition(), "きょうはいいてんきですね");  // shown beyond the limit
    EXPECT_TRUE(f.type("今日は"));
    EXPECT_EQ(f.box->composition(), "");
    EXPECT_EQ(f.box->text(), "たま今日は");
    EXPECT_TRUE(f.compose("いいてんき"));
    const zb::Rect atEnd = f.router.textInputRect();
    // Converting the first segment: the caret and the heavy line go to its start, and so does
    // the candidate window; the numbers are code points, and too large ones are clamped.
    EXPECT_TRUE(f.compose("良いてんき", 0, 2));
    EXPECT_EQ(f.box->compositionCursor(), 0u);
    EXPECT_EQ(std::string(f.box->composition(), 0, f.box->selectionEnd()), "良い");
    EXPECT_LT(f.router.textInputRect().minX(), atEnd.minX());
    EXPECT_TRUE(f.compose("良い天気", 2, 2));
    EXPECT_EQ(f.box->compositionCursor(), std::string("良い").size());
    EXPECT_EQ(f.box->composition().substr(f.box->selectionBegin(),
                                          f.box->selectionEnd() - f.box->selectionBegin()),
              "天気");
    EXPECT_TRUE(f.compose("良い天気", 9, 9));
    EXPECT_EQ(f.box->compositionCursor(), f.box->composition().size());
    EXPECT_EQ(f.box->selectionEnd(), f.box->selectionBegin());
    EXPECT_TRUE(f.type("良い天気"));  // three of the four fit
    EXPECT_EQ(f.box->text(), "たま今日は良い天");

    // The candidate window is asked for by the composition: at the box, right of the text.
    const zb::Rect after = f.router.textInputRect();
    EXPECT_GT(after.minX(), before.minX());
    for (const zb::Rect& r : {before, after}) {
        EXPECT_GE(r.minX(), 65);
        EXPECT_LE(r.maxX(), 415);
        EXPECT_NEAR(r.minY(), 854 - 425, 1);  // window y runs down from the top
        EXPECT_NEAR(r.size.height, 50, 1);
    }
}

TEST(TextBox, ReturnFinishesAndKeepsTheText) {
    for (SDL_Keycode k : {SDLK_RETURN, SDLK_KP_ENTER}) {
        TextBoxFixture f;
        f.edit("たま");
        EXPECT_TRUE(f.type("ご"));
        EXPECT_TRUE(f.key(k));
        EXPECT_FALSE(f.box->isEditing());
        EXPECT_FALSE(f.router.textInputOn());
        EXPECT_EQ(f.ended, 1);
        EXPECT_EQ(f.cancelled, 0);
        EXPECT_EQ(f.box->text(), "たまご");
        EXPECT_FALSE(f.type("x"));
        EXPECT_FALSE(f.key(SDLK_BACKSPACE));
        EXPECT_EQ(f.box->text(), "たまご");
    }
}

// Escape is the name window's close button: the text stays, the scene hears a cancel.
TEST(TextBox, EscapeBacksOutWithoutFinishing) {
    TextBoxFixture f;
    f.edit("Tama");
    EXPECT_TRUE(f.type("ねこ"));
    EXPECT_TRUE(f.compose("たま"));
    EXPECT_TRUE(f.key(SDLK_ESCAPE));  // first it drops the composition only
    EXPECT_TRUE(f.box->isEditing());
    EXPECT_EQ(f.box->composition(), "");
    EXPECT_EQ(f.box->text(), "Tamaねこ");

    EXPECT_TRUE(f.key(SDLK_BACKSPACE));
    EXPECT_TRUE(f.key(SDLK_ESCAPE));
    EXPECT_FALSE(f.box->isEditing());
    EXPECT_FALSE(f.router.textInputOn());
    EXPECT_EQ(f.box->text(), "Tamaね");
    EXPECT_EQ(f.cancelled, 1);
    EXPECT_EQ(f.ended, 0);
    EXPECT_FALSE(f.key(SDLK_ESCAPE));  // no longer editing: the key is not the box's
}

TEST(TextBox, EmptyBoxShowsThePlaceholderDimmed) {
    TextBoxFixture f;
    EXPECT_EQ(f.label().string(), "なまえ");
    EXPECT_EQ(f.label().textColor(), zb::kDefaultPlaceholderColor);
    f.edit();
    EXPECT_TRUE(f.compose("た"));
    EXPECT_EQ(f.label().string(), "");  // a composition hides the placeholder
    EXPECT_TRUE(f.compose(""));
    EXPECT_EQ(f.label().string(), "なまえ");
    EXPECT_TRUE(f.box->setText("Tama"));
    EXPECT_FALSE(f.box->setText("a\nb"));  // cleaned, and kept
    EXPECT_EQ(f.box->text(), "a b");
    EXPECT_EQ(f.label().textColor(), zb::kBlack);
}

TEST(TextBox, EditingEndsOnAPressElsewhereOrWhenTheBoxGoes) {
    TextBoxFixture f;
    f.tapBox();
    EXPECT_TRUE(f.compose("ねこ"));
    EXPECT_FALSE(f.router.handleEvent(pressEvent(240, 410)));  // on the box: still editing
    EXPECT_TRUE(f.box->isEditing());
    EXPECT_FALSE(f.router.handleEvent(pressEvent(240, 100)));  // the press still reaches the game
    EXPECT_FALSE(f.box->isEditing());
    EXPECT_EQ(f.box->text(), "ねこ");  // what showed is what the player meant
    EXPECT_EQ(f.ended, 1);

    f.tapBox();
    f.tap(240, 700);  // a touch the box is offered, away from it
    EXPECT_FALSE(f.box->isEditing());
    EXPECT_EQ(f.heard.size(), 1u);  // and the scene still hears it

    f.tapBox();
    f.box->setVisible(false);
    EXPECT_FALSE(f.type("x"));
    EXPECT_FALSE(f.box->isEditing());
    EXPECT_FALSE(f.router.textInputOn());

    f.box->setVisible(true);
    f.box->setEnabled(false);
    f.tapBox();
    EXPECT_FALSE(f.box->isEditing());

    f.box->setEnabled(true);
    f.tapBox();
    const int endedBefore = f.ended;
    f.box->removeFromParent();  // leaving the screen frees the keyboard without a listener call
    EXPECT_EQ(f.router.focused(), nullptr);
    EXPECT_FALSE(f.router.textInputOn());
    EXPECT_EQ(f.ended, endedBefore);
    EXPECT_EQ(f.cancelled, 0);
}

// The real application loop, headless: the events go through SDL's own queue, the loop's event
// hook and the router, as a player's keyboard and input method send them.
struct LoopApp : zb::Application {
    std::shared_ptr<zb::TextBox> box = zb::TextBox::create({350, 50}, "", "ja.ttf", 25);
    int ended = 0;

    bool applicationDidFinishLaunching() override {
        auto scene = zb::Scene::create();
        box->setPosition(240, 400);  // x 65..415, y 375..425
        box->setMaxLength(8);
        box->setEditingEndedListener([this](zb::TextBox*) { ++ended; });
        scene->addChild(box);
        director()->runWithScene(scene);
        return true;
    }
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}
    void frame() {
        zb::LoopConfig loop;
        loop.maxFrames = director()->frames() + 1;
        loop.pace = false;
        run(loop);
    }
};

TEST(TextBox, SdlEventsThroughTheRealLoopEditTheBox) {
    const std::string assets = assetDir();
    zbtest::TestServices back;
    zb::TextInputRouter& router = zb::TextInputRouter::shared();
    router.setClipboardSource([] { return std::string("\tTa\r\nma\n"); });
    {
        LoopApp app;
        zb::WindowConfig w;
        w.width = 480;
        w.height = 854;
        w.headless = true;
        std::string error;
        ASSERT_TRUE(app.start(w, back.services(assets), error)) << error;
        app.setEventHook([&router](const SDL_Event& e) { return router.handleEvent(e); });
        app.frame();
        auto push = [](SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1); };
        SDL_Event press = pressEvent(240, 400);
        push(press);
        press.type = SDL_MOUSEBUTTONUP;
        push(press);
        app.frame();
        ASSERT_TRUE(app.box->isEditing());
        EXPECT_TRUE(SDL_IsTextInputActive());

        push(textEvent("たま"));
        push(editingEvent("ねこ", 0, 2));
        push(longEditingEvent("きょうはいいてんきですね"));  // freed by the router
        app.frame();
        EXPECT_EQ(app.box->text(), "たま");
        EXPECT_EQ(app.box->composition(), "きょうはいいてんきですね");
        push(editingEvent(""));  // the input method gives up its composition
        push(textEvent("ねこ"));
        push(keyEvent(SDLK_v, KMOD_LCTRL));
        app.frame();
        EXPECT_EQ(app.box->composition(), "");
        EXPECT_EQ(app.box->text(), "たまねこTa m");
        push(keyEvent(SDLK_BACKSPACE));
        push(keyEvent(SDLK_BACKSPACE));
        push(keyEvent(SDLK_RETURN));
        app.frame();
        EXPECT_EQ(app.box->text(), "たまねこTa");
        EXPECT_FALSE(app.box->isEditing());
        EXPECT_EQ(app.ended, 1);
        EXPECT_FALSE(SDL_IsTextInputActive());
    }
    router.setClipboardSource(nullptr);
    std::filesystem::remove_all(assets);
}

// A font prepared ahead is the very one the labels of its size then use: none of them opens the
// file again.
TEST(Label, APreparedFontIsTheOneLabelsOfItsSizeUse) {
    zbtest::TestDirector t;
    const zb::FontCache& fonts = t.director->fonts();
    const size_t open = fonts.openCount();
    ASSERT_TRUE(zb::Label::prepareFont("ranking/meiryob.ttc", 20));
    EXPECT_EQ(fonts.openCount(), open + 1);
    auto label = zb::Label::create("12345点", "ranking/meiryob.ttc", 20);
    EXPECT_GT(label->contentSize().width, 0);
    EXPECT_TRUE(zb::Label::prepareFont("ranking/meiryob.ttc", 20));
    EXPECT_EQ(fonts.openCount(), open + 1);
    EXPECT_FALSE(zb::Label::prepareFont("ranking/missing.ttf", 20));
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

// What a player sees while composing Japanese: the committed text in the text colour, then the
// composition in its own colour over a line of it, the segment being converted over a heavier
// one, and the caret where the input method puts it. The last frame is saved as
// text_box_composition.png in the test's working directory for a person to look at.
TEST(TextBox, CompositionIsDrawnTintedAndUnderlinedAfterTheText) {
    Canvas c;
    linkFont("/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf", c.assets + "/ja.ttf");
    auto scene = zb::Scene::create();
    auto paper = zb::ColorLayer::create({255, 255, 255});
    paper->setContentSize({480, 854});
    scene->addChild(paper);
    auto box = zb::TextBox::create({350, 50}, "", "ja.ttf", 25);
    box->setPosition(240, 400);  // x 65..415, y 375..425
    box->setMaxLength(8);
    scene->addChild(box);
    c.show(scene);
    box->beginEditing();
    auto& router = zb::TextInputRouter::shared();
    router.handleEvent(textEvent("たまご"));
    router.handleEvent(editingEvent("ねこ"));
    c.director->mainLoop();

    // Pixels of exactly one colour inside a rectangle of design points.
    auto count = [&c](uint32_t colour, zb::Rect r) {
        int n = 0;
        for (float y = r.minY(); y < r.maxY(); y += 0.5f)
            for (float x = r.minX(); x < r.maxX(); x += 0.5f) n += c.colour(x, y) == colour;
        return n;
    };
    const uint32_t tinted = 0x285AC8;  // kDefaultCompositionColor
    const float textX = 75, textW = box->textLabel().contentSize().width;
    const float compX = textX + box->compositionLabel().position().x;
    const float compW = box->compositionLabel().contentSize().width;
    ASSERT_GT(textW, 50);  // three full-width characters
    ASSERT_GT(compW, 30);
    EXPECT_GT(count(0x000000, {{textX, 390}, {textW, 20}}), 20);     // the text, black
    EXPECT_EQ(count(tinted, {{textX, 380}, {textW, 40}}), 0);        //   and nothing tinted
    EXPECT_GT(count(tinted, {{compX, 390}, {compW, 20}}), 20);       // the composition, tinted
    EXPECT_GE(count(tinted, {{compX + 1, 387}, {compW - 2, 0.5f}}),  // the line under it
              static_cast<int>(2 * (compW - 2)) - 1);
    EXPECT_EQ(c.colour(compX + compW + 2, 400), 0x000000u);  // the caret after it all

    // Converting ねこ of ねこです: a heavier line under it and the caret at its start, over the
    // text. The kana of this font are all one width.
    router.handleEvent(editingEvent("ねこです", 0, 2));
    c.director->mainLoop();
    const float fullW = box->compositionLabel().contentSize().width, segmentW = fullW / 2;
    ASSERT_GT(fullW, compW);
    EXPECT_NEAR(box->compositionArea().minX(), compX, 0.5f);
    EXPECT_GE(count(0x000000, {{compX, 390}, {2, 20}}), 150);  // the caret, unbroken
    const float heavyY = 388.5f;  // below the light line, within the heavy one
    EXPECT_GE(count(tinted, {{compX + 3, heavyY}, {segmentW - 4, 1}}), 2 * (segmentW - 4) * 2 - 2);
    EXPECT_LE(count(tinted, {{compX + segmentW + 1, heavyY}, {segmentW - 2, 1}}), segmentW / 2);
    EXPECT_GE(count(tinted, {{compX + segmentW + 1, 387}, {segmentW - 2, 0.5f}}),
              2 * (segmentW - 2) - 1);
    EXPECT_TRUE(c.director->saveScreenshot("text_box_composition.png"));
    box->endEditing();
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
