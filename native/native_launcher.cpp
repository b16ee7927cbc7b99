/*
 * Turns each request of the game into a lookup on the shared host bridge, by class path, method
 * name and signature, followed by a call. openURL and openTweetDialog go through Environment,
 * which attaches the calling thread when needed, and they report whether the call was made. The
 * advertisement calls go straight to the bridge, attach nothing and drop the outcome.
 */
#include "native/native_launcher.h"

#include <vector>

#include "app/build_settings.h"
#include "engine/host_bridge.h"
#include "engine/log.h"

namespace zabolin {
namespace {

// The calling thread's way onto the bridge: already attached, or attached here for the length
// of one call and detached again when it ends.
class Environment {
  public:
    Environment() : bridge_(zb::HostBridge::shared()) {
        ok_ = bridge_.hasEnvironment();
        // attachedHere_ becomes true only when this object did the attaching, so the destructor
        // leaves a thread that was attached before as it found it. If attaching fails both flags
        // are false: ok() tells the caller and nothing is detached.
        if (!ok_) ok_ = attachedHere_ = bridge_.attachCurrentThread();
    }
    ~Environment() {
        if (attachedHere_) bridge_.detachCurrentThread();
    }
    // A copy would carry attachedHere_ along and detach the same thread a second time.
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;
    bool ok() const { return ok_; }
    zb::HostBridge& bridge() { return bridge_; }

  private:
    zb::HostBridge& bridge_;
    bool ok_ = false;
    bool attachedHere_ = false;
};

// Finds and calls one string method; `progress` adds the openURL progress lines. True when the
// method was called.
bool callHost(Environment& env, const char* method, const char* signature,
              const std::vector<std::string>& args, bool progress) {
    if (progress) ZB_LOGI("Javaクラスを探す");
    const zb::HostBridge::Class* cls = env.bridge().findClass(NativeLauncher::className());
    if (progress) ZB_LOGI("メソッドを探す");
    const zb::HostBridge::Method* m = env.bridge().getStaticMethod(cls, method, signature);
    if (progress) ZB_LOGI("メソッドを呼び出す");
    // The class is tested only now, after it was handed to getStaticMethod, so that lookup has to
    // accept a null class. One message covers both a missing class and a missing method.
    if (!cls || !m) {
        ZB_LOGI("failed:Method could not be found... ClassName[%s] Method[%s]",
                NativeLauncher::className(), method);
        return false;
    }
    // The host methods return void, so true says that the call was made and nothing about what the
    // host did with it.
    const bool called = env.bridge().callStaticVoidMethod(m, args);
    if (called) ZB_LOGI("Call Method Finish");
    return called;
}

void callNoArguments(const char* method) {
    const zb::HostBridge& bridge = zb::HostBridge::shared();
    // A missing class or method is skipped without a log line, unlike in callHost.
    if (const zb::HostBridge::Method* m =
            bridge.findStaticMethod(NativeLauncher::className(), method, host_method::kNoArguments))
        bridge.callStaticVoidMethod(m, {});
}

}  // namespace

const char* NativeLauncher::className() {
    return build::kHostActivityClass;
}

bool NativeLauncher::openURL(const std::string& url) {
    ZB_LOGI("openURL開始");
    if (url.empty()) {
        // An empty address would only make the host open an empty page.
        ZB_LOGI("openURL終了: no address, nothing opened");
        return false;
    }
    // Built after the empty check, so an empty address does not touch the bridge. It must stay
    // alive across callHost, because its destructor may detach the thread.
    Environment env;
    if (!env.ok()) return false;
    const bool called =
        callHost(env, host_method::kOpenUrl, host_method::kOpenUrlSignature, {url}, true);
    ZB_LOGI("openURL終了");
    return called;
}

bool NativeLauncher::openTweetDialog(const std::string& text, const std::string& imagePath) {
    Environment env;
    if (!env.ok()) return false;
    return callHost(env, host_method::kOpenTweetDialog, host_method::kOpenTweetDialogSignature,
                    {text, imagePath}, false);
}

void NativeLauncher::launchInterstitial() {
    callNoArguments(host_method::kLaunchInterstitial);
}
void NativeLauncher::visibleBanner() {
    callNoArguments(host_method::kVisibleBanner);
}
void NativeLauncher::disableBanner() {
    callNoArguments(host_method::kDisableBanner);
}
void NativeLauncher::visibleRect() {
    callNoArguments(host_method::kVisibleRect);
}
void NativeLauncher::disableRect() {
    callNoArguments(host_method::kDisableRect);
}

}  // namespace zabolin
