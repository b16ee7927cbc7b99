// Picture files the game writes or receives: what a PNG or JPEG holds, read from its first bytes
// without decoding it; a picture saved as a PNG without alpha channel under a temporary name and
// renamed into place, so a file is either whole or absent; and the capture of the screen into
// such a file, told to a callback as the engine's other timed work is.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zb {

class Node;

enum class PictureFormat { Png, Jpeg };

struct PictureHeader {
    PictureFormat format = PictureFormat::Png;
    int width = 0;  // pixels
    int height = 0;
    bool alpha = false;  // an alpha channel (or a transparent palette entry) is declared
};

// The format and size the bytes declare: a PNG by its signature and IHDR chunk, a JPEG by its
// start marker and first frame header. Anything else, or a header cut short, gives nullopt.
std::optional<PictureHeader> readPictureHeader(std::string_view bytes);

// Loads the picture file at `source` and writes it to `target` as a PNG without alpha channel,
// readable by the owner only. Written next to `target` under a temporary name and renamed over
// it, so a failed write leaves the old file (or none) and no partial one. False with `error`.
bool copyPictureAsPng(const std::string& source, const std::string& target, std::string& error);

// (succeeded, the file's full path)
using CaptureDone = std::function<void(bool, const std::string&)>;

// Draws the screen as it stands once the current frame's input and timers have run, and saves it
// to `target` as copyPictureAsPng does. `done` runs on the frame thread right after, unless
// `owner` has left the tree by then. Fails (done(false, target)) when nothing is drawn.
void captureScreen(Node& owner, const std::string& target, CaptureDone done);

}  // namespace zb
