#pragma once
// Draws the target markers into the displayed picture: crosses first, then the
// texts, each text in the colour that stands out against the picture at its anchor
// as the picture looks at that moment (after the strokes and the texts already
// drawn). An anchor outside the picture reads as white, which gives black text.

#include <QImage>
#include <QString>

#include <cstdint>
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

// One text to draw and its top-left corner.
struct TMarkText {
    QString Text;
    TMarkPoint Anchor;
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

// The colour word (0x00BBGGRR) of the picture at `at`; white outside the picture.
int32_t PictureColorAt(const QImage &picture, const TMarkPoint &at);

// Pen width 3, bold "微软雅黑" at TH pixels, texts without background.
void PaintTargetMarks(QImage &picture, const std::vector<TMarkCross> &crosses,
                      const std::vector<TMarkText> &texts, const TMarkParams &p);
// The same drawn into `layer`, a clear layer over `picture` at a screen's resolution
// (its device pixel ratio set; coordinates in picture pixels): a text's colour is read
// from the layer where it is already covered there, else from the picture.
void PaintTargetMarks(QImage &layer, const QImage &picture, const std::vector<TMarkCross> &crosses,
                      const std::vector<TMarkText> &texts, const TMarkParams &p);
