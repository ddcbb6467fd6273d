#include "monitor/picture/ThermalPicture.h"

#include "compose/Fonts.h"
#include "compose/Legend.h"
#include "compose/PictureComposer.h"
#include "pipeline/ColorMap.h"
#include "pipeline/MLX90640.h"

#include <QSysInfo>
#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

const QColor kBackground(0x20, 0x20, 0x20);
const QColor kLegendText(255, 255, 255);
constexpr int kLabelCount = 6;
constexpr int kBarLeft = 6;
constexpr int kBarWidth = 14;
constexpr int kBarTop = 10;
constexpr int kBarBottomMargin = 20;  // room for the unit below the lowest label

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

std::vector<TRegionMark> ServiceRegionMarks(const std::vector<TRegion> &regions) {
    std::vector<TRegionMark> marks;
    marks.reserve(regions.size());
    for (const TRegion &region : regions) {
        TRegionMark &mark = marks.emplace_back();
        mark.Shape = region;
        // Its configured name, and the surface it was given, as the window labels it.
        mark.Label = QString::fromStdString(region.Name) + RegionSurfaceSuffix(region, 1);
    }
    return marks;
}

QImage ComposeThermalImage(const TMLX90640Published &frame, const std::vector<TRegion> &regions,
                           const TVisibleLayer *visible) {
    // The service's image objects publish no bitmap (nor the picture's temperatures):
    // drawn here, for this picture only, with the temperatures where the Blend mask
    // reads them.
    const bool fused = visible && visible->Drawn();
    TPictureValues values;
    const TBitmap24 source = fused && frame.Picture.Empty() ? TMLX90640::DrawPicture(frame, values)
                                                            : TMLX90640::DrawPicture(frame);
    if (source.Empty())
        return {};
    TPictureScene scene;
    scene.Regions = ServiceRegionMarks(regions);
    if (visible) {
        scene.Visible = *visible;
        scene.Visible.Values = frame.Picture.Empty() ? &values : &frame.Picture;
    }

    // The legend stays the same while the colour range does: its side of the picture
    // (background, bar, labels) is painted once per range and thread, and each picture
    // starts from a copy of it.
    struct TLegendSide {
        QSize Size;
        std::vector<std::string> Labels;
        TColorTable Colors;
        QImage Image;
    };
    thread_local TLegendSide side;
    const QSize size(source.Width() + kLegendWidth, source.Height());
    std::vector<std::string> labels =
        LegendLabels(frame.Picture.LowerLimit, frame.Picture.UpperLimit, kLabelCount);
    const TColorTable &colors = frame.Picture.Colors;
    if (side.Image.isNull() || side.Size != size || side.Labels != labels ||
        side.Colors.Produces != colors.Produces ||
        std::memcmp(side.Colors.Words, colors.Words, sizeof colors.Words) != 0) {
        QImage legend(size, QImage::Format_RGB32);
        legend.fill(kBackground);
        TLegendStyle style;
        style.Bar = QRect(source.Width() + kBarLeft, kBarTop, kBarWidth,
                          source.Height() - kBarBottomMargin - kBarTop);
        style.LabelsLeft = source.Width() + kBarLeft + kBarWidth + 5;
        style.Font = WindowFont(12, true);
        style.Text = kLegendText;
        style.Frame = true;
        style.Ticks = true;
        style.Unit = QStringLiteral("°C");
        QStringList texts;
        for (const std::string &label : labels)
            texts << QString::fromStdString(label);
        PaintLegend(legend, style, colors, texts);
        side = {size, std::move(labels), colors, std::move(legend)};
    }
    // The picture is composed in place, left of the legend's side: the same pixels as
    // composing it apart and drawing it into a copy of the legend, without a second
    // picture. The image is this thread's own again once its last user let it go.
    thread_local QImage kept;
    if (kept.size() != size || kept.format() != side.Image.format() || !kept.isDetached())
        kept = QImage(size, side.Image.format());
    uchar *bits = kept.bits();  // written before it is shared, not copied
    const qsizetype stride = kept.bytesPerLine();
    const uchar *legend = side.Image.constBits();
    const qsizetype legendStride = side.Image.bytesPerLine();
    const size_t pictureBytes = size_t(source.Width()) * sizeof(QRgb);
    const size_t legendBytes = size_t(size.width() - source.Width()) * sizeof(QRgb);
    for (int y = 0; y < source.Height(); ++y) {
        uchar *row = bits + y * stride;
        BgrRowToRgb32(source.ScanLine(y), reinterpret_cast<QRgb *>(row), source.Width());
        std::memcpy(row + pictureBytes, legend + y * legendStride + pictureBytes, legendBytes);
    }
    QImage picture(bits, source.Width(), source.Height(), stride, QImage::Format_RGB32);
    ComposeOverlays(picture, picture, scene);
    return kept;
}

