#include "monitor/ThermalPicture.h"

#include "monitor/BitmapText.h"
#include "pipeline/ColorMap.h"
#include "pipeline/MLX90640.h"

#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

constexpr int32_t kOutline = 0xFFFFFF;
constexpr int32_t kLegendText = 0xFFFFFF;
constexpr int kLabelCount = 6;
constexpr int kBarLeft = 6;
constexpr int kBarWidth = 14;
constexpr int kBarTop = 10;
constexpr int kBarBottomMargin = 20;  // room for the unit below the lowest label

void DrawRegion(TBitmap24 &bitmap, const TRegion &region, int width, int height) {
    switch (region.Kind) {
    case RK_Box: DrawRectangle(bitmap, region.A.x, region.A.y, region.B.x, region.B.y, kOutline); break;
    case RK_Line:
        ForEachRegionPixel(region, width, height, [&](int x, int y) { PutPixel(bitmap, x, y, kOutline); });
        break;
    case RK_Spot:
        for (int d = -4; d <= 4; ++d)
            if (d < -1 || d > 1) {
                PutPixel(bitmap, region.A.x + d, region.A.y, kOutline);
                PutPixel(bitmap, region.A.x, region.A.y + d, kOutline);
            }
        break;
    }
    // The name above the region's top-left corner (below it at the top edge).
    const int x = std::min(region.A.x, region.B.x);
    const int top = std::min(region.A.y, region.B.y);
    const int y = top >= kGlyphHeight + 3 ? top - kGlyphHeight - 2 : std::max(region.A.y, region.B.y) + 3;
    DrawOutlinedText(bitmap, std::clamp(x, 1, width - 1), y, region.Name, kOutline);
}

void DrawLegend(TBitmap24 &bitmap, const TPictureValues &picture, int left) {
    const int bottom = bitmap.Height() - kBarBottomMargin - 1;
    const int span = std::max(1, bottom - kBarTop);
    for (int y = kBarTop; y <= bottom; ++y) {
        // Top: the upper limit (grey value 255); bottom: the lower (0).
        const int gray = int(std::lround(255.0 * (bottom - y) / span));
        const int32_t color = picture.Colors.Produces ? picture.Colors.Words[gray] : gray * 0x010101;
        for (int x = 0; x < kBarWidth; ++x)
            bitmap.SetPixel(left + kBarLeft + x, y, color);
    }
    DrawRectangle(bitmap, left + kBarLeft - 1, kBarTop - 1, left + kBarLeft + kBarWidth, bottom + 1,
                  0x808080);
    const std::vector<std::string> labels = LegendLabels(picture.LowerLimit, picture.UpperLimit, kLabelCount);
    for (int i = 0; i < kLabelCount; ++i) {
        const int y = kBarTop + i * span / (kLabelCount - 1);
        const int textTop = std::clamp(y - kGlyphHeight / 2, 1, bitmap.Height() - kGlyphHeight - 1);
        PutPixel(bitmap, left + kBarLeft + kBarWidth + 1, y, kLegendText);
        PutPixel(bitmap, left + kBarLeft + kBarWidth + 2, y, kLegendText);
        DrawText(bitmap, left + kBarLeft + kBarWidth + 5, textTop, labels[size_t(i)], kLegendText);
    }
    DrawText(bitmap, left + kBarLeft + kBarWidth + 5, bitmap.Height() - kGlyphHeight - 1, "°C", kLegendText);
}

}  // namespace

std::vector<std::string> LegendLabels(double lower, double upper, int count) {
    std::vector<std::string> labels;
    for (int i = 0; i < count; ++i) {
        const double t = count > 1 ? upper - (upper - lower) * i / (count - 1) : upper;
        char text[32];
        std::snprintf(text, sizeof text, "%.1f", std::isfinite(t) ? t : 0.0);
        labels.emplace_back(std::strcmp(text, "-0.0") == 0 ? "0.0" : text);
    }
    return labels;
}

TBitmap24 ComposeThermalPicture(const TMLX90640Published &frame, const std::vector<TRegion> &regions) {
    const TBitmap24 &source = frame.BmpPic;
    TBitmap24 out(source.Width() + kLegendWidth, source.Height());
    out.Fill(0x202020);
    const size_t rowBytes = size_t(source.Width()) * 3;
    for (int y = 0; y < source.Height(); ++y)
        std::memcpy(out.ScanLine(y), source.ScanLine(y), rowBytes);
    for (const TRegion &region : regions)
        DrawRegion(out, region, source.Width(), source.Height());
    DrawLegend(out, frame.Picture, source.Width());
    return out;
}

namespace {

// On the heap: what libjpeg changes between setjmp and a longjmp must not live in
// the function's own (non-volatile) locals.
struct TJpegError {
    jpeg_error_mgr Manager;
    std::jmp_buf Jump;
    unsigned char *Buffer = nullptr;
    unsigned long Size = 0;
};

void OnJpegError(j_common_ptr info) {
    std::longjmp(reinterpret_cast<TJpegError *>(info->err)->Jump, 1);
}

}  // namespace

std::string EncodeJpeg(const TBitmap24 &bitmap, int quality) {
    if (bitmap.Empty())
        return {};
    const auto error = std::make_unique<TJpegError>();
    const auto info = std::make_unique<jpeg_compress_struct>();
    info->err = jpeg_std_error(&error->Manager);
    error->Manager.error_exit = OnJpegError;
    std::vector<uint8_t> row(size_t(bitmap.Width()) * 3);
    if (setjmp(error->Jump)) {
        jpeg_destroy_compress(info.get());
        std::free(error->Buffer);
        return {};
    }
    jpeg_create_compress(info.get());
    jpeg_mem_dest(info.get(), &error->Buffer, &error->Size);
    info->image_width = JDIMENSION(bitmap.Width());
    info->image_height = JDIMENSION(bitmap.Height());
    info->input_components = 3;
    info->in_color_space = JCS_RGB;
    jpeg_set_defaults(info.get());
    jpeg_set_quality(info.get(), std::clamp(quality, 1, 100), TRUE);
    jpeg_start_compress(info.get(), TRUE);
    while (info->next_scanline < info->image_height) {
        const uint8_t *bgr = bitmap.ScanLine(int(info->next_scanline));
        for (size_t x = 0; x < size_t(bitmap.Width()); ++x) {
            row[3 * x] = bgr[3 * x + 2];
            row[3 * x + 1] = bgr[3 * x + 1];
            row[3 * x + 2] = bgr[3 * x];
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(info.get(), rows, 1);
    }
    jpeg_finish_compress(info.get());
    std::string out(reinterpret_cast<const char *>(error->Buffer), error->Size);
    jpeg_destroy_compress(info.get());
    std::free(error->Buffer);
    return out;
}
