// The game's one door to its host activity: open an address outside the game, open the share
// dialog, and the host's own advertisements. Each operation looks up one static method of the
// host activity class on the host bridge and calls it; nothing waits for an answer and a missing
// host, class or method leaves the game running as before.
#pragma once

#include <string>

namespace zabolin {

class NativeLauncher {
  public:
    // "onOpenURL". False when nothing was called: no host, the class or method is missing, or the
    // address is empty.
    static bool openURL(const std::string& url);
    // "onOpenTweetDialog" with the share text and the full path of a picture the game saved.
    // False when nothing was called: no host, or the class or method is missing.
    static bool openTweetDialog(const std::string& text, const std::string& imagePath);
    // The host's interstitial, banner and rectangle advertisements.
    static void launchInterstitial();
    static void visibleBanner();
    static void disableBanner();
    static void visibleRect();
    static void disableRect();

    // The host activity's class path (a setting of the build).
    static const char* className();
};

// The host methods and their signatures, as both sides know them.
namespace host_method {
inline constexpr const char* kOpenUrl = "onOpenURL";
inline constexpr const char* kOpenUrlSignature = "(Ljava/lang/String;)V";
inline constexpr const char* kOpenTweetDialog = "onOpenTweetDialog";
inline constexpr const char* kOpenTweetDialogSignature = "(Ljava/lang/String;Ljava/lang/String;)V";
inline constexpr const char* kLaunchInterstitial = "onLaunchInterstitial";
inline constexpr const char* kVisibleBanner = "onVisibleBanner";
inline constexpr const char* kDisableBanner = "onDisableBanner";
inline constexpr const char* kVisibleRect = "onVisibleRect";
inline constexpr const char* kDisableRect = "onDisableRect";
inline constexpr const char* kNoArguments = "()V";
}  // namespace host_method

}  // namespace zabolin
