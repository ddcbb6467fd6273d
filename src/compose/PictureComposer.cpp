#include "compose/PictureComposer.h"

#include "fusion/MapVisible.h"
#include "pipeline/Bitmap24.h"
#include "pipeline/PictureGrid.h"

#include <QPainter>
#include <QtEndian>

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__x86_64__)
#include <tmmintrin.h>
#endif

fusion::TFusionSettings FusionSettings(const TVisibleLayer &layer, int width, int height) {
    fusion::TFusionSettings s;
    s.mode = layer.Mode;
    s.opacityPercent = std::clamp(layer.AmountPercent, 0, 100);
    s.mask = layer.Mask;
    s.threshold = layer.Threshold;
    s.thermalInset = layer.ThermalInset;
    s.inset.x = qRound(layer.Inset.x() * width);
    s.inset.y = qRound(layer.Inset.y() * height);
    s.inset.width = qRound(layer.Inset.width() * width);
    s.inset.height = qRound(layer.Inset.height() * height);
    s.edgeStrengthPercent = std::clamp(layer.EdgeStrengthPercent, 0, 100);
    return s;
}

namespace {

// The picture's temperatures at each of its width x height pixels, read nearest from
// `values` (which may have another grid); empty when there are none.
std::vector<double> TemperaturesAt(const TPictureValues *values, int width, int height) {
    std::vector<double> temps;
    if (!values || values->Empty() || values->TemperatureStep ||
        values->Temps.size() < static_cast<size_t>(values->Width) * values->Height)
        return temps;
    if (values->Width == width && values->Height == height)
        return values->Temps;
    temps.resize(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        const int sy =
            std::min(values->Height - 1, static_cast<int>((2LL * y + 1) * values->Height / (2LL * height)));
        for (int x = 0; x < width; ++x) {
            const int sx =
                std::min(values->Width - 1, static_cast<int>((2LL * x + 1) * values->Width / (2LL * width)));
            temps[static_cast<size_t>(y) * width + x] = values->Temperature(sx, sy);
        }
    }
    return temps;
}

// The camera's frame mapped onto a picture's grid, kept while the same frame is fused
// with the same alignment at the same size: a camera gives a frame for every two or
// three thermal pictures, and the mapping costs more than the fusion itself. One per
// thread, as the composer may run on several.
struct TMappedCamera {
    qint64 key = 0;  // the frame's QImage::cacheKey (0: nothing kept)
    fusion::TAlignment alignment;
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;  // B, G, R, 255 each
};

const std::vector<uint8_t> &MappedCamera(const TVisibleLayer &layer, int w, int h) {
    thread_local TMappedCamera kept;
    const qint64 key = layer.Image.cacheKey();
    if (kept.key == key && kept.width == w && kept.height == h && kept.alignment == layer.Alignment)
        return kept.pixels;
    kept.key = 0;
    kept.pixels.resize(static_cast<size_t>(w) * h * 4);
    const QImage camera = layer.Image.convertToFormat(QImage::Format_RGB888);
    fusion::MapVisibleToThermal(camera.constBits(), camera.width(), camera.height(),
                                static_cast<int>(camera.bytesPerLine()), layer.Alignment, kept.pixels.data(),
                                w, h, nullptr, fusion::TPixelLayout::Bgrx32);
    kept.key = key;
    kept.width = w;
    kept.height = h;
    kept.alignment = layer.Alignment;
    return kept.pixels;
}

}  // namespace

