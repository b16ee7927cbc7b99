// The one logger of the program: levelled lines on stderr, and a count of errors that the
// --report file shows. Every layer logs through it. A player's terminal gets warnings and errors
// only; the game's own account of what it does (info, debug) is shown with --verbose.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace zb::log {

enum class Level { Debug, Info, Warn, Error };

// The least level written to stderr (Warn unless set).
void setLevel(Level level);
void message(Level level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
int errorCount();
void resetErrorCount();
// Also hands every line, whatever the level on stderr, to `sink` (tests read the log this way);
// an empty function removes it. Set it on the thread that logs.
using Sink = std::function<void(Level, const std::string& line)>;
void setSink(Sink sink);

// What an address or text from outside the game (a server's reply, a picture's address) may
// show in the log: a server could put a name and password, a player's id or terminal escape
// codes into it. `address` gives its scheme and host at most ("http://host"); `escaped` writes
// every byte that is not printable ASCII as \xNN. Use them wherever such a text is logged.
std::string address(std::string_view url);
std::string escaped(std::string_view text);

#define ZB_LOGD(...) ::zb::log::message(::zb::log::Level::Debug, __VA_ARGS__)
#define ZB_LOGI(...) ::zb::log::message(::zb::log::Level::Info, __VA_ARGS__)
#define ZB_LOGW(...) ::zb::log::message(::zb::log::Level::Warn, __VA_ARGS__)
#define ZB_LOGE(...) ::zb::log::message(::zb::log::Level::Error, __VA_ARGS__)

}  // namespace zb::log
