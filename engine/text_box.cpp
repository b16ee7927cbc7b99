#include "engine/text_box.h"

#include <algorithm>

#include "engine/director.h"
#include "engine/label.h"
#include "engine/log.h"
#include "engine/renderer.h"
#include "engine/text_input.h"
#include "engine/utf8.h"

namespace zb {
namespace {

constexpr float kTextPadding = 10.0f;  // points between the box's left edge and the text
constexpr float kCaretWidth = 2.0f;    // points
constexpr float kCaretGap = 1.0f;      // points between the text and the caret

Affine translation(float x, float y) {
    return {1, 0, 0, 1, x, y};
}

}  // namespace

void drawNineSlice(Renderer& r, const Texture& tex, Size size, Insets in, const Affine& world,
                   float opacity, Color3 tint) {
    const Size pic = tex.size();
    if (pic.width <= 0 || pic.height <= 0) return;
    const float ppx = tex.pixelWidth() / pic.width, ppy = tex.pixelHeight() / pic.height;
    // Edges shrink together when the box is smaller than the two edges side by side.
    const float kx = std::min(1.0f, size.width / std::max(1e-3f, in.left + in.right));
    const float ky = std::min(1.0f, size.height / std::max(1e-3f, in.top + in.bottom));
    const float srcX[4] = {0, in.left, pic.width - in.right, pic.width};
    const float dstX[4] = {0, in.left * kx, size.width - in.right * kx, size.width};
    // Source rows run from the picture's top; destination rows from the box's bottom.
    const float srcY[4] = {0, in.top, pic.height - in.bottom, pic.height};
    const float dstY[4] = {size.height, size.height - in.top * ky, in.bottom * ky, 0};
    for (int col = 0; col < 3; ++col) {
        for (int row = 0; row < 3; ++row) {
            const float w = dstX[col + 1] - dstX[col], h = dstY[row] - dstY[row + 1];
            const float sw = srcX[col + 1] - srcX[col], sh = srcY[row + 1] - srcY[row];
            if (w <= 0 || h <= 0 || sw <= 0 || sh <= 0) continue;
            r.drawTextureRegion(tex.handle(), tex.pixelWidth(), tex.pixelHeight(), srcX[col] * ppx,
                                srcY[row] * ppy, sw * ppx, sh * ppy, {w, h},
                                world * translation(dstX[col], dstY[row + 1]), opacity, tint);
        }
    }
}

TextBox::TextBox() {
    setAnchor({0.5f, 0.5f});
}

TextBox::~TextBox() {
    TextInputRouter::shared().release(this);
}

std::shared_ptr<TextBox> TextBox::create(Size size, const std::string& background,
                                         const std::string& fontFile, float fontSize) {
    auto box = std::make_shared<TextBox>();
    box->setContentSize(size);
    box->fontSize_ = fontSize;
    Director* d = Director::get();
    if (!background.empty() && d) box->background_ = d->textures().get(background);
    box->label_ = Label::create("", fontFile, fontSize);
    box->label_->setAnchor({0.0f, 0.5f});
    box->label_->setPosition(kTextPadding, size.height / 2);
    box->addChild(box->label_);
    box->refreshLabel();
    return box;
}

bool TextBox::setText(std::string_view utf8) {
    if (!utf8::isSingleLineText(utf8)) {
        ZB_LOGW("text box: refused text that is not one line of UTF-8");
        return false;
    }
    const std::string cut = maxLength_ > 0 ? utf8::truncate(utf8, maxLength_) : std::string(utf8);
    if (cut != text_) {
        text_ = cut;
        refreshLabel();
    }
    return true;
}

void TextBox::setPlaceholder(const std::string& utf8) {
    placeholder_ = utf8;
    refreshLabel();
}

void TextBox::setTextColor(Color3 c) {
    textColor_ = c;
    refreshLabel();
}

void TextBox::setPlaceholderColor(Color3 c) {
    placeholderColor_ = c;
    refreshLabel();
}

void TextBox::setMaxLength(size_t characters) {
    maxLength_ = characters;
    if (maxLength_ > 0 && utf8::codePointCount(text_) > maxLength_) {
        text_ = utf8::truncate(text_, maxLength_);
        refreshLabel();
    }
}

void TextBox::setEnabled(bool on) {
    enabled_ = on;
    if (!on) endEditing();
}

void TextBox::setBackgroundInsets(Insets insets) {
    insets_ = insets;
    insetsSet_ = true;
}

void TextBox::refreshLabel() {
    if (!label_) return;
    const bool empty = text_.empty();
    label_->setString(empty ? placeholder_ : text_);
    label_->setTextColor(empty ? placeholderColor_ : textColor_);
}

void TextBox::changed() {
    refreshLabel();
    if (onTextChanged_) {
        Listener fn = onTextChanged_;
        fn(this);
    }
}

void TextBox::beginEditing() {
    if (editing_ || !canEdit()) return;
    editing_ = true;
    TextInputRouter::shared().focus(this);
}

void TextBox::endEditing() {
    stopEditing(true);
}

void TextBox::stopEditing(bool notify) {
    if (!editing_) return;
    editing_ = false;
    TextInputRouter::shared().release(this);
    if (notify && onEditingEnded_) {
        auto keep = weak_from_this().lock();  // the listener may remove the box
        Listener fn = onEditingEnded_;
        fn(this);
    }
}

void TextBox::insertText(std::string_view utf8) {
    if (!editing_ || !utf8::isSingleLineText(utf8)) return;
    const std::string next = utf8::appendWithinLimit(text_, utf8, maxLength_);
    if (next == text_) return;
    text_ = next;
    changed();
}

void TextBox::deleteBackward() {
    if (!editing_ || text_.empty()) return;
    text_ = utf8::dropLast(text_);
    changed();
}

bool TextBox::canEdit() const {
    if (!enabled_ || !isActive()) return false;
    for (const Node* n = this; n; n = n->parent())
        if (!n->visible()) return false;
    return true;
}

void TextBox::onEnter() {
    Node::onEnter();
    if (EventDispatcher* d = EventDispatcher::current())
        if (listener_ == 0) listener_ = d->addClaimer(this, this);
}

void TextBox::onExit() {
    if (EventDispatcher* d = EventDispatcher::current()) d->removeListener(listener_);
    listener_ = 0;
    pressed_ = false;
    stopEditing(false);  // leaving the screen is not the player finishing
    Node::onExit();
}

bool TextBox::touchBegan(const Touch& t) {
    if (!enabled_) return false;
    if (!containsWorldPoint(t.location)) {
        endEditing();
        return false;
    }
    pressed_ = true;
    return true;
}

void TextBox::touchEnded(const Touch& t) {
    const bool wasPressed = pressed_;
    pressed_ = false;
    if (wasPressed && containsWorldPoint(t.location)) beginEditing();
}

void TextBox::touchCancelled(const Touch&) {
    pressed_ = false;
}

void TextBox::draw(Renderer& r, const Affine& world, float opacity, Color3 tint) const {
    if (background_) {
        const Size pic = background_->size();
        const Insets in =
            insetsSet_ ? insets_
                       : Insets{pic.width / 3, pic.width / 3, pic.height / 3, pic.height / 3};
        drawNineSlice(r, *background_, contentSize(), in, world, opacity, tint);
    }
    if (!editing_ || !label_) return;
    // A steady caret after the text (at the left edge while only the placeholder shows).
    const float x = kTextPadding + (text_.empty() ? 0 : label_->contentSize().width) + kCaretGap;
    const float y0 = contentSize().height / 2 - fontSize_ / 2;
    const Vec2 a = world.apply({x, y0}), b = world.apply({x + kCaretWidth, y0 + fontSize_});
    const Rect caret{{std::min(a.x, b.x), std::min(a.y, b.y)},
                     {std::abs(b.x - a.x), std::abs(b.y - a.y)}};
    r.fillRect(caret, textColor_, opacity);
}

}  // namespace zb
