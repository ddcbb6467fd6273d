/*
 * Opens the visible track beside a capture, steps through its frames as the replay's time moves
 * forward, and fuses the frame due at each moment into a copy of a thermal frame's picture. Open
 * reads the first frame ahead into fNext. At moves past every frame whose time has come and keeps
 * the last one as fShown. Layer joins that image and the recorded alignment to the mode and amount
 * fixed by Open, and Fused composes the picture and writes it back into the copy's bitmap. A read
 * error ends the track, with its message kept in fDamage.
 */
#include "replay/ReplayVisible.h"

#include "pipeline/MLX90640.h"

#include <QFileInfo>

#include <cmath>

bool TReplayVisible::Open(const std::string &capturePath, const std::string &mode, int amount,
                          std::string *error) {
    const QString path = VisibleTrackPath(QString::fromStdString(capturePath));
    if (!QFileInfo::exists(path)) {
        if (error)
            *error = capturePath + " has no visible track (" + path.toStdString() + " is missing)";
        return false;
    }
    QString why;
    if (!fReader.Open(path, &why)) {
        if (error)
            *error = "cannot read the visible track " + path.toStdString() + ": " + why.toStdString();
        return false;
    }
    fLayer = TVisibleLayer{};
    // Any other text, "blend" or an unknown word, gives Blend.
    fLayer.Mode = mode == "thermal"   ? TFusionMode::Thermal
                  : mode == "visible" ? TFusionMode::Visible
                  : mode == "pip"     ? TFusionMode::PictureInPicture
                  : mode == "edges"   ? TFusionMode::Edges
                                      : TFusionMode::Blend;
    fLayer.AmountPercent = amount;
    // The alignment the camera was fused with while recording (none kept: the picture
    // stretched over the whole field, as before alignments were kept).
    fAlignment.Clear();
    const QString alignment = VisibleAlignmentPath(QString::fromStdString(capturePath));
    // A missing alignment file is not an error; only one that exists and fails to load ends Open,
    // which closes the reader first.
    if (QFileInfo::exists(alignment) && !fAlignment.Load(alignment, &why)) {
        if (error)
            *error = "cannot read the visible track's alignment: " + why.toStdString();
        fReader.Close();
        return false;
    }
    // One frame is read ahead so At can compare its time before taking it; an empty track still
    // opens, with fHasNext false.
    fHasNext = fReader.Next(fNext);
    if (!fHasNext && !fReader.Error().isEmpty())
        fDamage = fReader.Error().toStdString();
    return true;
}

QImage TReplayVisible::At(double seconds) {
    // Times are rounded to microseconds: 0.04 s becomes 40000.
    const auto us = static_cast<int64_t>(std::llround(seconds * 1e6));
    bool moved = false;
    TVisibleTrackFrame shown;
    // Every frame at or before the time is consumed; since the reader only moves forward, an
    // earlier time asked later leaves the shown frame as it is.
    while (fHasNext && fNext.us <= us) {
        shown = std::move(fNext);
        moved = true;
        fHasNext = fReader.Next(fNext);
        if (!fHasNext && !fReader.Error().isEmpty())
            fDamage = fReader.Error().toStdString();
    }
    // The copy is needed because a QImage built over a buffer does not own it, and shown's buffer
    // goes when this method returns; with no new frame, the previous image (null before the first)
    // is returned.
    if (moved && !shown.rgb.empty())
        fShown = QImage(shown.rgb.data(), shown.width, shown.height, 3 * shown.width, QImage::Format_RGB888)
                     .copy();
    return fShown;
}

TVisibleLayer TReplayVisible::Layer(double seconds) {
    TVisibleLayer layer = fLayer;
    layer.Image = At(seconds);
    // The alignment is looked up with the same rounding as At.
    fAlignment.At(static_cast<int64_t>(std::llround(seconds * 1e6)), layer.Alignment);
    return layer;
}

std::shared_ptr<const TMLX90640Published> TReplayVisible::Fused(const TMLX90640Published &frame,
                                                                double seconds) {
    auto copy = std::make_shared<TMLX90640Published>(frame);
    TPictureScene scene;
    scene.Visible = Layer(seconds);
    // The pointer into frame is used only within this call, while frame is alive.
    scene.Visible.Values = &frame.Picture;  // the Blend mask reads the frame's temperatures
    // With nothing to draw or no bitmap, the copy keeps the thermal picture unchanged.
    if (!scene.Visible.Drawn() || frame.BmpPic.Empty())
        return copy;
    const QImage picture = ComposePicture(frame.BmpPic, scene).convertToFormat(QImage::Format_RGB888);
    TBitmap24 &bmp = copy->BmpPic;
    // A composed picture of another size is dropped and the thermal picture kept.
    if (picture.width() != bmp.Width() || picture.height() != bmp.Height())
        return copy;
    for (int y = 0; y < bmp.Height(); ++y) {
        const uint8_t *rgb = picture.constScanLine(y);
        uint8_t *bgr = bmp.Bits() + std::ptrdiff_t(y) * bmp.BytesPerLine();
        for (int x = 0; x < bmp.Width(); ++x) {
            // RGB888 rows hold red, green, blue while the bitmap holds blue, green, red, so the
            // outer bytes swap; rows start at BytesPerLine steps.
            bgr[3 * x] = rgb[3 * x + 2];
            bgr[3 * x + 1] = rgb[3 * x + 1];
            bgr[3 * x + 2] = rgb[3 * x];
        }
    }
    return copy;
}
