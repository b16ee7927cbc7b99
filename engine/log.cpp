/*
 * Writes log lines from several threads to stderr and to an optional sink. message() reads the
 * level and the sink flag as atomics and returns early when neither wants the line; otherwise it
 * formats the line, then takes the one mutex to hand it out. address() and escaped() prepare text
 * for callers to pass in; message() applies neither itself.
 */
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
    // Cuts a longer line to 1023 characters, leaving room for the closing zero.
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    std::lock_guard<std::mutex> one(gLineLock);
    if (shown) std::fprintf(stderr, "zabolin: %s: %s\n", levelName(level), buf);
    // Called with the lock held, so a sink must not log or call setSink() itself.
    if (gSink) gSink(level, buf);
}

void setSink(Sink sink) {
    std::lock_guard<std::mutex> one(gLineLock);
    gSink = std::move(sink);
    gHasSink = static_cast<bool>(gSink);
}

std::string escaped(std::string_view text) {
    static const char* const kHex = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        // The backslash is escaped as well, so one in the text cannot pass for an escape written
        // here. A newline, 0x0a, has the digits 0 and a and becomes \x0a.
        if (c >= 0x20 && c < 0x7f && c != '\\') {
            out += ch;
            continue;
        }
        out += "\\x";
        out += kHex[c >> 4];
        out += kHex[c & 0xf];
    }
    return out;
}

std::string address(std::string_view url) {
    if (url.empty()) return "(no address)";
    const size_t sep = url.find("://");
    const std::string_view scheme = url.substr(0, sep);
    const bool schemeOk = sep != std::string_view::npos && sep > 0 &&
                          scheme.find_first_not_of("abcdefghijklmnopqrstuvwxyz"
                                                   "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+.-") ==
                              std::string_view::npos;
    if (!schemeOk) return "(not a web address)";
    std::string_view host = url.substr(sep + 3);
    // The path is cut off before the '@' is sought, since a path may hold one too: u:p@host:80/x
    // becomes u:p@host:80, then host:80, then host.
    host = host.substr(0, host.find_first_of("/?#"));
    if (const size_t at = host.rfind('@'); at != std::string_view::npos) host = host.substr(at + 1);
    // The port goes too; a bracketed IPv6 host keeps its brackets.
    const size_t end = host.rfind(']');
    // The port's colon is sought from the closing bracket on: in [::1]:80 that is position 4, so
    // the colon at 5 is found and [::1] stays.
    host = host.substr(0, host.find(':', end == std::string_view::npos ? 0 : end));
    return escaped(scheme) + "://" + escaped(host);
}

int errorCount() {
    return gErrors.load();
}
void resetErrorCount() {
    gErrors = 0;
}

}  // namespace zb::log
