#include "native/desktop_activity.h"

#include "engine/director.h"
#include "engine/host.h"
#include "engine/host_bridge.h"
#include "engine/log.h"
#include "native/native_launcher.h"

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
    if (h->openUrl(url)) ZB_LOGI("opened %s in the browser", url.c_str());
}

void onOpenTweetDialog(const std::vector<std::string>& args) {
    const std::string& text = args[0];
    const std::string& picture = args[1];
    zb::Host* h = host();
    if (!h) return;
    if (h->setClipboard(text))
        ZB_LOGI("share: the text is on the clipboard, ready to paste");
    else
        ZB_LOGW("share: the clipboard could not take the text");
    if (h->openFile(picture))
        ZB_LOGI("share: showing the picture %s", picture.c_str());
    else
        ZB_LOGW("share: the picture %s could not be shown", picture.c_str());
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
