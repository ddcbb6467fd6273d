#pragma once
// Draws the target markers into the displayed picture: the crosses (each in the
// colour that stands out against the pixel it marks, as the caller chose), and their
// value and name texts as labels (Labels.h): white on a dark plate, placed together
// with the regions' labels so that none covers another or a marker.

#include "compose/Labels.h"

#include <QImage>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// The marker size and text height typed into the window.
struct TMarkParams {
    int64_t h = 12;    // arm length of a cross: the target size / 2, truncated
    int64_t TH = 24;   // text height in pixels
    int64_t TH2 = 12;  // estimated width of one character: TH / 2, truncated
};

// A point in picture pixels; 64-bit, as typed sizes may reach far outside the picture.
struct TMarkPoint {
    int64_t x = 0;
    int64_t y = 0;
    friend bool operator==(const TMarkPoint &a, const TMarkPoint &b) { return a.x == b.x && a.y == b.y; }
};

// One text to draw, where its top-left corner would go, and the mark it names (a
// cross, or the cursor).
struct TMarkText {
    QString Text;
    TMarkPoint Anchor;
    std::optional<TMarkPoint> Mark;
};

// A cross of four arms of length h around Centre, in the colour word Color
// (0x00BBGGRR).
struct TMarkCross {
    TMarkPoint Centre;
    int32_t Color = 0;
};

// The largest character height drawn; a larger typed text height is drawn at this
// size (such a text covers far more than the picture anyway).
constexpr int kMaxMarkFontPixels = 2048;

// The crosses alone: pen width 3, four arms of length h.
void PaintTargetCrosses(QImage &picture, const std::vector<TMarkCross> &crosses, const TMarkParams &p);

// The texts as labels in bold "微软雅黑" at TH pixels, each asking for its anchor, and
// what they must keep clear of: the crosses' arms and the cursor.
void AppendTargetLabels(const std::vector<TMarkCross> &crosses, const std::vector<TMarkText> &texts,
                        const TMarkParams &p, std::vector<TPictureLabel> &labels,
                        std::vector<QRect> &markers);

// Crosses and texts, the texts placed among themselves.
void PaintTargetMarks(QImage &picture, const std::vector<TMarkCross> &crosses,
                      const std::vector<TMarkText> &texts, const TMarkParams &p);