TBitmap24 ComposeThermalPicture(const TMLX90640Published &frame, const std::vector<TRegion> &regions,
                                const TVisibleLayer *visible) {
    const QImage image = ComposeThermalImage(frame, regions, visible);
    TBitmap24 out;
    if (image.isNull())
        return out;
    out.SetSize(image.width(), image.height());
    CopyToBgr24(image, out.Bits(), size_t(out.BytesPerLine()));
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

// Compresses height rows of `components` bytes a pixel in `space`; row(y) gives row
// y's bytes.
template <class TRow>
std::string Compress(int width, int height, int components, J_COLOR_SPACE space, int quality, TRow row) {
    const auto error = std::make_unique<TJpegError>();
    const auto info = std::make_unique<jpeg_compress_struct>();
    info->err = jpeg_std_error(&error->Manager);
    error->Manager.error_exit = OnJpegError;
    if (setjmp(error->Jump)) {
        jpeg_destroy_compress(info.get());
        std::free(error->Buffer);
        return {};
    }
    jpeg_create_compress(info.get());
    jpeg_mem_dest(info.get(), &error->Buffer, &error->Size);
    info->image_width = JDIMENSION(width);
    info->image_height = JDIMENSION(height);
    info->input_components = components;
    info->in_color_space = space;
    jpeg_set_defaults(info.get());
    jpeg_set_quality(info.get(), std::clamp(quality, 1, 100), TRUE);
    jpeg_start_compress(info.get(), TRUE);
    while (info->next_scanline < info->image_height) {
        JSAMPROW rows[1] = {const_cast<JSAMPROW>(row(int(info->next_scanline)))};
        jpeg_write_scanlines(info.get(), rows, 1);
    }
    jpeg_finish_compress(info.get());
    std::string out(reinterpret_cast<const char *>(error->Buffer), error->Size);
    jpeg_destroy_compress(info.get());
    std::free(error->Buffer);
    return out;
}

}  // namespace

std::string EncodeJpeg(const TBitmap24 &bitmap, int quality) {
    if (bitmap.Empty())
        return {};
    std::vector<uint8_t> rgb(size_t(bitmap.Width()) * 3);
    return Compress(bitmap.Width(), bitmap.Height(), 3, JCS_RGB, quality, [&](int y) {
        const uint8_t *bgr = bitmap.ScanLine(y);
        for (size_t x = 0; x < size_t(bitmap.Width()); ++x) {
            rgb[3 * x] = bgr[3 * x + 2];
            rgb[3 * x + 1] = bgr[3 * x + 1];
            rgb[3 * x + 2] = bgr[3 * x];
        }
        return static_cast<const uint8_t *>(rgb.data());
    });
}

std::string EncodeJpeg(const QImage &image, int quality) {
    if (image.isNull())
        return {};
    // A 32-bit pixel 0xffRRGGBB lies in memory as B, G, R, X on a little-endian
    // machine: libjpeg converts it as it converts the three bytes R, G, B.
    const QImage rgb32 = image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32
                             ? image
                             : image.convertToFormat(QImage::Format_RGB32);
    const J_COLOR_SPACE space = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? JCS_EXT_BGRX : JCS_EXT_XRGB;
    return Compress(rgb32.width(), rgb32.height(), 4, space, quality,
                    [&](int y) { return static_cast<const uint8_t *>(rgb32.constScanLine(y)); });
}
