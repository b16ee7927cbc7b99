// Settings of the build: addresses and account ids that differ between builds of the game but
// never at run time. Each can be overridden when configuring (cmake -DZB_STORE_BASE_URL=... etc.).
#pragma once

#ifndef ZB_STORE_BASE_URL
#define ZB_STORE_BASE_URL "https://play.google.com/"
#endif
#ifndef ZB_DEVELOPER_ID
#define ZB_DEVELOPER_ID "Qorvant"
#endif
#ifndef ZB_PACKAGE_ID
#define ZB_PACKAGE_ID "net.qorvant.zabolin"
#endif
#ifndef ZB_HOST_ACTIVITY_CLASS
#define ZB_HOST_ACTIVITY_CLASS "net/qorvant/zabolin/AppActivity"
#endif
// The advertising account: publisher (5 digits), media and the three spots (6 digits each).
#ifndef ZB_IMOBILE_PUBLISHER_ID
#define ZB_IMOBILE_PUBLISHER_ID "38416"
#endif
#ifndef ZB_IMOBILE_MEDIA_ID
#define ZB_IMOBILE_MEDIA_ID "251907"
#endif
#ifndef ZB_IMOBILE_LOGO_SPOT_ID
#define ZB_IMOBILE_LOGO_SPOT_ID "780311"
#endif
#ifndef ZB_IMOBILE_INLINE_SPOT_ID
#define ZB_IMOBILE_INLINE_SPOT_ID "780312"
#endif
#ifndef ZB_IMOBILE_AFTER_GAME_SPOT_ID
#define ZB_IMOBILE_AFTER_GAME_SPOT_ID "780313"
#endif
#ifndef ZB_VERSION
#define ZB_VERSION "0.2.0"
#endif

namespace zabolin::build {

// Scheme and host of the store whose application and developer pages the game opens.
inline constexpr const char* kStoreBaseUrl = ZB_STORE_BASE_URL;
// The maker's developer id on the store.
inline constexpr const char* kDeveloperId = ZB_DEVELOPER_ID;
// The application's package id on the store.
inline constexpr const char* kPackageId = ZB_PACKAGE_ID;
inline constexpr const char* kVersion = ZB_VERSION;
// Class path of the host activity whose static methods the native launcher calls.
inline constexpr const char* kHostActivityClass = ZB_HOST_ACTIVITY_CLASS;

// Advertising account ids.
inline constexpr const char* kImobilePublisherId = ZB_IMOBILE_PUBLISHER_ID;
inline constexpr const char* kImobileMediaId = ZB_IMOBILE_MEDIA_ID;
inline constexpr const char* kImobileLogoSpotId = ZB_IMOBILE_LOGO_SPOT_ID;
inline constexpr const char* kImobileInlineSpotId = ZB_IMOBILE_INLINE_SPOT_ID;
inline constexpr const char* kImobileAfterGameSpotId = ZB_IMOBILE_AFTER_GAME_SPOT_ID;

}  // namespace zabolin::build
