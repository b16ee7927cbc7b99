#include "engine/text_input.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

#include "engine/director.h"
#include "engine/renderer.h"
#include "engine/text_box.h"

namespace zb {
namespace {

std::string desktopClipboard() {
    char* text = SDL_GetClipboardText();  // "" when empty or without a display
    std::string out = text ? text : "";
    SDL_free(text);
    return out;
}

// The text of a fixed-size event field, which need not end in a zero byte.
std::string_view eventText(const char* text, size_t capacity) {
    return {text, strnlen(text, capacity)};
}

// Drawn pixels per window unit on each axis: more than 1 on a HiDPI screen, 1 without a window.
Vec2 pixelsPerWindowUnit(SDL_Window* w) {
    int ww = 1, wh = 1, pw = 0, ph = 0;
    if (!w) return {1, 1};
    SDL_GetWindowSize(w, &ww, &wh);
    SDL_Renderer* r = SDL_GetRenderer(w);
    if (!r || SDL_GetRendererOutputSize(r, &pw, &ph) != 0) return {1, 1};
    return {static_cast<float>(pw) / std::max(1, ww), static_cast<float>(ph) / std::max(1, wh)};
}

// The caret and the segment being converted, from an editing event's start and length (code
// points; a negative start is no caret of its own, a length of 0 or -1 no segment).
void compose(TextBox& box, std::string_view text, Sint32 start, Sint32 length) {
    box.setComposition(text, start < 0 ? TextBox::kCompositionEnd : static_cast<size_t>(start),
                       length > 0 ? static_cast<size_t>(length) : 0);
}

// A key that types a character (in any layout, without Ctrl, Alt or the logo key) belongs to
// the box, whose text arrives as SDL_TEXTINPUT; the game never sees it. Keys without a
// character of their own carry SDLK_SCANCODE_MASK.
bool typesText(int key, bool modified) {
    return !modified && key >= SDLK_SPACE && key != SDLK_DELETE && (key & SDLK_SCANCODE_MASK) == 0;
}

Vec2 designToPixels(const Director& d, Vec2 p) {
    if (const Renderer* r = d.renderer()) return r->toPixels(p);
    return {p.x, d.sceneSize().height - p.y};
}

}  // namespace

TextInputRouter& TextInputRouter::shared() {
    static TextInputRouter router;
    return router;
}

void TextInputRouter::setClipboardSource(std::function<std::string()> source) {
    clipboard_ = std::move(source);
}

void TextInputRouter::setTextInput(bool on) {
    if (on == textInputOn_) return;
    textInputOn_ = on;
    if (on) {
        // A long composition then comes whole (SDL_TEXTEDITING_EXT), not in 32-byte pieces.
        SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
        SDL_StartTextInput();
    } else {
        SDL_StopTextInput();
    }
}

void TextInputRouter::focus(TextBox* box) {
    if (box == focused_) return;
    TextBox* old = focused_;
    focused_ = box;
    if (old) old->endEditing();
    setTextInput(focused_ != nullptr);
    placeCandidateWindow();
    if (focused_ && watcher_) watcher_(focused_);
}

void TextInputRouter::release(TextBox* box) {
    if (!box || box != focused_) return;
    focused_ = nullptr;
    setTextInput(false);
}

// The input method opens its candidates just below this area: where the composition starts.
void TextInputRouter::placeCandidateWindow() {
    Director* d = Director::get();
    if (!d || !focused_) return;
    const Rect area = focused_->compositionArea();
    const Vec2 topLeft = designToPixels(*d, {area.minX(), area.maxY()});
    const Vec2 bottomRight = designToPixels(*d, {area.maxX(), area.minY()});
    const Vec2 scale = pixelsPerWindowUnit(SDL_GetKeyboardFocus());
    inputRect_ = {{topLeft.x / scale.x, topLeft.y / scale.y},
                  {(bottomRight.x - topLeft.x) / scale.x, (bottomRight.y - topLeft.y) / scale.y}};
    SDL_Rect r{static_cast<int>(std::lround(inputRect_.minX())),
               static_cast<int>(std::lround(inputRect_.minY())),
               static_cast<int>(std::lround(inputRect_.size.width)),
               static_cast<int>(std::lround(inputRect_.size.height))};
    SDL_SetTextInputRect(&r);
}

// A press anywhere but on the box ends its editing; the press itself still goes to the game.
void TextInputRouter::pressedAt(float px, float py, unsigned windowId) {
    Director* d = Director::get();
    if (!d || !focused_) return;
    const Vec2 scale = pixelsPerWindowUnit(SDL_GetWindowFromID(windowId));
    if (!focused_->containsWorldPoint(d->pixelToDesign(px * scale.x, py * scale.y)))
        focused_->endEditing();
}

bool TextInputRouter::keyDown(int key, unsigned modifiers) {
    const bool composing = focused_->isComposing();
    const bool ctrl = (modifiers & KMOD_CTRL) != 0, shift = (modifiers & KMOD_SHIFT) != 0;
    const bool other = (modifiers & (KMOD_ALT | KMOD_GUI)) != 0;
    switch (key) {
        case SDLK_BACKSPACE:
            if (!composing) focused_->deleteBackward();
            return true;
        case SDLK_RETURN:
        case SDLK_RETURN2:
        case SDLK_KP_ENTER:
            if (!composing) focused_->endEditing();
            return true;
        case SDLK_ESCAPE:
            if (composing)
                focused_->setComposition("");
            else
                focused_->cancelEditing();
            return true;
        case SDLK_v:
        case SDLK_INSERT: {
            const bool paste = !other && (key == SDLK_v ? ctrl : shift && !ctrl);
            if (!paste) return typesText(key, ctrl || other);
            focused_->insertText(clipboard_ ? clipboard_() : desktopClipboard());
            placeCandidateWindow();
            return true;
        }
        default:
            return typesText(key, ctrl || other);
    }
}

bool TextInputRouter::handleEvent(const SDL_Event& e) {
    std::string longComposition;
    if (e.type == SDL_TEXTEDITING_EXT && e.editExt.text) {
        longComposition = e.editExt.text;
        SDL_free(e.editExt.text);
    }
    if (!taken_) {
        taken_ = true;
        if (!focused_) SDL_StopTextInput();
    }
    if (!focused_) return false;
    if (!focused_->canEdit()) {  // hidden, disabled, paused or gone since it took the focus
        focused_->endEditing();
        return false;
    }
    switch (e.type) {
        case SDL_TEXTINPUT:
            focused_->setComposition("");  // committed: the composition becomes this text
            focused_->insertText(eventText(e.text.text, sizeof e.text.text));
            break;
        case SDL_TEXTEDITING:
            compose(*focused_, eventText(e.edit.text, sizeof e.edit.text), e.edit.start,
                    e.edit.length);
            break;
        case SDL_TEXTEDITING_EXT:
            compose(*focused_, longComposition, e.editExt.start, e.editExt.length);
            break;
        case SDL_KEYDOWN:
            return keyDown(e.key.keysym.sym, e.key.keysym.mod);
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.button == SDL_BUTTON_LEFT)
                pressedAt(static_cast<float>(e.button.x), static_cast<float>(e.button.y),
                          e.button.windowID);
            return false;
        default:
            return false;
    }
    placeCandidateWindow();
    return true;
}

}  // namespace zb
