// A one-line text entry box: a background picture stretched as a nine-slice, the text (UTF-8)
// drawn with a label, a dimmer placeholder while it is empty, and a length limit counted in
// characters. A tap on it starts editing (keyboard text arrives through TextInputRouter);
// return/enter or a press elsewhere ends it. It takes its touches as a claimer, like a menu.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/event_dispatcher.h"
#include "engine/node.h"
#include "engine/texture.h"

namespace zb {

class Label;

// Edges of a nine-slice picture that keep their size, in the picture's points.
struct Insets {
    float left = 0, right = 0, top = 0, bottom = 0;
};

inline constexpr Color3 kDefaultPlaceholderColor{160, 160, 160};

class TextBox : public Node, public TouchClaimer {
  public:
    using Listener = std::function<void(TextBox*)>;

    // `background` may be "" (no picture). The box is centred on its position.
    static std::shared_ptr<TextBox> create(Size size, const std::string& background,
                                           const std::string& fontFile, float fontSize);
    TextBox();
    ~TextBox() override;

    // Invalid UTF-8 or a line break is refused (false, logged); longer text is cut to the limit.
    bool setText(std::string_view utf8);
    const std::string& text() const { return text_; }
    void setPlaceholder(const std::string& utf8);
    void setTextColor(Color3 c);
    void setPlaceholderColor(Color3 c);
    // The most characters (code points) the box holds; 0 = no limit.
    void setMaxLength(size_t characters);
    size_t maxLength() const { return maxLength_; }
    // A disabled box ignores touches and stops editing.
    void setEnabled(bool on);
    bool isEnabled() const { return enabled_; }
    // Default: a third of the picture on each side.
    void setBackgroundInsets(Insets insets);

    bool isEditing() const { return editing_; }
    void beginEditing();
    // Calls the editing-ended listener when it was editing.
    void endEditing();
    void setEditingEndedListener(Listener fn) { onEditingEnded_ = std::move(fn); }
    void setTextChangedListener(Listener fn) { onTextChanged_ = std::move(fn); }

    // --- called by TextInputRouter ----------------------------------------------------------
    // Appends typed text up to the limit; control characters and invalid UTF-8 are dropped.
    void insertText(std::string_view utf8);
    // Removes the last character (one whole code point).
    void deleteBackward();
    // Enabled, visible and running: only then may it keep the keyboard.
    bool canEdit() const;

    void onEnter() override;
    void onExit() override;
    bool touchBegan(const Touch& t) override;
    void touchEnded(const Touch& t) override;
    void touchCancelled(const Touch& t) override;
    void draw(Renderer& r, const Affine& world, float opacity, Color3 tint) const override;

  private:
    void refreshLabel();
    void changed();
    void stopEditing(bool notify);

    std::string text_, placeholder_;
    size_t maxLength_ = 0;
    bool enabled_ = true;
    bool editing_ = false;
    bool pressed_ = false;
    Color3 textColor_ = kBlack;
    Color3 placeholderColor_ = kDefaultPlaceholderColor;
    TexturePtr background_;
    Insets insets_;
    bool insetsSet_ = false;
    std::shared_ptr<Label> label_;
    float fontSize_ = 12;
    ListenerId listener_ = 0;
    Listener onEditingEnded_, onTextChanged_;
};

// Draws a picture over `size` points with its edges kept at their size and the middle stretched.
void drawNineSlice(Renderer& r, const Texture& tex, Size size, Insets insets, const Affine& world,
                   float opacity, Color3 tint);

}  // namespace zb
