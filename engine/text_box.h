// A one-line text entry box: a background picture stretched as a nine-slice, the text (UTF-8)
// drawn with a label, a dimmer placeholder while it is empty, and a length limit counted in
// characters as a reader sees them. A tap on it starts editing (keyboard text arrives through
// TextInputRouter); return/enter or a press elsewhere ends it, escape backs out of it. It takes
// its touches as a claimer, like a menu.
//
// While an input method composes (Japanese kana before conversion, say), the composition shows
// after the text, tinted and underlined, the segment being converted underlined more heavily,
// with the caret where the input method puts it; it is not part of text() until the input
// method commits it. Text that does not fit the width scrolls so that the caret stays in view.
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
class TextStrip;

// Edges of a nine-slice picture that keep their size, in the picture's points.
struct Insets {
    float left = 0, right = 0, top = 0, bottom = 0;
};

inline constexpr Color3 kDefaultPlaceholderColor{160, 160, 160};
inline constexpr Color3 kDefaultCompositionColor{40, 90, 200};

class TextBox : public Node, public TouchClaimer {
  public:
    using Listener = std::function<void(TextBox*)>;

    // `background` may be "" (no picture). The box is centred on its position.
    static std::shared_ptr<TextBox> create(Size size, const std::string& background,
                                           const std::string& fontFile, float fontSize);
    TextBox();
    ~TextBox() override;

    // Stores the text made one line (utf8::toSingleLine: broken bytes become U+FFFD, each run of
    // line breaks and tabs one space, none at either end, other control characters go) and cut
    // to the limit at a whole character.
    // False when it had to be cleaned (it is stored all the same); a cut alone is not a fault.
    bool setText(std::string_view utf8);
    // The committed text; an input method's composition is never part of it.
    const std::string& text() const { return text_; }
    void setPlaceholder(const std::string& utf8);
    void setTextColor(Color3 c);
    void setPlaceholderColor(Color3 c);
    // The colour of the composition and of its underline.
    void setCompositionColor(Color3 c);
    // The most characters the box holds, 0 = no limit. A character is what a reader counts as
    // one (a grapheme cluster): a kana, a letter with its combining marks, a flag, an emoji with
    // its skin tone or a joined family each count once, and none is ever split to fit.
    void setMaxLength(size_t characters);
    size_t maxLength() const { return maxLength_; }
    // A disabled box ignores touches; disabling it while editing ends the editing (endEditing).
    void setEnabled(bool on);
    bool isEnabled() const { return enabled_; }
    // Default: a third of the picture on each side.
    void setBackgroundInsets(Insets insets);

    bool isEditing() const { return editing_; }
    void beginEditing();
    // The player is done (return/enter, a press elsewhere, or the code): a composition still
    // showing is committed as far as it fits, then the editing-ended listener runs.
    void endEditing();
    // The player backs out (escape): the composition is dropped, the text stays as it is (as
    // behind a window's close button), and the editing-cancelled listener runs instead of
    // editing-ended, so a scene can close its name window without sending anything.
    void cancelEditing();
    void setEditingEndedListener(Listener fn) { onEditingEnded_ = std::move(fn); }
    void setEditingCancelledListener(Listener fn) { onEditingCancelled_ = std::move(fn); }
    // Runs when text() changes while editing (typing, pasting, deleting, a commit on ending).
    void setTextChangedListener(Listener fn) { onTextChanged_ = std::move(fn); }

    // --- called by TextInputRouter ----------------------------------------------------------
    // Appends typed or pasted text up to the limit, cleaned as setText cleans it.
    void insertText(std::string_view utf8);
    // Removes the last character: a letter with its combining marks, a flag or a joined emoji
    // sequence goes at once.
    void deleteBackward();
    // What the input method is composing ("" when nothing); replaces the previous composition.
    // `cursor` and `selected` count code points, as the input method reports them: the caret
    // sits `cursor` code points in (kCompositionEnd or past the end: after it), and the
    // `selected` code points from there are the segment being converted.
    static constexpr size_t kCompositionEnd = static_cast<size_t>(-1);
    void setComposition(std::string_view utf8, size_t cursor = kCompositionEnd,
                        size_t selected = 0);
    const std::string& composition() const { return composition_; }
    bool isComposing() const { return !composition_.empty(); }
    // Byte offsets into composition(): the caret, and the segment being converted (empty when
    // the input method marks none).
    size_t compositionCursor() const { return compositionCursor_; }
    size_t selectionBegin() const { return selectionBegin_; }
    size_t selectionEnd() const { return selectionEnd_; }
    // Where the caret is, as a box one character wide and as tall as the box, in world points:
    // the input method's candidate window goes just below it.
    Rect compositionArea() const;
    // Enabled, visible and running: only then may it keep the keyboard.
    bool canEdit() const;

    // What the box shows, for tests and tools: the text (or placeholder) and the composition.
    const Label& textLabel() const { return *label_; }
    const Label& compositionLabel() const { return *compositionLabel_; }

    void onEnter() override;
    void onExit() override;
    bool touchBegan(const Touch& t) override;
    void touchEnded(const Touch& t) override;
    void touchCancelled(const Touch& t) override;
    void draw(Renderer& r, const Affine& world, float opacity, Color3 tint) const override;

  private:
    void refreshLabel();
    void layoutText();
    float compositionWidthTo(size_t bytes) const;
    void changed();
    void stopEditing();
    void notify(const Listener& fn);

    std::string text_, composition_, placeholder_;
    size_t compositionCursor_ = 0, selectionBegin_ = 0, selectionEnd_ = 0;
    size_t maxLength_ = 0;
    bool enabled_ = true;
    bool editing_ = false;
    bool pressed_ = false;
    bool inputCut_ = false;  // the last text typed did not fit whole
    Color3 textColor_ = kBlack;
    Color3 placeholderColor_ = kDefaultPlaceholderColor;
    Color3 compositionColor_ = kDefaultCompositionColor;
    TexturePtr background_;
    Insets insets_;
    bool insetsSet_ = false;
    std::shared_ptr<TextStrip> strip_;  // the clipped, scrolled line of text
    std::shared_ptr<Label> label_, compositionLabel_;
    std::shared_ptr<Label> measure_;  // never drawn: measures the composition up to the caret
    float fontSize_ = 12;
    ListenerId listener_ = 0;
    Listener onEditingEnded_, onEditingCancelled_, onTextChanged_;
};

// Draws a picture over `size` points with its edges kept at their size and the middle stretched.
void drawNineSlice(Renderer& r, const Texture& tex, Size size, Insets insets, const Affine& world,
                   float opacity, Color3 tint);

}  // namespace zb
