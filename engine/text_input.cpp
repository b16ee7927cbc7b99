#include "engine/text_input.h"

#include <SDL.h>

#include <algorithm>

#include "engine/director.h"
#include "engine/text_box.h"

namespace zb {

TextInputRouter& TextInputRouter::shared() {
    static TextInputRouter router;
    return router;
}

void TextInputRouter::setTextInput(bool on) {
    if (on == textInputOn_) return;
    textInputOn_ = on;
    if (on)
        SDL_StartTextInput();
    else
        SDL_StopTextInput();
}

void TextInputRouter::focus(TextBox* box) {
    if (box == focused_) return;
    TextBox* old = focused_;
    focused_ = box;
    if (old) old->endEditing();
    setTextInput(focused_ != nullptr);
}

void TextInputRouter::release(TextBox* box) {
    if (!box || box != focused_) return;
    focused_ = nullptr;
    setTextInput(false);
}

// A press anywhere but on the box ends its editing; the press itself still goes to the game.
void TextInputRouter::pressedAt(float px, float py, unsigned windowId) {
    Director* d = Director::get();
    if (!d || !focused_) return;
    if (SDL_Window* w = SDL_GetWindowFromID(windowId)) {
        // Mouse positions are in window units; the drawing may have more pixels (HiDPI).
        int ww = 1, wh = 1, pw = 0, ph = 0;
        SDL_GetWindowSize(w, &ww, &wh);
        if (SDL_Renderer* r = SDL_GetRenderer(w);
            r && SDL_GetRendererOutputSize(r, &pw, &ph) == 0) {
            px *= static_cast<float>(pw) / std::max(1, ww);
            py *= static_cast<float>(ph) / std::max(1, wh);
        }
    }
    if (!focused_->containsWorldPoint(d->pixelToDesign(px, py))) focused_->endEditing();
}

bool TextInputRouter::handleEvent(const SDL_Event& e) {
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
            focused_->insertText(e.text.text);
            return true;
        case SDL_KEYDOWN:
            switch (e.key.keysym.sym) {
                case SDLK_BACKSPACE:
                    focused_->deleteBackward();
                    return true;
                case SDLK_RETURN:
                case SDLK_RETURN2:
                case SDLK_KP_ENTER:
                    focused_->endEditing();
                    return true;
                default:
                    return false;
            }
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.button == SDL_BUTTON_LEFT)
                pressedAt(static_cast<float>(e.button.x), static_cast<float>(e.button.y),
                          e.button.windowID);
            return false;
        default:
            return false;
    }
}

}  // namespace zb
