#include "engine/text_box.h"

#include <algorithm>
#include <cmath>

#include "engine/director.h"
#include "engine/label.h"
#include "engine/log.h"
#include "engine/renderer.h"
#include "engine/text_input.h"
#include "engine/utf8.h"

namespace zb {
namespace {

constexpr float kTextPadding = 10.0f;        // points between the box's edges and the text
constexpr float kCaretWidth = 2.0f;          // points
constexpr float kCaretGap = 1.0f;            // points between the text and the caret
constexpr float kUnderlineThickness = 1.5f;  // points, under the whole composition
constexpr float kSelectedThickness = 3.0f;   // points, under the segment being converted
constexpr float kUnderlineDrop = 0.55f;      // below the line's middle, in font sizes

Affine translation(float x, float y) {
    return {1, 0, 0, 1, x, y};
}

// The screen-aligned rectangle that a rectangle of a node's own space covers in the world.
Rect worldRect(const Affine& world, Rect local) {
    const Vec2 a = world.apply(local.origin), b = world.apply({local.maxX(), local.maxY()});
    return {{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::abs(b.x - a.x), std::abs(b.y - a.y)}};
}

}  // namespace

// The line of text inside the box's padding: the text and composition labels are its children,
// drawn clipped to it; it draws the composition's underlines below them and the caret on top.
class TextStrip : public Node {
  public:
    bool caret = false;
    float caretX = 0, underlineX = 0, underlineWidth = 0, selectedX = 0, selectedWidth = 0;
    float fontSize = 12;
    Color3 caretColor = kBlack, underlineColor = kDefaultCompositionColor;

    void visit(Renderer& r, const Affine& parentWorld, float parentOpacity,
               Color3 parentColor) const override {
        if (!visible()) return;
        const Affine world = parentWorld * localTransform();
        r.pushClip(worldRect(world, {{0, 0}, contentSize()}));
        Node::visit(r, parentWorld, parentOpacity, parentColor);
        if (caret) {
            const float middle = contentSize().height / 2;
            r.fillRect(worldRect(world, {{caretX, middle - fontSize / 2}, {kCaretWidth, fontSize}}),
                       caretColor, parentOpacity * (opacity() / 255.0f));
        }
        r.popClip();
    }

    void draw(Renderer& r, const Affine& world, float opacity, Color3) const override {
        const float y = contentSize().height / 2 - fontSize * kUnderlineDrop;
        if (underlineWidth > 0)
            r.fillRect(worldRect(world, {{underlineX, y}, {underlineWidth, kUnderlineThickness}}),
                       underlineColor, opacity);
        if (selectedWidth > 0)
            r.fillRect(worldRect(world, {{selectedX, y}, {selectedWidth, kSelectedThickness}}),
                       underlineColor, opacity);
    }
};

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
    box->strip_ = std::make_shared<TextStrip>();
    box->strip_->fontSize = fontSize;
    box->addChild(box->strip_);
    for (auto* label : {&box->label_, &box->compositionLabel_}) {
        *label = Label::create("", fontFile, fontSize);
        (*label)->setAnchor({0.0f, 0.5f});
        box->strip_->addChild(*label);
    }
    box->measure_ = Label::create("", fontFile, fontSize);
    box->refreshLabel();
    return box;
}

bool TextBox::setText(std::string_view utf8) {
    const std::string clean = utf8::toSingleLine(utf8);
    if (clean != utf8) ZB_LOGW("text box: text cleaned to one line of valid UTF-8");
    const std::string cut = maxLength_ > 0 ? utf8::fitWithin(clean, maxLength_) : clean;
    inputCut_ = false;
    if (cut != text_) {
        text_ = cut;
        refreshLabel();
    }
    return clean == utf8;
}

