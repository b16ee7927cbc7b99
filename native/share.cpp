#include "native/share.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "app/common_item.h"
#include "app/screen_layout.h"
#include "engine/action.h"
#include "engine/director.h"
#include "engine/host.h"
#include "engine/label.h"
#include "engine/picture_file.h"
#include "engine/sprite.h"
#include "native/native_launcher.h"

namespace zabolin {
namespace {

// The title's text and the result's product line, by m_notJapanese.
constexpr const char* kTitleText[2] = {
    "なぞって消して！\n可愛いすぎる爽快にゃんこパズル！！\n\n「ザボリン！」",
    "That's very pretty and is a puzzle game of a refreshing cat!\n\n[Zabolin!]"};
constexpr const char* kProductLine[2] = {"\n「ザボリン！」", "\n[Zabolin!]"};

// The toast: the headline in the game's display face (a heavy gothic for Japanese, which the
// display face lacks), the details under it smaller, both at least 12 points of capital height.
constexpr const char* kGothicFont = "ranking/meiryob.ttc";
constexpr float kHeadlineSize = 24.0f;     // points
constexpr float kHeadlineHeight = 34.0f;   // points the headline's line takes
constexpr float kDetailSize = 17.0f;       // points
constexpr float kDetailHeight = 24.0f;     // points each detail line takes
constexpr float kToastPadding = 16.0f;     // points above and below the lines
constexpr float kToastSideRoom = 24.0f;    // points kept free at each side of a line
constexpr float kToastAboveBottom = 24.0f;  // points between the toast and the bottom margin
constexpr float kNoticeLineSec = 1.0f;     // seconds each detail line after the first adds
constexpr float kNoticeFadeSec = 0.25f;    // the last part of the two seconds
constexpr zb::Color3 kHeadlineColor{168, 92, 20};  // the rim's orange, darkened to read on cream
constexpr const char* kToastTop = "back/Toast_top.png";
constexpr const char* kToastMid = "back/Toast_mid.png";  // stretched to the lines
constexpr const char* kToastBottom = "back/Toast_bottom.png";

// Any value other than 0, negative ones included, gives 1, so the two-entry tables are not
// overrun.
int languageIndex(int32_t notJapanese) {
    return notJapanese == 0 ? 0 : 1;
}

// The folder the picture went to: the file's name is always the same and tells nothing.
std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos || slash == 0 ? path : path.substr(0, slash);
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    size_t from = 0;
    for (size_t at; (at = text.find('\n', from)) != std::string::npos; from = at + 1)
        lines.push_back(text.substr(from, at - from));
    lines.push_back(text.substr(from));
    return lines;
}

bool hasJapanese(const std::string& s) {
    // Kana, kanji and the full-width signs are three bytes in UTF-8, led by 0xE3 to 0xEF.
    return std::any_of(s.begin(), s.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b >= 0xE3 && b <= 0xEF;
    });
}

// The UTF-8 text split into its characters, each a string of its bytes.
std::vector<std::string> charactersOf(const std::string& s) {
    std::vector<std::string> chars;
    for (size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        const size_t n = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        chars.push_back(s.substr(i, n));
        i += n;
    }
    return chars;
}

// `kept` characters of `chars` around an ellipsis: a third from the start, the rest from the
// end, where a folder's telling part is.
std::string elided(const std::vector<std::string>& chars, size_t kept) {
    const size_t head = kept / 3;
    std::string out;
    for (size_t i = 0; i < head; ++i) out += chars[i];
    out += "…";
    for (size_t i = chars.size() - (kept - head); i < chars.size(); ++i) out += chars[i];
    return out;
}

// A line too long for the card (a deep pictures folder) loses its middle to an ellipsis: made
// smaller it would fall under the readable size, and it is never wrapped.
std::shared_ptr<zb::Label> toastLine(const std::string& text, bool headline, float room) {
    const char* font = headline && !hasJapanese(text) ? kDisplayFont : kGothicFont;
    auto label = zb::Label::create(text, font, headline ? kHeadlineSize : kDetailSize);
    label->setAnchor({0.5f, 0.5f});
    label->setTextColor(headline ? kHeadlineColor : kPanelTextColor);
    if (label->contentSize().width <= room) return label;
    const std::vector<std::string> chars = charactersOf(text);
    size_t fits = 0, tooMany = chars.size();  // the most characters kept that fit, by halving
    while (tooMany - fits > 1) {
        const size_t kept = (fits + tooMany) / 2;
        label->setString(elided(chars, kept));
        (label->contentSize().width <= room ? fits : tooMany) = kept;
    }
    label->setString(elided(chars, fits));
    return label;
}

// The card's three slices, the middle one stretched so that the card is `height` tall; centred
// on the node's origin.
void addToastCard(zb::Node* toast, float height) {
    auto top = zb::Sprite::create(kToastTop);
    auto mid = zb::Sprite::create(kToastMid);
    auto bottom = zb::Sprite::create(kToastBottom);
    const float capH = top->contentSize().height, midH = mid->contentSize().height;
    const float stretch = std::max(0.0f, height - capH - bottom->contentSize().height);
    top->setAnchor({0.5f, 1.0f});
    top->setPosition(0, height / 2);
    mid->setAnchor({0.5f, 1.0f});
    mid->setPosition(0, height / 2 - capH);
    if (midH > 0) mid->setScaleXY(1.0f, stretch / midH);
    bottom->setAnchor({0.5f, 0.0f});
    bottom->setPosition(0, -height / 2);
    for (auto* s : {&top, &mid, &bottom}) toast->addChild(*s);
}

}  // namespace

