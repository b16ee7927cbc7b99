// A line (or lines) of text from a font file (TTF/OTF/TTC), drawn at the content scale so it is
// as sharp as the pictures, with an optional outline. A font that cannot be opened is logged
// once and the label shows nothing.
#pragma once

#include <string>
#include <vector>

#include "engine/node.h"
#include "engine/texture.h"

typedef struct _TTF_Font TTF_Font;

namespace zb {

// Open fonts by file and pixel size; owned by the director.
class FontCache {
  public:
    explicit FontCache(std::string assetRoot) : root_(std::move(assetRoot)) {}
    ~FontCache();
    FontCache(const FontCache&) = delete;
    FontCache& operator=(const FontCache&) = delete;
    // Null when the file cannot be opened (logged once).
    TTF_Font* get(const std::string& file, int pixelSize, int outlinePx);
    size_t openCount() const { return fonts_.size(); }

  private:
    std::string root_;
    struct Entry {
        std::string key;
        TTF_Font* font;
    };
    std::vector<Entry> fonts_;
    std::vector<std::string> failed_;
};

enum class TextAlign { Left, Center, Right };

class Label : public Node {
  public:
    static std::shared_ptr<Label> create(const std::string& text, const std::string& fontFile,
                                         float fontSize);
    // Opens the font as labels of this size use it and draws `sample` with it once, so that
    // the first labels made later neither open the file nor lay out those glyphs for the first
    // time: a screen calls it while it is being built, before its texts arrive. False when the
    // font cannot be opened.
    static bool prepareFont(const std::string& fontFile, float fontSize,
                            const std::string& sample = "0123456789");
    Label();

    void setString(const std::string& text);
    const std::string& string() const { return text_; }
    const std::string& fontFile() const { return font_; }
    void setTextColor(Color3 c);
    Color3 textColor() const { return textColor_; }
    // Outline width in design points; 0 = none.
    void enableOutline(Color3 c, float width);
    void setAlignment(TextAlign a);
    // Wrap width in points for multi-line text; 0 = one line (explicit "\n" still breaks).
    void setMaxLineWidth(float w);
    float fontSize() const { return size_; }
    void draw(Renderer& r, const Affine& world, float opacity, Color3 tint) const override;

  private:
    void rebuild();

    std::string text_, font_;
    float size_ = 12;
    Color3 textColor_ = kWhite;
    Color3 outlineColor_ = kBlack;
    float outline_ = 0;
    float wrap_ = 0;
    TextAlign align_ = TextAlign::Left;
    TexturePtr texture_;
};

}  // namespace zb
