// The server's log on stderr: one line per event, each with its UTC time (RFC 3339, milliseconds)
// and a level, written in one call so lines from several threads never interleave. Nothing
// personal goes in: no client address, player id, name or score.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace zabolin::server {

enum class LogLevel { Info, Warn, Error };

// "2026-12-31T20:23:42.123Z"
std::string rfc3339Millis(std::chrono::system_clock::time_point t);
// "<time> <level> <text>\n"
std::string logLineText(std::chrono::system_clock::time_point t, LogLevel level,
                        std::string_view text);
// Now, to stderr.
void logLine(LogLevel level, std::string_view text);

}  // namespace zabolin::server
