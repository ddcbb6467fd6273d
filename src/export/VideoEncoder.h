#pragma once
// Video files of finished RGB pictures, each with its presentation time, through
// FFmpeg's libraries: MP4 (H.264 by libx264, yuv420p) or animated GIF. The file is
// written beside its name and takes the name only when Finish succeeds.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

enum class TVideoFormat { Mp4, Gif };

// How the pictures handed over hold their pixels: 8-bit R, G, B, or one native-endian
// 32-bit word 0xffRRGGBB per pixel (QImage's RGB32).
enum class TVideoPixels { Rgb24, Rgb32 };

// By the name's extension (.mp4, .gif; any case); nothing for any other.
std::optional<TVideoFormat> VideoFormatOfPath(const std::string &path);

class TVideoEncoder {
public:
    TVideoEncoder();
    ~TVideoEncoder();  // an unfinished file is removed
    TVideoEncoder(const TVideoEncoder &) = delete;
    TVideoEncoder &operator=(const TVideoEncoder &) = delete;

    // Creates the file for pictures of width x height (even sizes for MP4). False with
    // a message when the file or the encoder cannot be made.
    bool Open(const std::string &path, TVideoFormat format, int width, int height, std::string *error,
              TVideoPixels pixels = TVideoPixels::Rgb24);
    // One picture in the layout given to Open, `stride` bytes per row, shown from
    // `seconds` after the video's start (times that do not grow are moved just past
    // the one before).
    bool AddFrame(const uint8_t *pixels, int stride, double seconds, std::string *error);
    // Writes what the encoder holds and the file's end, and gives it its name. The
    // last picture is shown as long as the one before it (1/8 s for a single one).
    bool Finish(std::string *error);

    int Frames() const;

private:
    struct TState;
    std::unique_ptr<TState> f;
};
