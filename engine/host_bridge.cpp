/*
 * Keeps static methods under class paths and finds them by exact name and signature, much as a JNI
 * caller would. The host registers its methods and opens the bridge from its own thread; a caller
 * then looks up a class, a method in it, and calls that with strings. One mutex guards the
 * classes, the open flag and the host thread's id. Attachment is a separate flag in each thread,
 * which hasEnvironment combines with the open flag.
 */
#include "engine/host_bridge.h"

#include "engine/log.h"

namespace zb {
namespace {
constexpr const char* kStringType = "Ljava/lang/String;";
// Threads that attached themselves. A thread belongs to one bridge in practice (the shared one).
thread_local bool tAttached = false;
}  // namespace

HostBridge& HostBridge::shared() {
    static HostBridge bridge;
    return bridge;
}

// Strips "(" and ")V", then walks the rest in steps of the 18-character string type. Two strings
// leave 36 characters and give 2, and "()V" gives 0; another type or a cut-off tail fails the
// comparison and gives -1.
int HostBridge::stringArgumentCount(const std::string& signature) {
    if (signature.size() < 3 || signature.front() != '(' ||
        signature.compare(signature.size() - 2, 2, ")V") != 0)
        return -1;
    const std::string params = signature.substr(1, signature.size() - 3);
    const std::string type = kStringType;
    int count = 0;
    for (size_t at = 0; at < params.size(); at += type.size(), ++count)
        if (params.compare(at, type.size(), type) != 0) return -1;
    return count;
}

bool HostBridge::registerStaticMethod(const std::string& classPath, const std::string& name,
                                      const std::string& signature, StaticMethod body) {
    const int strings = stringArgumentCount(signature);
    if (strings < 0 || name.empty() || classPath.empty() || !body) {
        ZB_LOGW("host bridge: cannot register %s.%s%s", classPath.c_str(), name.c_str(),
                signature.c_str());
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // Makes the class on its first method. Refused registrations have returned by now, so they
    // leave no empty class behind.
    Class& cls = classes_[classPath];
    for (Method& m : cls.methods)
        if (m.name == name && m.signature == signature) {
            // Only the body changes, so Method pointers already handed out stay valid. The same
            // name with another signature is an overload and gets its own entry.
            m.body = std::move(body);
            return true;
        }
    // Growing the vector can move its elements: Method pointers found earlier in this class must
    // be looked up again.
    cls.methods.push_back({name, signature, strings, std::move(body)});
    return true;
}

void HostBridge::removeClass(const std::string& classPath) {
    std::lock_guard<std::mutex> lock(mutex_);
    classes_.erase(classPath);
}

void HostBridge::open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    hostThread_ = std::this_thread::get_id();
}

void HostBridge::close() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = false;
    hostThread_ = {};
}

void HostBridge::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    classes_.clear();
    open_ = false;
    hostThread_ = {};
}

bool HostBridge::hasEnvironment() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // The open flag has to be tested as well, because close() cannot reach the attached flags of
    // other threads.
    return open_ && (tAttached || std::this_thread::get_id() == hostThread_);
}

bool HostBridge::attachCurrentThread() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!open_) return false;
    tAttached = true;
    return true;
}

void HostBridge::detachCurrentThread() {
    tAttached = false;
}

const HostBridge::Class* HostBridge::findClass(const std::string& classPath) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = classes_.find(classPath);
    // Map entries stay in place when other classes are added or removed, so the pointer outlives
    // the lock.
    return it == classes_.end() ? nullptr : &it->second;
}

const HostBridge::Method* HostBridge::getStaticMethod(const Class* cls, const std::string& name,
                                                      const std::string& signature) const {
    if (!cls) return nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Method& m : cls->methods)
        if (m.name == name && m.signature == signature) return &m;
    return nullptr;
}

bool HostBridge::callStaticVoidMethod(const Method* method,
                                      const std::vector<std::string>& args) const {
    if (!method) return false;
    if (static_cast<int>(args.size()) != method->stringArgs) {
        ZB_LOGW("host bridge: %s%s called with %zu arguments", method->name.c_str(),
                method->signature.c_str(), args.size());
        return false;
    }
    // Runs on the calling thread with the mutex free, so a body may use the bridge itself; holding
    // the non-recursive mutex here would deadlock it. Registration refuses empty bodies.
    method->body(args);
    return true;
}

const HostBridge::Method* HostBridge::findStaticMethod(const std::string& classPath,
                                                       const std::string& name,
                                                       const std::string& signature) const {
    const Class* cls = findClass(classPath);
    // A missing class passes through as null, so either failure ends in the one warning below.
    const Method* m = getStaticMethod(cls, name, signature);
    if (!m)
        ZB_LOGW("host bridge: no static method %s%s in class %s", name.c_str(), signature.c_str(),
                classPath.c_str());
    return m;
}

}  // namespace zb
