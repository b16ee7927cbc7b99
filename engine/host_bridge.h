// The desktop's stand-in for the platform's native interface between the game and its host
// activity: host classes registered by class path, each with static methods found by name and
// signature and called with string arguments. Like a virtual machine it knows which threads are
// attached; the frame thread is attached when the host activity is installed, any other thread
// must attach itself first. One bridge per process (shared()); tests register their own classes.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zb {

class HostBridge {
  public:
    using StaticMethod = std::function<void(const std::vector<std::string>& args)>;

    struct Method {
        std::string name;
        std::string signature;  // e.g. "(Ljava/lang/String;)V"
        int stringArgs = 0;     // how many strings the signature takes
        StaticMethod body;
    };
    // Found by class path, e.g. "net/qorvant/zabolin/AppActivity".
    struct Class {
        std::vector<Method> methods;
    };

    static HostBridge& shared();

    // --- the host side ------------------------------------------------------------------------
    // Adds (or replaces) a static method. Only void methods taking strings are known here; a
    // signature of any other shape is refused (false, logged).
    bool registerStaticMethod(const std::string& classPath, const std::string& name,
                              const std::string& signature, StaticMethod body);
    void removeClass(const std::string& classPath);
    // Marks the calling thread as the host's own (attached for good) and opens the bridge.
    void open();
    // No host: every thread's environment is refused and nothing can attach.
    void close();
    // Forgets every class and closes the bridge.
    void clear();

    // --- the game side ------------------------------------------------------------------------
    // True when the calling thread is attached (the host's thread, or one that attached itself).
    bool hasEnvironment() const;
    // False when the bridge is closed.
    bool attachCurrentThread();
    void detachCurrentThread();
    // Null when absent. The pointers stay valid until that class changes.
    const Class* findClass(const std::string& classPath) const;
    const Method* getStaticMethod(const Class* cls, const std::string& name,
                                  const std::string& signature) const;
    // Calls the method with exactly the strings its signature takes; a different count is
    // refused (false, logged) and nothing runs.
    bool callStaticVoidMethod(const Method* method, const std::vector<std::string>& args) const;
    // The engine's one-step helper: class and method together; logs the failure itself.
    const Method* findStaticMethod(const std::string& classPath, const std::string& name,
                                   const std::string& signature) const;

    // How many strings a "(...)V" signature takes; -1 when it is not such a signature.
    static int stringArgumentCount(const std::string& signature);

  private:
    mutable std::mutex mutex_;
    std::map<std::string, Class> classes_;
    bool open_ = false;
    std::thread::id hostThread_;
};

}  // namespace zb
