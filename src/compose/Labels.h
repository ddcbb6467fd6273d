#pragma once
// The picture's labels - the target markers' values and names, each region's number
// and its maximum - drawn one way: white text on a small translucent dark plate, so
// each reads on any palette (red only for a region whose alarm is up), placed
// together so that no label covers another or a marker (LabelPlacement). A label
// moved away from where it asked to be gets a short leader line to what it names.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

#include <vector>

inline const QColor kLabelTextColor{255, 255, 255};
inline const QColor kAlarmLabelColor{255, 64, 64};
inline const QColor kLabelPlateColor{0, 0, 0, 170};
// The plate's margin around the text's line box.
constexpr int kPlateMarginX = 2;
constexpr int kPlateMarginY = 1;

struct TPictureLabel {
    QString Text;
    QFont Font;
    QColor Color = kLabelTextColor;
    QRect Plate;    // where it is drawn (picture pixels); before placing, where it asks to be
    QPoint Anchor;  // the point it names: a leader line runs there when it was moved
    bool Moved = false;
};

// A label of `text` in `font` whose text's top-left corner is `textTopLeft`.
TPictureLabel MakeLabel(const QString &text, const QFont &font, QPoint textTopLeft, QPoint anchor,
                        const QColor &color = kLabelTextColor);

// The labels placed in order (the earlier keep their places first) inside a picture
// of `size`, clear of each other and of `markers`.
void PlaceLabels(std::vector<TPictureLabel> &labels, const std::vector<QRect> &markers, QSize size);

// The leader lines of the labels that were moved, from the point each names to its
// plate: drawn before the marks, so no line crosses a mark.
void PaintLeaderLines(QImage &picture, const std::vector<TPictureLabel> &labels);
// The labels drawn as placed.
void PaintLabels(QImage &picture, const std::vector<TPictureLabel> &labels);
