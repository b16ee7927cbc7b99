#include "native/desktop_activity.h"

#include "app/server_requests.h"
#include "engine/director.h"
#include "engine/host.h"
#include "engine/host_bridge.h"
#include "engine/log.h"
#include "engine/picture_file.h"
#include "native/native_launcher.h"
#include "native/share.h"

namespace zabolin {
namespace {

zb::Host* host() {
    zb::Director* d = zb::Director::get();
    return d ? &d->host() : nullptr;
}

void onOpenURL(const std::vector<std::string>& args) {
    const std::string& url = args[0];
    zb::Host* h = host();
    if (url.empty() || !h) return;
    // The host refuses (and logs) anything that is not an http or https address.
    if (h->openUrl(url)) ZB_LOGI("opened %s in the browser", zb::log::address(url).c_str());
}

// A copy of the game's share picture in the player's pictures folder: its path, or the game's own
// file when the copy cannot be made, or empty when there is no picture at all.
std::string keepForThePlayer(zb::Host& h, const std::string& picture) {
    if (!zb::isOpenableFile(picture)) {
        ZB_LOGW("share: there is no picture at %s", picture.c_str());
        return "";
    }
    const std::string dir = h.picturesDir();
    const std::string copy = dir + picture.substr(picture.find_last_of('/'));
    std::string why = "cannot create the folder";
    if (zb::makePrivateDirs(dir) && zb::copyPictureAsPng(picture, copy, why)) return copy;
    ZB_LOGW("share: the picture stays at %s; %s: %s", picture.c_str(), dir.c_str(), why.c_str());
    return picture;
}

// The desktop's share dialog: the text goes to the clipboard, ready to paste wherever the player
// posts, and the picture into the pictures folder; one line on screen says what happened.
void onOpenTweetDialog(const std::vector<std::string>& args) {
    const std::string& text = args[0];
    zb::Host* h = host();
    if (!h) return;
    const bool copied = h->setClipboard(text);
    const std::string saved = keepForThePlayer(*h, args[1]);
    ShareOutcome outcome = copied ? ShareOutcome::Shared : ShareOutcome::TextNotCopied;
    if (saved.empty()) outcome = copied ? ShareOutcome::PictureNotSaved : ShareOutcome::NothingDone;
    if (!copied) ZB_LOGW("share: the clipboard could not take the text");
    const bool ja = h->language() == "ja";
    std::string line = shareNoticeText(outcome, ja, pathForPlayer(saved));
    if (!ServerRequests::shared().online()) line += "\n" + offlineShareNote(ja);
    ZB_LOGI("share: %s", line.c_str());
    showShareNotice(line);
}

zb::HostBridge::StaticMethod loggedAdvertisement(const char* what) {
    return [what](const std::vector<std::string>&) {
        ZB_LOGI("asked to %s; desktop builds show no advertisements", what);
    };
}

}  // namespace

void installDesktopActivity(zb::HostBridge& bridge) {
    using namespace host_method;
    const std::string cls = NativeLauncher::className();
    bridge.registerStaticMethod(cls, kOpenUrl, kOpenUrlSignature, onOpenURL);
    bridge.registerStaticMethod(cls, kOpenTweetDialog, kOpenTweetDialogSignature,
                                onOpenTweetDialog);
    bridge.registerStaticMethod(cls, kLaunchInterstitial, kNoArguments,
                                loggedAdvertisement("launch the interstitial"));
    bridge.registerStaticMethod(cls, kVisibleBanner, kNoArguments,
                                loggedAdvertisement("show the banner"));
    bridge.registerStaticMethod(cls, kDisableBanner, kNoArguments,
                                loggedAdvertisement("hide the banner"));
    bridge.registerStaticMethod(cls, kVisibleRect, kNoArguments,
                                loggedAdvertisement("show the rectangle"));
    bridge.registerStaticMethod(cls, kDisableRect, kNoArguments,
                                loggedAdvertisement("hide the rectangle"));
    bridge.open();
}

void uninstallDesktopActivity(zb::HostBridge& bridge) {
    bridge.removeClass(NativeLauncher::className());
    bridge.close();
}

}  // namespace zabolin
