/*
 * Picks between two advertising routes by the language flag in CommonItem: the SDK module when
 * m_notJapanese is 0, the host's interstitial otherwise. On Japanese devices registerTitleAdSpots
 * has to come before showAfterGameAd, which shows the after-game spot but does not register it.
 */
#include "native/ad_spots.h"

#include "app/build_settings.h"
#include "app/common_item.h"
#include "native/imobile_module.h"
#include "native/native_launcher.h"

namespace zabolin {
namespace {
bool japanese() {
    return CommonItem::sharedCommonItem()->m_notJapanese == 0;
}
}  // namespace

void showLogoAd() {
    if (!japanese()) return;
    ImobileModule& ads = ImobileModule::shared();
    ads.registerSpotFullScreen(build::kImobilePublisherId, build::kImobileMediaId,
                               build::kImobileLogoSpotId);
    ads.show(build::kImobileLogoSpotId);
}

void registerTitleAdSpots(bool tallScreen) {
    CommonItem* ci = CommonItem::sharedCommonItem();
    if (!japanese() || ci->m_adSpotsRegistered) return;
    // The flag lives in the shared CommonItem, so it outlasts the title screen. The first visit
    // decides for the later ones: tallScreen is not looked at again while the flag stands.
    ci->m_adSpotsRegistered = true;
    ImobileModule& ads = ImobileModule::shared();
    if (tallScreen) {
        ads.registerSpotInline(build::kImobilePublisherId, build::kImobileMediaId,
                               build::kImobileInlineSpotId);
        ads.show(build::kImobileInlineSpotId, kInlineAdType, kInlineHorizontalCentre,
                 kInlineVerticalBottom, kInlineAdjust);
    }
    ads.registerSpotFullScreen(build::kImobilePublisherId, build::kImobileMediaId,
                               build::kImobileAfterGameSpotId);
}

void showAfterGameAd() {
    if (japanese())
        ImobileModule::shared().show(build::kImobileAfterGameSpotId);
    else
        NativeLauncher::launchInterstitial();
}

}  // namespace zabolin
