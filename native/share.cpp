#include "native/share.h"

#include <algorithm>
#include <cstdlib>

#include "app/common_item.h"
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

// A face with both Japanese and Latin letters.
constexpr const char* kNoticeFont = "ranking/meiryob.ttc";
constexpr float kNoticeFontSize = 14.0f;    // points
constexpr float kNoticeBandHeight = 34.0f;  // points, for one line
constexpr float kNoticeLineHeight = 20.0f;  // points each further line adds
constexpr float kNoticeLineSec = 1.0f;      // seconds each further line adds
constexpr float kNoticeSideRoom = 12.0f;    // points kept free at each side of the line
constexpr float kNoticeFadeSec = 0.25f;     // the last part of the two seconds
constexpr uint8_t kNoticeBandOpacity = 180;
constexpr const char* kNoticeBand = "back/mask.png";  // a plain dark square, stretched
constexpr zb::Color3 kNoticeOutline{138, 100, 74};

int languageIndex(int32_t notJapanese) {
    return notJapanese == 0 ? 0 : 1;
}

std::string replacePath(std::string line, const std::string& path) {
    const size_t at = line.find("%s");
    if (at != std::string::npos) line.replace(at, 2, path);
    return line;
}

}  // namespace

std::string titleShareText(int32_t notJapanese, const std::string& shareLink) {
    return kTitleText[languageIndex(notJapanese)] + shareLink;
}

std::string resultShareText(const CommonItem& c) {
    const bool ja = c.m_notJapanese == 0;
    return (ja ? c.m_recordHeadJa : c.m_recordHeadEn) + CommonItem::formatNumber(c.m_lastScore) +
           (ja ? c.m_recordTailJa : c.m_recordTailEn) +
           kProductLine[languageIndex(c.m_notJapanese)] + c.m_shareLink;
}

std::string shareFilePath(const std::string& name) {
    std::string dir = zb::Director::get()->host().writableDir();
    if (dir.empty() || dir.back() != '/') dir += '/';
    return dir + name;
}

bool saveTitleSharePicture(const std::string& asset, const std::string& target) {
    std::string why;
    if (zb::copyPictureAsPng(zb::Director::get()->textures().pathOf(asset), target, why))
        return true;
    const bool ja = CommonItem::sharedCommonItem()->m_notJapanese == 0;
    showShareNotice(shareNoticeText(ShareOutcome::PictureNotWritten, ja, ""));
    return false;
}

void openShareDialog(const std::string& text, const std::string& picture) {
    if (NativeLauncher::openTweetDialog(text, picture)) return;
    const bool ja = CommonItem::sharedCommonItem()->m_notJapanese == 0;
    showShareNotice(shareNoticeText(ShareOutcome::NoShareDialog, ja, ""));
}

std::string shareNoticeText(ShareOutcome outcome, bool ja, const std::string& path) {
    switch (outcome) {
        case ShareOutcome::Shared:
            return replacePath(ja ? "テキストをコピーし、画像を %s に保存しました"
                                  : "Copied the text; picture saved to %s",
                               path);
        case ShareOutcome::TextNotCopied:
            return replacePath(ja ? "テキストをコピーできませんでした。画像は %s に保存しました"
                                  : "Could not copy the text; picture saved to %s",
                               path);
        case ShareOutcome::PictureNotSaved:
            return ja ? "テキストをコピーしました。画像は保存できませんでした"
                      : "Copied the text; the picture could not be saved";
        case ShareOutcome::NothingDone:
            return ja ? "テキストのコピーも画像の保存もできませんでした"
                      : "Could not copy the text or save the picture";
        case ShareOutcome::NoShareDialog:
            return ja ? "ここでは共有できません" : "Sharing is not available here";
        case ShareOutcome::PictureNotWritten:
            return ja ? "共有できませんでした。画像を保存できません"
                      : "Could not share: the picture could not be saved";
    }
    return "";
}

std::string offlineShareNote(bool ja) {
    return ja ? "スコアサーバーが設定されていないため、リンクは付きません\n"
                "（--server URL か環境変数 ZABOLIN_SERVER で設定できます）"
              : "No score server is set, so the text has no links\n"
                "(start the game with --server URL, or set ZABOLIN_SERVER)";
}

std::string pathForPlayer(const std::string& path) {
    const char* home = std::getenv("HOME");
    const std::string h = home && *home == '/' ? home : "";
    if (h.size() > 1 && path.rfind(h + "/", 0) == 0) return "~" + path.substr(h.size());
    return path;
}

void showShareNotice(const std::string& line) {
    zb::Director* d = zb::Director::get();
    zb::Scene* scene = d ? d->runningScene() : nullptr;
    if (!scene) return;
    scene->removeChildByTag(kShareNoticeTag);
    const zb::Size visible = d->visibleSize();
    const auto extraLines = static_cast<float>(std::count(line.begin(), line.end(), '\n'));
    const float bandHeight = kNoticeBandHeight + extraLines * kNoticeLineHeight;
    const float shownSec = kShareNoticeSec + extraLines * kNoticeLineSec;

    auto notice = zb::Node::create();
    notice->setPosition(visible.width / 2, visible.height / 2);
    auto band = zb::Sprite::create(kNoticeBand);
    const zb::Size square = band->contentSize();
    if (square.width > 0 && square.height > 0)
        band->setScaleXY(visible.width / square.width, bandHeight / square.height);
    band->setOpacity(kNoticeBandOpacity);
    notice->addChild(band);
    auto label = zb::Label::create(line, kNoticeFont, kNoticeFontSize);
    label->setAnchor({0.5f, 0.5f});
    label->setAlignment(zb::TextAlign::Center);
    label->enableOutline(kNoticeOutline, 1.0f);
    // Lines as given: a long path makes them smaller, never wrapped.
    const float room = visible.width - 2 * kNoticeSideRoom;
    if (label->contentSize().width > room) label->setScale(room / label->contentSize().width);
    notice->addChild(label);
    notice->runAction(zb::sequence(zb::delay(shownSec - kNoticeFadeSec),
                                   zb::fadeOut(kNoticeFadeSec), zb::removeSelf()));
    scene->addChild(notice, kShareNoticeZ, kShareNoticeTag);
}

}  // namespace zabolin
