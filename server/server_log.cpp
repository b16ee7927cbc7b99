/*
 * Builds each log line whole, from a UTC timestamp, a level word and the text, then hands it to
 * stderr in one write, so concurrent workers don't interleave its pieces.
 */
#include "server/server_log.h"

#include <unistd.h>

#include <cstdio>
#include <ctime>

namespace zabolin::server {

std::string rfc3339Millis(std::chrono::system_clock::time_point t) {
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(t.time_since_epoch()).count();
    // Rounds down, also before 1970, so the milliseconds stay 0 to 999: -1 ms gives second -1 and
    // 999, where plain division would give 0 and -1.
    const auto wholeSeconds = static_cast<time_t>(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
    std::tm utc{};
    // Fills the caller's own struct; gmtime's shared one could be overwritten by another thread.
    gmtime_r(&wholeSeconds, &utc);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                  static_cast<int>(ms - static_cast<long long>(wholeSeconds) * 1000));
    return text;
}

std::string logLineText(std::chrono::system_clock::time_point t, LogLevel level,
                        std::string_view text) {
    const char* word = level == LogLevel::Info ? "info" : level == LogLevel::Warn ? "warn" : "error";
    std::string line = rfc3339Millis(t);
    line += ' ';
    line += word;
    line += ' ';
    line += text;
    line += '\n';
    return line;
}

void logLine(LogLevel level, std::string_view text) {
    const std::string line = logLineText(std::chrono::system_clock::now(), level, text);
    // A failed write is dropped: logging never stops the caller.
    if (::write(STDERR_FILENO, line.data(), line.size()) < 0) return;
}

}  // namespace zabolin::server