void PaintVisibleLayer(QImage &picture, const TVisibleLayer &layer) {
    if (picture.isNull() || !layer.Drawn())
        return;
    const int w = picture.width(), h = picture.height();
    const size_t pixels = static_cast<size_t>(w) * h;
    // Fused in place, in the picture's own 32-bit pixels (bytes B, G, R, 255 on this
    // little-endian machine), with the camera mapped onto the same grid and layout:
    // no picture converted and back for every frame.
    static_assert(std::endian::native == std::endian::little, "32-bit RGB pixels as B, G, R, 255 bytes");
    if (picture.format() != QImage::Format_RGB32) {
        const qreal ratio = picture.devicePixelRatio();
        picture = picture.convertToFormat(QImage::Format_RGB32);
        picture.setDevicePixelRatio(ratio);
    }
    const std::vector<uint8_t> &visible = MappedCamera(layer, w, h);
    // Only a Blend with a mask reads the temperatures.
    const bool masked = layer.Mode == TFusionMode::Blend && layer.Mask != TBlendMask::Everywhere;
    std::vector<double> resampled;
    const double *temps = nullptr;
    if (masked && layer.Values && layer.Values->Width == w && layer.Values->Height == h &&
        !layer.Values->TemperatureStep && layer.Values->Temps.size() >= pixels)
        temps = layer.Values->Temps.data();  // the picture's own grid: read in place
    else if (masked) {
        resampled = TemperaturesAt(layer.Values, w, h);
        temps = resampled.empty() ? nullptr : resampled.data();
    }
    // (bits() copies a picture that is shared: then the copy is fused.)
    uint8_t *bits = picture.bits();
    fusion::TFusionInput in;
    in.thermal = bits;
    in.visible = visible.data();
    in.temperatures = temps;
    in.width = w;
    in.height = h;
    in.layout = fusion::TPixelLayout::Bgrx32;
    in.rowBytes = static_cast<int>(picture.bytesPerLine());
    const fusion::TFusionSettings settings = FusionSettings(layer, w, h);
    // One fuser per thread keeps its scratch rows between pictures.
    thread_local fusion::TFuser fuser;
    if (!fuser.Fuse(in, settings, bits))
        return;  // settings out of range: the false colours stay as they are (Fuse wrote nothing)
    if (layer.Mode == TFusionMode::PictureInPicture && settings.inset.width > 1 &&
        settings.inset.height > 1) {
        // The inset's frame, so the corner reads as a picture of its own.
        QPainter p(&picture);
        p.setPen(QPen(Qt::white, 0));
        p.drawRect(
            QRect(settings.inset.x, settings.inset.y, settings.inset.width - 1, settings.inset.height - 1));
    }
}

void ComposeOverlays(QImage &picture, QImage &surface, const TPictureScene &scene) {
    if (picture.isNull())
        return;
    PaintVisibleLayer(picture, scene.Visible);
    if (scene.Isotherm && scene.Isotherm->Values)
        PaintIsothermOver(picture, *scene.Isotherm->Values, scene.Isotherm->Low, scene.Isotherm->High);
    const std::vector<TPictureLabel> labels = SceneLabels(scene, QSize(picture.width(), picture.height()));
    PaintLeaderLines(surface, labels);
    if (scene.Targets)
        PaintTargetCrosses(surface, scene.Targets->Crosses, scene.Targets->Params);
    PaintRegionShapes(surface, scene.Regions);
    PaintLabels(surface, labels);
    if (scene.AlarmFrame)
        PaintAlarmFrame(surface);
    if (scene.NoSignal)
        PaintNoSignalMark(picture, surface, scene.NoSignal->Title, scene.NoSignal->LastFrame);
}

std::vector<TPictureLabel> SceneLabels(const TPictureScene &scene, QSize picture) {
    std::vector<TPictureLabel> labels;
    if (!scene.Targets && scene.Regions.empty())
        return labels;
    std::vector<QRect> markers;
    if (scene.Targets)
        AppendTargetLabels(scene.Targets->Crosses, scene.Targets->Texts, scene.Targets->Params, labels,
                           markers);
    AppendRegionLabels(scene.Regions, labels, markers);
    PlaceLabels(labels, markers, picture);
    return labels;
}

