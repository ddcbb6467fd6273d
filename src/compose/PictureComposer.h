#pragma once
// The picture a user sees, composed in one place for every path that shows or sends
// it: the window's picture area (and the big view and snapshots, which show what it
// holds), the video export and the monitoring service. Layers, bottom to top:
//   1. the pipeline's false-colour bitmap;
//   2. a visible camera's image fused in (TVisibleLayer; "thermal only" draws nothing);
//   3. the isotherm;
//   4. the target markers (cross and texts);
//   5. the regions with their labels (number or name, own emissivity) and maxima;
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

#include <QImage>
#include <QRectF>
#include <QString>

#include <optional>
#include <vector>

class TBitmap24;
struct TPictureValues;

// How a visible camera's image joins the false colours.
enum class TFusionMode {
    ThermalOnly,       // the false colours alone (the visible image is not drawn)
    Blend,             // the visible image over the whole picture at Opacity
    PictureInPicture,  // the visible image in a corner (Inset), opaque
};

// The extension point for a visible camera: whoever has one hands its newest image
// and the chosen fusion here, and every path shows it the same way. The image may
// have any size and format: it is scaled to the picture (or the inset), smoothly.
struct TVisibleLayer {
    QImage Image;
    TFusionMode Mode = TFusionMode::ThermalOnly;
    double Opacity = 0.5;                          // Blend: the visible image's share, 0..1
    QRectF Inset{0.625, 0.625, 0.34375, 0.34375};  // PictureInPicture: fractions of the picture
    bool Drawn() const { return Mode != TFusionMode::ThermalOnly && !Image.isNull(); }
};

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

// Layers 2-7 of `scene` drawn into `picture` (the false colours, 32-bit RGB) and
// `surface` (the picture itself, or its clear layer; see above).
void ComposeOverlays(QImage &picture, QImage &surface, const TPictureScene &scene);

// The pipeline's 24-bit bitmap as a 32-bit picture (one conversion); null when empty.
QImage FalseColourPicture(const TBitmap24 &bitmap);

// A clear layer over `picture` at `ratio` device pixels per picture pixel.
QImage ClearLayer(const QImage &picture, qreal ratio);
// `picture` scaled smoothly to `layer`'s resolution with the layer over it.
QImage FlattenLayer(const QImage &picture, const QImage &layer);

// The whole picture of `bitmap` with `scene` over it at `ratio` device pixels per
// picture pixel (1: exactly the picture's size, the surface is the picture itself),
// 32-bit RGB with that device pixel ratio.
QImage ComposePicture(const TBitmap24 &bitmap, const TPictureScene &scene, qreal ratio = 1.0);
