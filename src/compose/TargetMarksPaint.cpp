#include "compose/TargetMarksPaint.h"

#include "compose/Fonts.h"

#include <QFont>
#include <QPainter>
#include <QPen>

#include <algorithm>

namespace {

// Far enough outside the picture that nothing drawn from there reaches it, small
// enough for the painter's integer coordinates.
constexpr int64_t kCoordLimit = int64_t(1) << 24;

int Coord(int64_t v) {
    return int(std::clamp(v, -kCoordLimit, kCoordLimit));
}

QPoint ToPoint(const TMarkPoint &p) {
    return QPoint(Coord(p.x), Coord(p.y));
}

QColor ColorOfWord(int32_t c) {
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

QFont MarkFont(int64_t textHeight) {
    // The window's families: "℃" from DejaVu Sans (WenQuanYi Micro Hei draws it
    // blank), Chinese names glyph by glyph from a CJK face.
    QFont font = WindowFont(1, true);
    // A height of zero or below has no size of its own: its magnitude, at least 1.
    const int64_t magnitude = textHeight < 0 ? -textHeight : textHeight;
    font.setPixelSize(int(std::clamp<int64_t>(magnitude, 1, kMaxMarkFontPixels)));
    return font;
}

}  // namespace

void PaintTargetCrosses(QImage &picture, const std::vector<TMarkCross> &crosses, const TMarkParams &p) {
    if (picture.isNull() || crosses.empty())
        return;
    QPainter painter(&picture);
    for (const TMarkCross &cross : crosses) {
        painter.setPen(QPen(ColorOfWord(cross.Color), 3, Qt::SolidLine, Qt::RoundCap));
        const TMarkPoint c = cross.Centre;
        const QPoint from = ToPoint(c);
        painter.drawLine(from, ToPoint({c.x, c.y - p.h}));
        painter.drawLine(from, ToPoint({c.x, c.y + p.h}));
        painter.drawLine(from, ToPoint({c.x - p.h, c.y}));
        painter.drawLine(from, ToPoint({c.x + p.h, c.y}));
    }
}

void AppendTargetLabels(const std::vector<TMarkCross> &crosses, const std::vector<TMarkText> &texts,
                        const TMarkParams &p, std::vector<TPictureLabel> &labels,
                        std::vector<QRect> &markers) {
    // Each arm with its pen's round cap: the horizontal and the vertical stroke.
    const int64_t arm = std::min<int64_t>(p.h < 0 ? -p.h : p.h, kCoordLimit);
    for (const TMarkCross &cross : crosses) {
        const QPoint c = ToPoint(cross.Centre);
        markers.emplace_back(c.x() - int(arm) - 2, c.y() - 2, 2 * int(arm) + 5, 5);
        markers.emplace_back(c.x() - 2, c.y() - int(arm) - 2, 5, 2 * int(arm) + 5);
    }
    const QFont font = MarkFont(p.TH);
    for (const TMarkText &text : texts) {
        const QPoint anchor = ToPoint(text.Anchor);
        const QPoint mark = text.Mark ? ToPoint(*text.Mark) : anchor;
        labels.push_back(MakeLabel(text.Text, font, anchor, mark));
        // The cursor has no cross: its point is kept clear.
        if (text.Mark && std::none_of(crosses.begin(), crosses.end(),
                                      [&](const TMarkCross &c) { return c.Centre == *text.Mark; }))
            markers.emplace_back(mark - QPoint(2, 2), QSize(5, 5));
    }
}

void PaintTargetMarks(QImage &picture, const std::vector<TMarkCross> &crosses,
                      const std::vector<TMarkText> &texts, const TMarkParams &p) {
    if (picture.isNull())
        return;
    std::vector<TPictureLabel> labels;
    std::vector<QRect> markers;
    AppendTargetLabels(crosses, texts, p, labels, markers);
    PlaceLabels(labels, markers, picture.deviceIndependentSize().toSize());
    PaintLeaderLines(picture, labels);
    PaintTargetCrosses(picture, crosses, p);
    PaintLabels(picture, labels);
}