namespace {

// Blue, green, red in memory read as one little-endian word are the colour's low
// three bytes; the last pixel is read byte by byte (nothing after it).
void BgrRowToRgb32Plain(const uint8_t *src, QRgb *dst, int from, int width) {
    for (int x = from; x + 1 < width; ++x) {
        uint32_t word;
        std::memcpy(&word, src + 3 * x, sizeof word);
        dst[x] = 0xFF000000u | (qFromLittleEndian(word) & 0x00FFFFFFu);
    }
    if (from < width) {
        const uint8_t *last = src + 3 * (width - 1);
        dst[width - 1] = 0xFF000000u | QRgb(last[2]) << 16 | QRgb(last[1]) << 8 | QRgb(last[0]);
    }
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// Four pixels at a time: 16 bytes read, the 12 of four pixels spread into four words.
// A read takes 4 bytes past its pixels, so the last pixels of a row go the plain way.
__attribute__((target("ssse3"))) int BgrRowToRgb32Ssse3(const uint8_t *src, QRgb *dst, int width) {
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i opaque = _mm_set1_epi32(int(0xFF000000u));
    int x = 0;
    for (; 3 * x + 16 <= 3 * width; x += 4) {
        const __m128i bgr = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + 3 * x));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + x),
                         _mm_or_si128(_mm_shuffle_epi8(bgr, spread), opaque));
    }
    return x;
}

bool HaveSsse3() {
    static const bool have = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("ssse3") != 0;
    }();
    return have;
}
#endif

}  // namespace

void BgrRowToRgb32(const uint8_t *src, QRgb *dst, int width) {
    int from = 0;
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    if (HaveSsse3())
        from = BgrRowToRgb32Ssse3(src, dst, width);
#endif
    BgrRowToRgb32Plain(src, dst, from, width);
}

void FalseColourPictureInto(const TBitmap24 &bitmap, QImage &out) {
    if (bitmap.Empty()) {
        out = QImage();
        return;
    }
    const int w = bitmap.Width(), h = bitmap.Height();
    // Written in place only when no copy shares it (a copy keeps what it showed).
    if (out.size() != QSize(w, h) || out.format() != QImage::Format_RGB32 || !out.isDetached())
        out = QImage(w, h, QImage::Format_RGB32);
    uchar *bits = out.bits();
    const size_t stride = size_t(out.bytesPerLine());
    for (int y = 0; y < h; ++y)
        BgrRowToRgb32(bitmap.ScanLine(y), reinterpret_cast<QRgb *>(bits + size_t(y) * stride), w);
}

QImage FalseColourPicture(const TBitmap24 &bitmap) {
    QImage out;
    FalseColourPictureInto(bitmap, out);
    return out;
}

void CopyToBgr24(const QImage &image, uint8_t *bgr, size_t stride) {
    const int w = image.width(), h = image.height();
    const uchar *bits = image.constBits();
    const size_t from = size_t(image.bytesPerLine());
    for (int y = 0; y < h; ++y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(bits + size_t(y) * from);
        uint8_t *out = bgr + size_t(y) * stride;
        for (int x = 0; x < w; ++x) {
            out[3 * x] = uint8_t(qBlue(row[x]));
            out[3 * x + 1] = uint8_t(qGreen(row[x]));
            out[3 * x + 2] = uint8_t(qRed(row[x]));
        }
    }
}

QImage ClearLayer(const QImage &picture, qreal ratio) {
    QImage layer(qRound(picture.width() * ratio), qRound(picture.height() * ratio),
                 QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(ratio);
    layer.fill(Qt::transparent);
    return layer;
}

QImage FlattenLayer(const QImage &picture, const QImage &layer) {
    QImage shown(layer.size(), QImage::Format_RGB32);
    shown.setDevicePixelRatio(layer.devicePixelRatio());
    QPainter p(&shown);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(QPointF(0, 0), layer.deviceIndependentSize()), picture);
    p.drawImage(QPointF(0, 0), layer);
    return shown;
}

QImage ComposePicture(const TBitmap24 &bitmap, const TPictureScene &scene, qreal ratio) {
    QImage picture = FalseColourPicture(bitmap);
    if (picture.isNull())
        return picture;
    if (ratio <= 1.0) {
        ComposeOverlays(picture, picture, scene);
        return picture;
    }
    QImage layer = ClearLayer(picture, ratio);
    ComposeOverlays(picture, layer, scene);
    return FlattenLayer(picture, layer);
}