std::string titleShareText(int32_t notJapanese, const std::string& shareLink) {
    return kTitleText[languageIndex(notJapanese)] + shareLink;
}

// The score stands between head and tail, and the product line brings its own leading newline. The
// link follows directly, with no separator added.
std::string resultShareText(const CommonItem& c) {
    const bool ja = c.m_notJapanese == 0;
    return (ja ? c.m_recordHeadJa : c.m_recordHeadEn) + CommonItem::formatNumber(c.m_lastScore) +
           (ja ? c.m_recordTailJa : c.m_recordTailEn) +
           kProductLine[languageIndex(c.m_notJapanese)] + c.m_shareLink;
}

std::string shareFilePath(const std::string& name) {
    std::string dir = zb::Director::get()->host().writableDir();
    // empty() has to be tested first, because back() on an empty string is undefined. Both "/data"
    // and "/data/" with the name "a.png" give "/data/a.png".
    if (dir.empty() || dir.back() != '/') dir += '/';
    return dir + name;
}

bool saveTitleSharePicture(const std::string& asset, const std::string& target) {
    std::string why;
    if (zb::copyPictureAsPng(zb::Director::get()->textures().pathOf(asset), target, why))
        return true;
    const bool ja = CommonItem::sharedCommonItem()->m_notJapanese == 0;
    // The path is empty because this outcome's wording has no place for one.
    showShareNotice(shareNoticeText(ShareOutcome::PictureNotWritten, ja, ""));
    return false;
}

void openShareDialog(const std::string& text, const std::string& picture) {
    // Nothing is shown here after a successful call: a notice would replace the one the desktop
    // host has just put up, as both use the same tag.
    if (NativeLauncher::openTweetDialog(text, picture)) return;
    const bool ja = CommonItem::sharedCommonItem()->m_notJapanese == 0;
    showShareNotice(shareNoticeText(ShareOutcome::NoShareDialog, ja, ""));
}

std::string shareNoticeText(ShareOutcome outcome, bool ja, const std::string& path) {
    switch (outcome) {
        case ShareOutcome::Shared:
            return (ja ? "コピーして、画像を保存しました\n" : "Copied! Picture saved\n") +
                   folderOf(path);
        case ShareOutcome::TextNotCopied:
            return (ja ? "画像を保存しました\n" : "Picture saved\n") + folderOf(path) +
                   (ja ? "\nテキストはコピーできませんでした" : "\nThe text could not be copied");
        case ShareOutcome::PictureNotSaved:
            return ja ? "コピーしました！\n画像は保存できませんでした"
                      : "Copied!\nThe picture could not be saved";
        case ShareOutcome::NothingDone:
            return ja ? "共有できませんでした\nコピーも画像の保存もできませんでした"
                      : "Could not share\nNothing was copied or saved";
        case ShareOutcome::NoShareDialog:
            return ja ? "共有できませんでした\nここでは共有できません"
                      : "Could not share\nSharing is not available here";
        case ShareOutcome::PictureNotWritten:
            return ja ? "共有できませんでした\n画像を保存できませんでした"
                      : "Could not share\nThe picture could not be saved";
    }
    return "";
}

std::string offlineShareNote(bool ja) {
    return ja ? "スコアサーバー未設定のため、リンクは付きません\n"
                "（--server URL か ZABOLIN_SERVER で設定）"
              : "No score server is set: the text has no links\n"
                "(set one with --server URL or ZABOLIN_SERVER)";
}

std::string pathForPlayer(const std::string& path) {
    const char* home = std::getenv("HOME");
    const std::string h = home && *home == '/' ? home : "";
    // With HOME=/home/player, "/home/player/Pictures/a.png" becomes "~/Pictures/a.png". The added
    // slash keeps "/home/player2/a.png" whole. A HOME that is unset, relative or just "/" leaves
    // the path unchanged.
    if (h.size() > 1 && path.rfind(h + "/", 0) == 0) return "~" + path.substr(h.size());
    return path;
}

void showShareNotice(const std::string& text) {
    zb::Director* d = zb::Director::get();
    zb::Scene* scene = d ? d->runningScene() : nullptr;
    if (!scene) return;
    scene->removeChildByTag(kShareNoticeTag);
    const zb::Size visible = d->visibleSize();
    const std::vector<std::string> lines = linesOf(text);
    const auto details = static_cast<float>(lines.size() - 1);
    const float height = 2 * kToastPadding + kHeadlineHeight + details * kDetailHeight;
    const float shownSec = kShareNoticeSec + std::max(0.0f, details - 1) * kNoticeLineSec;

    auto toast = zb::Node::create();
    toast->setPosition(visible.width / 2,
                       bottomMarginFor(visible.height) + kToastAboveBottom + height / 2);
    addToastCard(toast.get(), height);
    float y = height / 2 - kToastPadding - kHeadlineHeight / 2;
    for (size_t i = 0; i < lines.size(); ++i) {
        auto label = toastLine(lines[i], i == 0, toast->children().front()->contentSize().width -
                                                     2 * kToastSideRoom);
        label->setPosition(0, y);
        y -= i == 0 ? (kHeadlineHeight + kDetailHeight) / 2 : kDetailHeight;
        toast->addChild(label);
    }
    toast->runAction(zb::sequence(zb::delay(shownSec - kNoticeFadeSec),
                                  zb::fadeOut(kNoticeFadeSec), zb::removeSelf()));
    scene->addChild(toast, kShareNoticeZ, kShareNoticeTag);
}

}  // namespace zabolin
