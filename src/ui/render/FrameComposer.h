#pragma once
// One frame as the window shows it, as a picture for a video: the false-colour
// picture with the window's overlays (isotherm, target markers, regions, the alarm's
// frame) as the picture composer (compose/PictureComposer) draws them, the colour
// legend with its eleven labels beside it, and in the picture's top-left corner the
// frame's time and maximum. The layout is the snapshot's: the picture with 8 pixels
// above and below and 98 to its right for the legend (610 x 400 pixels).
//
// A composer is used by one thread; it paints with Qt Gui (a QGuiApplication must
// exist for the texts).

#include "analysis/Region.h"
#include "compose/PictureComposer.h"
#include "ui/liveview/TargetMarks.h"

#include <QImage>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct TMLX90640Published;
class TAnalysis;

struct TComposeOptions {
    bool ShowTargets = false;      // the window's "show target" box
    bool ShowTargetNames = false;  // its names box
    TMarkParams Marks;             // from the target size and text height
    int32_t LanguageNum = 1;       // 0 Chinese, otherwise English
    bool Absolute = true;          // temperatures ("℃"), not image values
    // The regions by the window's slots: entry k is shown as number k + 1 (empty: no
    // region there), each measured and labelled with its own emissivity and reflected
    // temperature as the window does; at most eight.
    std::vector<std::optional<TRegion>> Regions;
    bool Isotherm = false;
    double IsoLow = 30.0, IsoHigh = 40.0;
    // The window's alarm: while its readout (the frame's maximum, or a region slot's
    // maximum) is above the threshold, the red frame around the picture.
    bool Alarm = false;
    double AlarmThreshold = 0.0;
    int AlarmReadout = -1;
    // A visible camera's image fused into every frame (thermal only by default).
    TVisibleLayer Visible;
    // The visible image of each moment (seconds since the recording's start), for a
    // recording's visible track; when set it replaces Visible.Image frame by frame.
    std::function<QImage(double seconds)> VisibleAt;
};

// The window's regions, slot by slot, for TComposeOptions::Regions.
std::vector<std::optional<TRegion>> RegionsOf(const TAnalysis &analysis);

class TFrameComposer {
public:
    static constexpr int kWidth = 610;
    static constexpr int kHeight = 400;
    static constexpr int kPictureTop = 8;
    static constexpr int kLegendLeft = 520;  // 8 right of the picture
    static constexpr int kLegendWidth = 33;
    static constexpr int kLabelsLeft = 557;  // 45 right of the picture

    explicit TFrameComposer(const TComposeOptions &options);
    ~TFrameComposer();

    // The frame at `seconds` from the recording's start, 610 x 400 RGB32: the picture
    // the composer draws from Scene, the legend beside it, the corner text over it.
    QImage Compose(const TMLX90640Published &frame, double seconds);
    // What is drawn over the frame's false colours, as the window would draw it (the
    // regions measured and the alarm followed frame by frame).
    TPictureScene Scene(const TMLX90640Published &frame, double seconds);

    // "12.375 s  Max 34.5℃" (the maximum in "0.0" form).
    static QString CornerText(double seconds, double maximum, bool absolute, int32_t languageNum);

    // The regions as measured on the last frame composed (the window's own measuring
    // and drawing, TAnalysis and PaintRegions).
    const TAnalysis &Analysis() const { return *fAnalysis; }

private:
    // The legend beside the picture for the frame's colours and limits; painted again
    // only when they change.
    const QImage &Legend(const TMLX90640Published &frame);

    TComposeOptions fOptions;
    std::unique_ptr<TAnalysis> fAnalysis;
    QImage fLegend;  // the strip right of the picture
    std::vector<int32_t> fLegendKey;
    double fLegendLower = 0.0, fLegendUpper = 0.0;
};
