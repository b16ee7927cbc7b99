#include "engine/picture_file.h"

#include <SDL.h>
#include <SDL_image.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/director.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/renderer.h"

namespace zb {
namespace {

uint32_t bigEndian32(std::string_view b, size_t at) {
    return static_cast<uint32_t>(static_cast<unsigned char>(b[at])) << 24 |
           static_cast<uint32_t>(static_cast<unsigned char>(b[at + 1])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(b[at + 2])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(b[at + 3]));
}
unsigned bigEndian16(std::string_view b, size_t at) {
    return static_cast<unsigned>(static_cast<unsigned char>(b[at])) << 8 |
           static_cast<unsigned char>(b[at + 1]);
}

constexpr std::string_view kPngSignature{"\x89PNG\r\n\x1a\n", 8};
constexpr uint32_t kMaxPngSide = 0x7fffffff;  // the format's own bound

std::optional<PictureHeader> readPng(std::string_view b) {
    // Signature, then the IHDR chunk: length 13, type, width, height, depth, colour type, ...
    if (b.size() < 8 + 8 + 13 || b.substr(12, 4) != "IHDR" || bigEndian32(b, 8) != 13)
        return std::nullopt;
    const uint32_t w = bigEndian32(b, 16), h = bigEndian32(b, 20);
    if (w == 0 || h == 0 || w > kMaxPngSide || h > kMaxPngSide) return std::nullopt;
    const unsigned colourType = static_cast<unsigned char>(b[25]);
    // 4 grey + alpha, 6 RGBA; a palette (3) or plain colours with a tRNS chunk are transparent
    // too, and that chunk comes before the first IDAT.
    bool alpha = colourType == 4 || colourType == 6;
    for (size_t at = 8; !alpha && at + 8 <= b.size();) {
        const uint32_t length = bigEndian32(b, at);
        const std::string_view type = b.substr(at + 4, 4);
        if (type == "tRNS") alpha = true;
        if (type == "IDAT" || length > b.size()) break;
        at += 12 + static_cast<size_t>(length);
    }
    return PictureHeader{PictureFormat::Png, static_cast<int>(w), static_cast<int>(h), alpha};
}

// Start-of-frame markers: every SOFn except the DHT (C4), JPG (C8) and DAC (CC) markers.
bool isStartOfFrame(unsigned marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

std::optional<PictureHeader> readJpeg(std::string_view b) {
    size_t at = 2;  // after the start-of-image marker
    while (at + 4 <= b.size()) {
        if (static_cast<unsigned char>(b[at]) != 0xFF) return std::nullopt;
        const unsigned marker = static_cast<unsigned char>(b[at + 1]);
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // no length follows
            at += 2;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA) return std::nullopt;  // image data before a frame
        const unsigned length = bigEndian16(b, at + 2);
        if (length < 2) return std::nullopt;
        if (isStartOfFrame(marker)) {
            // length, precision, height, width
            if (at + 9 > b.size() || length < 7) return std::nullopt;
            const int h = static_cast<int>(bigEndian16(b, at + 5));
            const int w = static_cast<int>(bigEndian16(b, at + 7));
            if (w == 0 || h == 0) return std::nullopt;
            return PictureHeader{PictureFormat::Jpeg, w, h, false};
        }
        at += 2 + length;
    }
    return std::nullopt;
}

// `dir/.name-XXXXXX` beside the target, so the rename never crosses a file system.
std::string temporaryBeside(const std::string& target) {
    const size_t slash = target.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "." : target.substr(0, slash);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    return dir + "/." + name + "-XXXXXX";
}

// Writes the surface as an RGB PNG to a private temporary file, makes it durable and renames it
// over `target`.
bool savePngAtomically(SDL_Surface* surface, const std::string& target, std::string& error) {
    SDL_Surface* rgb = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_RGB24, 0);
    if (!rgb) {
        error = SDL_GetError();
        return false;
    }
    std::string tmp = temporaryBeside(target);
    const int fd = ::mkstemp(tmp.data());  // mode 0600
    if (fd < 0) {
        error = std::strerror(errno);
        SDL_FreeSurface(rgb);
        return false;
    }
    FILE* file = ::fdopen(fd, "wb");
    SDL_RWops* rw = file ? SDL_RWFromFP(file, SDL_FALSE) : nullptr;
    bool ok = rw && IMG_SavePNG_RW(rgb, rw, 0) == 0;
    if (!ok) error = rw ? IMG_GetError() : std::strerror(errno);
    if (rw) SDL_RWclose(rw);
    SDL_FreeSurface(rgb);
    // A full disk may only show when the buffered bytes are flushed and synced.
    if (ok && (std::fflush(file) != 0 || ::fsync(fd) != 0)) {
        error = std::strerror(errno);
        ok = false;
    }
    if (file ? std::fclose(file) != 0 : ::close(fd) != 0) {
        if (ok) error = std::strerror(errno);
        ok = false;
    }
    if (ok && ::rename(tmp.c_str(), target.c_str()) != 0) {
        error = std::strerror(errno);
        ok = false;
    }
    if (!ok) ::unlink(tmp.c_str());
    return ok;
}

bool fail(const std::string& target, const std::string& why, std::string& error) {
    error = why;
    ZB_LOGW("cannot save the picture %s: %s", target.c_str(), why.c_str());
    return false;
}

}  // namespace

std::optional<PictureHeader> readPictureHeader(std::string_view bytes) {
    if (bytes.substr(0, kPngSignature.size()) == kPngSignature) return readPng(bytes);
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xFF\xD8\xFF") return readJpeg(bytes);
    return std::nullopt;
}

bool copyPictureAsPng(const std::string& source, const std::string& target, std::string& error) {
    SDL_Surface* s = IMG_Load(source.c_str());
    if (!s)
        return fail(target, std::string("cannot read ") + source + ": " + IMG_GetError(), error);
    std::string why;
    const bool ok = savePngAtomically(s, target, why);
    SDL_FreeSurface(s);
    return ok || fail(target, why, error);
}

void captureScreen(Node& owner, const std::string& target, CaptureDone done) {
    // A timer of the owner: it dies with the owner, so `done` never reaches a scene that has gone.
    owner.scheduleOnce(
        [target, done = std::move(done)](float) {
            Director* d = Director::get();
            Renderer* r = d ? d->renderer() : nullptr;
            std::string why = "nothing is drawn in this run";
            SDL_Surface* frame = nullptr;
            if (r) {
                d->render();
                frame = r->readFrame();
                if (!frame) why = "the frame could not be read back";
            }
            const bool ok = frame && savePngAtomically(frame, target, why);
            if (frame) SDL_FreeSurface(frame);
            if (!ok) ZB_LOGW("cannot capture the screen into %s: %s", target.c_str(), why.c_str());
            done(ok, target);
        },
        0.0f, "zb.captureScreen");
}

}  // namespace zb
