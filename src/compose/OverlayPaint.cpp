#include "compose/OverlayPaint.h"

#include "analysis/Isotherm.h"
#include "analysis/RegionEdit.h"
#include "compose/Fonts.h"
#include "pipeline/PictureGrid.h"

#include <QHash>
#include <QPainter>
#include <QPen>
#include <QStringList>

namespace {

constexpr int kCrossSpan = 17;  // the cross and its outline fit well inside

// Labels and marks are drawn once per shown frame for up to eight regions, which made
// laying out their texts and stroking their thick outlines a good part of a refresh.
// Each label (its text on a dark plate) and the hottest-point cross are therefore
// drawn once into a small image and then copied; the outlines of boxes and spots are
// filled as bands. The result is the same pixels as drawing them each time.

const QFont &LabelFont() {
    static const QFont font = WindowFont(13, true);
    return font;
}

// Texts on their plates, by text and colour. Temperatures repeat, so a few hundred
// cover a session; the cache starts again when it grows past that.
class TLabelSprites {
public:
    struct TSprite {
        QImage Image;
        QPoint Offset;  // of the image's corner from the text's baseline start
        int TextWidth = 0;
    };
    // `ratio`: the device pixel ratio of the picture drawn on (the sprite's resolution).
    const TSprite &Get(const QString &text, QRgb color, qreal ratio) {
        const QString key = text + QLatin1Char('\x1f') + QString::number(color, 16) + QLatin1Char('\x1f') +
                            QString::number(ratio);
        auto found = fSprites.constFind(key);
        if (found != fSprites.constEnd())
            return *found;
        if (fSprites.size() >= kMaxSprites)
            fSprites.clear();
        const QFontMetrics fm(LabelFont());
        TSprite sprite;
        sprite.TextWidth = fm.horizontalAdvance(text);
        sprite.Offset = QPoint(-2, -fm.ascent() - 1);
        sprite.Image = QImage(qRound((sprite.TextWidth + 4) * ratio), qRound((fm.height() + 2) * ratio),
                              QImage::Format_RGB32);
        sprite.Image.setDevicePixelRatio(ratio);
        sprite.Image.fill(QColor(0, 0, 0));
        QPainter p(&sprite.Image);
        p.setFont(LabelFont());
        p.setPen(QColor(color));
        p.drawText(-sprite.Offset, text);
        return *fSprites.insert(key, sprite);
    }

private:
    static constexpr qsizetype kMaxSprites = 512;
    QHash<QString, TSprite> fSprites;
};

TLabelSprites &LabelSprites() {
    // One cache per thread: the video export paints regions on a worker thread.
    static thread_local TLabelSprites sprites;
    return sprites;
}

// The text on a dark plate, readable on any palette; `at` is its baseline's start.
void DrawLabel(QPainter &p, const QPoint &at, const TLabelSprites::TSprite &sprite) {
    p.drawImage(at + sprite.Offset, sprite.Image);
}
void DrawLabel(QPainter &p, const QPoint &at, const QString &text, const QColor &color) {
    DrawLabel(p, at, LabelSprites().Get(text, color.rgb(), p.device()->devicePixelRatioF()));
}

// A black 3-pixel band under a 1-pixel line of `color` along the edge of `box`, as a
// 3- and a 1-pixel pen with square caps and miter joins stroke it: the line runs
// along the box's left and top pixels and one pixel past its right and bottom ones.
void FillOutline(QPainter &p, const QRect &box, const QColor &color) {
    const auto band = [&](const QRect &outer, int width, const QColor &c) {
        p.fillRect(QRect(outer.left(), outer.top(), outer.width(), width), c);
        p.fillRect(QRect(outer.left(), outer.bottom() - width + 1, outer.width(), width), c);
        p.fillRect(QRect(outer.left(), outer.top() + width, width, outer.height() - 2 * width), c);
        p.fillRect(QRect(outer.right() - width + 1, outer.top() + width, width, outer.height() - 2 * width),
                   c);
    };
    const QRect line(box.topLeft(), box.size() + QSize(1, 1));
    band(line.adjusted(-1, -1, 1, 1), 3, QColor(0, 0, 0));
    band(line, 1, color);
}

// The same two strokes for a line.
void DrawOutlinedLine(QPainter &p, const QPoint &a, const QPoint &b, const QColor &color) {
    p.setPen(QPen(QColor(0, 0, 0), 3, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.drawLine(a, b);
    p.setPen(QPen(color, 1, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.drawLine(a, b);
}

// An ellipse in the box's bounds, in the same two strokes.
void DrawOutlinedEllipse(QPainter &p, const QRect &box, const QColor &color) {
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0, 0, 0), 3));
    p.drawEllipse(box);
    p.setPen(QPen(color, 1));
    p.drawEllipse(box);
}

// A handle of the region being edited: a small white square with a dark rim.
void DrawHandle(QPainter &p, const TRegionPoint &at) {
    p.fillRect(QRect(at.x - 3, at.y - 3, 7, 7), QColor(0, 0, 0));
    p.fillRect(QRect(at.x - 2, at.y - 2, 5, 5), QColor(255, 255, 255));
}

// The hottest point's cross, drawn once (for each resolution) around the centre of a
// small clear image.
QImage MakeMaxCross(qreal ratio) {
    QImage image(qRound(kCrossSpan * ratio), qRound(kCrossSpan * ratio), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter p(&image);
    const QPoint m(kCrossSpan / 2, kCrossSpan / 2);
    // Both strokes in black first, then both in colour.
    for (const QPen &pen : {QPen(QColor(0, 0, 0), 3, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin),
                            QPen(QColor(255, 64, 64), 1, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin)}) {
        p.setPen(pen);
        p.drawLine(m - QPoint(4, 4), m + QPoint(4, 4));
        p.drawLine(m - QPoint(4, -4), m + QPoint(4, -4));
    }
    return image;
}

const QImage &MaxCross(qreal ratio) {
    static const QImage plain = MakeMaxCross(1.0);
    if (ratio == 1.0)
        return plain;
    static thread_local QImage scaled;
    if (scaled.isNull() || scaled.devicePixelRatio() != ratio)
        scaled = MakeMaxCross(ratio);
    return scaled;
}

// The picture's width in the pixels it is drawn in (a layer at a screen's resolution
// has more of its own).
int LogicalWidth(const QImage &picture) {
    return qRound(picture.deviceIndependentSize().width());
}

}  // namespace

void PaintIsothermOver(QImage &picture, const TPictureValues &values, double low, double high) {
    if (picture.isNull() || picture.width() != values.Width || picture.height() != values.Height)
        return;
    if (picture.format() != QImage::Format_RGB32 && picture.format() != QImage::Format_ARGB32)
        picture = picture.convertToFormat(QImage::Format_RGB32);
    PaintIsotherm(values, low, high, kIsothermColor.rgb(), reinterpret_cast<uint32_t *>(picture.bits()),
                  picture.bytesPerLine() / 4);
}

void PaintRegionMarks(QImage &picture, const std::vector<TRegionMark> &regions) {
    if (picture.isNull() || regions.empty())
        return;
    QPainter p(&picture);
    for (const TRegionMark &mark : regions) {
        const TRegion &r = mark.Shape;
        const QColor &color = mark.Color;
        const QPoint a(r.A.x, r.A.y), b(r.B.x, r.B.y);
        QPoint numberAt;
        switch (r.Kind) {
        case RK_Box: {
            const QRect box = QRect(a, b).normalized();
            FillOutline(p, box, color);
            numberAt = box.topLeft() + QPoint(4, 15);
            break;
        }
        case RK_Line:
            DrawOutlinedLine(p, a, b, color);
            numberAt = a + QPoint(6, -6);
            break;
        case RK_Spot:
            FillOutline(p, QRect(a - QPoint(4, 4), QSize(9, 9)), color);
            numberAt = a + QPoint(8, -8);
            break;
        case RK_Ellipse: {
            const QRect box = QRect(a, b).normalized();
            DrawOutlinedEllipse(p, box, color);
            numberAt = box.topLeft() + QPoint(4, 15);
            break;
        }
        }
        if (mark.Handles)
            for (const TRegionHandle &h : RegionHandles(r))
                DrawHandle(p, h.At);
        DrawLabel(p, numberAt, mark.Label, color);

        if (mark.MaxText.isEmpty())
            continue;
        if (r.Kind == RK_Spot) {
            DrawLabel(p, a + QPoint(8, 16), mark.MaxText, color);
            continue;
        }
        // The hottest point: a small cross and the value beside it, turned inwards
        // near the right and top edges.
        const QPoint m(mark.MaxAt.x, mark.MaxAt.y);
        p.drawImage(m - QPoint(kCrossSpan / 2, kCrossSpan / 2), MaxCross(picture.devicePixelRatio()));
        const TLabelSprites::TSprite &label =
            LabelSprites().Get(mark.MaxText, QColor(255, 64, 64).rgb(), picture.devicePixelRatio());
        const int width = label.TextWidth;
        const int x = m.x() + 7 + width < LogicalWidth(picture) ? m.x() + 7 : m.x() - 7 - width;
        const int y = m.y() - 6 < 14 ? m.y() + 18 : m.y() - 6;
        DrawLabel(p, QPoint(x, y), label);
    }
}

void PaintAlarmFrame(QImage &picture) {
    if (picture.isNull())
        return;
    QPainter p(&picture);
    p.setPen(Qt::NoPen);
    p.setBrush(kAlarmFrameColor);
    const int w = LogicalWidth(picture), h = qRound(picture.deviceIndependentSize().height()),
              k = kAlarmFrameWidth;
    p.drawRect(0, 0, w, k);
    p.drawRect(0, h - k, w, k);
    p.drawRect(0, 0, k, h);
    p.drawRect(w - k, 0, k, h);
}

QString RegionSurfaceSuffix(const TRegion &region, int32_t languageNum) {
    QStringList parts;
    // Dot decimals: the suffix goes into the trend's CSV header too.
    if (region.Emissivity)
        parts << QStringLiteral("ε %1").arg(QString::number(*region.Emissivity, 'f', 2));
    if (region.Reflected)
        parts << (languageNum == 0 ? QStringLiteral("反射 %1 ℃") : QStringLiteral("Tr %1 ℃"))
                     .arg(QString::number(*region.Reflected, 'f', 1));
    return parts.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(parts.join(QStringLiteral(", ")));
}
