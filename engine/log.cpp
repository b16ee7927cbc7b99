#include "engine/log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace zb::log {
namespace {
std::atomic<int> gErrors{0};
std::atomic<Level> gLevel{Level::Warn};
Sink gSink;
std::atomic<bool> gHasSink{false};
std::mutex gLineLock;  // lines come from worker threads too (pictures, HTTP): one at a time
const char* levelName(Level l) {
    switch (l) {
        case Level::Debug:
            return "debug";
        case Level::Info:
            return "info";
        case Level::Warn:
            return "warning";
        case Level::Error:
            return "error";
    }
    return "?";
}
}  // namespace

void setLevel(Level level) {
    gLevel = level;
}

void message(Level level, const char* fmt, ...) {
    if (level == Level::Error) ++gErrors;
    const bool shown = level >= gLevel.load();
    if (!shown && !gHasSink.load()) return;
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    std::lock_guard<std::mutex> one(gLineLock);
    if (shown) std::fprintf(stderr, "zabolin: %s: %s\n", levelName(level), buf);
    if (gSink) gSink(level, buf);
}

void setSink(Sink sink) {
    std::lock_guard<std::mutex> one(gLineLock);
    gSink = std::move(sink);
    gHasSink = static_cast<bool>(gSink);
}

int errorCount() {
    return gErrors.load();
}
void resetErrorCount() {
    gErrors = 0;
}

}  // namespace zb::log
