#pragma once
// Video files of finished RGB pictures, each with its presentation time, through
// FFmpeg's libraries: MP4 (H.264 by libx264, yuv420p, its index before the pictures
// so that a browser plays it while loading) or animated GIF (one palette for the
// whole animation, made from the first picture by libavfilter's palettegen, and
// applied without dithering, so what stays still in the pictures stays still in the
// GIF). The file is written beside its name and takes the name only when Finish
// succeeds.
//
// Players show at most 60 pictures a second of an MP4 and at most 50 of a GIF (a
// GIF's delays are whole hundredths, and players slow down those under 2/100 s):
// of faster pictures, those due within the same 1/60 s (1/50 s) as the one before
// are left out, evenly, and the video keeps its duration.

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
    // `seconds` after the video's start (left out when due within the same 1/60 s or
    // 1/50 s as the picture before it; times that still do not grow are moved just
    // past the one before).
    bool AddFrame(const uint8_t *pixels, int stride, double seconds, std::string *error);
    // Writes what the encoder holds and the file's end, and gives it its name. The
    // last picture is shown as long as the pictures handed over came (until one
    // picture interval after the last one handed over; 1/8 s for a single one).
    bool Finish(std::string *error);

    int Frames() const;  // the pictures in the file

private:
    struct TState;
    std::unique_ptr<TState> f;
};
