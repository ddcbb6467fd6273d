#pragma once
// The picture a user sees, composed in one place for every path that shows or sends
// it: the window's picture area (and the big view and snapshots, which show what it
// holds), the video export and the monitoring service. Layers, bottom to top:
//   1. the pipeline's false-colour bitmap;
//   2. a visible camera's image fused in (TVisibleLayer through fusion::TFuser;
//      "thermal" draws nothing);
//   3. the isotherm;
//   4. the target markers' crosses;
//   5. the regions' outlines and hottest-point crosses, then every label (the
//      markers' texts, the regions' numbers and maxima: white on a dark plate, placed
//      so that none covers another or a mark);
//   6. the alarm's red frame;
//   7. the "no signal" mark over everything.
// The colour legend beside the picture is drawn by PaintLegend (Legend.h).
//
// Layers 1-3 go into the picture itself; 4-6 into its surface: the picture again at a
// device pixel ratio of 1, or a clear layer at a screen's resolution (addressed in
// picture pixels) so lines and texts stay sharp when the picture is scaled up.
//
// Qt Gui only: text needs a QGuiApplication (the service makes one on the offscreen
// platform). One composition at a time per image; any thread.

#include "compose/NoSignalMark.h"
#include "compose/OverlayPaint.h"
#include "compose/TargetMarksPaint.h"
#include "fusion/Alignment.h"
#include "fusion/Fusion.h"

#include <QImage>
#include <QRectF>
#include <QString>

#include <optional>
#include <vector>

class TBitmap24;
struct TPictureValues;

// How a visible camera's image joins the false colours: the fusion's own modes
// (Thermal, Visible, Blend, PictureInPicture, Edges), one implementation for every path.
using TFusionMode = fusion::TFusionMode;
using TBlendMask = fusion::TBlendMask;

// The extension point for a visible camera: whoever has one hands its newest image,
// where it lies on the thermal picture and the chosen fusion here, and every path
// shows it the same way. The image may have any size and format: it is mapped onto
// the picture's grid through the alignment (MapVisibleToThermal), then fused
// (fusion::TFuser). Only the picture's colours change: every reading (cursor,
// markers, regions, alarms) still comes from the thermal pixels.
struct TVisibleLayer {
    QImage Image;
    TFusionMode Mode = TFusionMode::Thermal;
    // Blend: the thermal colours' share, 0 (the visible image alone) .. 100 (thermal alone).
    int AmountPercent = 50;
    TBlendMask Mask = TBlendMask::Everywhere;  // Blend: colour everywhere, or only above/below
    double Threshold = 0.0;                    // °C, for the mask (in the picture's own unit)
    // The picture's temperatures for the mask (any grid; read nearest); null: colour everywhere.
    const TPictureValues *Values = nullptr;
    // Where the visible image lies on the sensor's 32 x 24 field; the default stretches
    // a picture over the whole field.
    fusion::TAlignment Alignment;
    QRectF Inset{0.625, 0.625, 0.34375, 0.34375};  // PictureInPicture: fractions of the picture
    bool ThermalInset = false;     // PictureInPicture: the thermal picture in the corner, or the visible one
    int EdgeStrengthPercent = 60;  // Edges: 0..100
    bool Drawn() const { return Mode != TFusionMode::Thermal && !Image.isNull(); }
};

// The fusion settings a layer stands for, at a picture of width x height pixels.
fusion::TFusionSettings FusionSettings(const TVisibleLayer &layer, int width, int height);

// The visible image drawn into the false-colour picture as its mode says.
void PaintVisibleLayer(QImage &picture, const TVisibleLayer &layer);

// The target markers as laid out (TargetTexts) for a frame.
struct TTargetMarks {
    std::vector<TMarkCross> Crosses;
    std::vector<TMarkText> Texts;
    TMarkParams Params;
};

struct TIsothermBand {
    const TPictureValues *Values = nullptr;  // the frame's picture temperatures
    double Low = 30.0, High = 40.0;
};

struct TNoSignalPlate {
    QString Title;      // "No signal"
    QString LastFrame;  // the second line; empty: none
};

// Everything drawn over the false colours, by layer.
struct TPictureScene {
    TVisibleLayer Visible;
    std::optional<TIsothermBand> Isotherm;
    std::optional<TTargetMarks> Targets;
    std::vector<TRegionMark> Regions;
    bool AlarmFrame = false;
    std::optional<TNoSignalPlate> NoSignal;
};

// The labels of the target markers and the regions, placed in a picture of `picture`
// pixels (markers' texts first, then each region's number and maximum) so that none
// covers another or a mark.
std::vector<TPictureLabel> SceneLabels(const TPictureScene &scene, QSize picture);

// Layers 2-7 of `scene` drawn into `picture` (the false colours, 32-bit RGB) and
// `surface` (the picture itself, or its clear layer; see above).
void ComposeOverlays(QImage &picture, QImage &surface, const TPictureScene &scene);

// The pipeline's 24-bit bitmap as a 32-bit picture (one conversion); null when empty.
// Converted here, row by row on the calling thread: Qt would hand a picture this large
// to its own thread pool, and the service draws on several threads at once.
QImage FalseColourPicture(const TBitmap24 &bitmap);
// The same into `out`, in place when it has the size and format and no copy shares
// it (a picture converted 64 times a second allocates nothing), else into a new one.
void FalseColourPictureInto(const TBitmap24 &bitmap, QImage &out);
// One row of blue-green-red bytes as opaque 32-bit pixels.
void BgrRowToRgb32(const uint8_t *bgr, QRgb *out, int width);

// A 32-bit picture's pixels as blue-green-red bytes (the pipeline's bitmap order),
// `stride` bytes a row, converted on the calling thread. `image` is RGB32 or ARGB32.
void CopyToBgr24(const QImage &image, uint8_t *bgr, size_t stride);

// A clear layer over `picture` at `ratio` device pixels per picture pixel.
QImage ClearLayer(const QImage &picture, qreal ratio);
// `picture` scaled smoothly to `layer`'s resolution with the layer over it.
QImage FlattenLayer(const QImage &picture, const QImage &layer);

// The whole picture of `bitmap` with `scene` over it at `ratio` device pixels per
// picture pixel (1: exactly the picture's size, the surface is the picture itself),
// 32-bit RGB with that device pixel ratio.
QImage ComposePicture(const TBitmap24 &bitmap, const TPictureScene &scene, qreal ratio = 1.0);