void TextBox::setPlaceholder(const std::string& utf8) {
    placeholder_ = utf8::toSingleLine(utf8);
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

void TextBox::setCompositionColor(Color3 c) {
    compositionColor_ = c;
    refreshLabel();
}

void TextBox::setMaxLength(size_t characters) {
    maxLength_ = characters;
    if (maxLength_ > 0 && utf8::characterCount(text_) > maxLength_) {
        text_ = utf8::fitWithin(text_, maxLength_);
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
    const bool empty = text_.empty() && composition_.empty();
    label_->setString(empty ? placeholder_ : text_);
    label_->setTextColor(empty ? placeholderColor_ : textColor_);
    compositionLabel_->setString(composition_);
    compositionLabel_->setTextColor(compositionColor_);
    layoutText();
}

float TextBox::compositionWidthTo(size_t bytes) const {
    if (bytes == 0) return 0;
    if (bytes >= composition_.size()) return compositionLabel_->contentSize().width;
    measure_->setString(composition_.substr(0, bytes));
    return measure_->contentSize().width;
}

// Places the text and the composition after it. While editing, text wider than the box
// scrolls left so that its end shows, and further when the caret would still be out of view.
void TextBox::layoutText() {
    const Size box = contentSize();
    const float inner = std::max(0.0f, box.width - 2 * kTextPadding);
    strip_->setContentSize({inner, box.height});
    strip_->setPosition(kTextPadding, 0);
    const float textWidth = text_.empty() ? 0 : label_->contentSize().width;
    const float compositionWidth = compositionWidthTo(composition_.size());
    // The caret starts the segment being converted; a caret after everything keeps a gap.
    const float toCaret = textWidth + compositionWidthTo(compositionCursor_) +
                          (compositionCursor_ == composition_.size() ? kCaretGap : 0);
    const float toSelectionEnd = textWidth + compositionWidthTo(selectionEnd_);
    const float end = textWidth + compositionWidth + kCaretGap + kCaretWidth;
    float scroll = 0;
    if (editing_) {
        scroll = std::min(0.0f, inner - end);
        if (scroll + toCaret < 0) scroll = -toCaret;
    }
    label_->setPosition(scroll, box.height / 2);
    compositionLabel_->setPosition(scroll + textWidth, box.height / 2);
    strip_->caret = editing_;
    strip_->caretX = scroll + toCaret;
    strip_->underlineX = scroll + textWidth;
    strip_->underlineWidth = compositionWidth;
    strip_->selectedX = strip_->caretX;
    strip_->selectedWidth = selectionEnd_ > selectionBegin_ ? toSelectionEnd - toCaret : 0;
    strip_->caretColor = textColor_;
    strip_->underlineColor = compositionColor_;
}

Rect TextBox::compositionArea() const {
    const float x = kTextPadding + (strip_ ? strip_->caretX : 0);
    return worldRect(worldTransform(), {{x, 0}, {fontSize_, contentSize().height}});
}

void TextBox::changed() {
    refreshLabel();
    notify(onTextChanged_);
}

// The listener may remove the box or replace itself: both stay alive while it runs.
void TextBox::notify(const Listener& listener) {
    if (!listener) return;
    auto keep = weak_from_this().lock();
    Listener fn = listener;
    fn(this);
}

void TextBox::beginEditing() {
    if (editing_ || !canEdit()) return;
    editing_ = true;
    inputCut_ = false;
    refreshLabel();
    TextInputRouter::shared().focus(this);
}

void TextBox::endEditing() {
    if (!editing_) return;
    const std::string committed = utf8::appendWithinLimit(text_, composition_, maxLength_);
    const bool grew = committed != text_;
    text_ = committed;
    stopEditing();
    if (grew) notify(onTextChanged_);
    notify(onEditingEnded_);
}

void TextBox::cancelEditing() {
    if (!editing_) return;
    stopEditing();
    notify(onEditingCancelled_);
}

// Editing stops without a word to the listeners; a composition still showing is dropped.
void TextBox::stopEditing() {
    if (!editing_) return;
    editing_ = false;
    composition_.clear();
    compositionCursor_ = selectionBegin_ = selectionEnd_ = 0;
    TextInputRouter::shared().release(this);
    refreshLabel();
}

// A long commit from the input method comes in several pieces. Once one of them was cut at the
// limit, a later piece that starts with a joiner or a mark belongs to the character that was
// refused, not to the last one kept, and is refused too.
void TextBox::insertText(std::string_view utf8) {
    if (!editing_) return;
    const std::string input = utf8::toSingleLine(utf8);
    if (inputCut_ && utf8::continuesLastCharacter(text_, input)) return;
    const std::string next = utf8::appendWithinLimit(text_, input, maxLength_);
    inputCut_ = next.size() < text_.size() + input.size();
    if (next == text_) return;
    text_ = next;
    changed();
}

void TextBox::deleteBackward() {
    if (!editing_ || text_.empty()) return;
    text_ = utf8::dropLastCharacter(text_);
    inputCut_ = false;
    changed();
}

void TextBox::setComposition(std::string_view utf8, size_t cursor, size_t selected) {
    if (!editing_) return;
    composition_ = utf8::toSingleLine(utf8);
    // Code points to byte offsets, each clamped to the composition.
    compositionCursor_ = utf8::truncate(composition_, cursor).size();
    selectionBegin_ = compositionCursor_;
    selectionEnd_ =
        selectionBegin_ + utf8::truncate(composition_.substr(selectionBegin_), selected).size();
    refreshLabel();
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
    stopEditing();  // leaving the screen is not the player finishing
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
    if (!background_) return;
    const Size pic = background_->size();
    const Insets in =
        insetsSet_ ? insets_ : Insets{pic.width / 3, pic.width / 3, pic.height / 3, pic.height / 3};
    drawNineSlice(r, *background_, contentSize(), in, world, opacity, tint);
}

}  // namespace zb
