#include "compose/OverlayPaint.h"

#include "analysis/Isotherm.h"
#include "analysis/RegionEdit.h"
#include "compose/Fonts.h"
#include "pipeline/PictureGrid.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPen>
#include <QStringList>

namespace {

constexpr int kCrossSpan = 17;  // the cross and its outline fit well inside

// Marks are drawn once per shown frame for up to eight regions, which made stroking
// their thick outlines a good part of a refresh. The hottest-point cross is therefore
// drawn once into a small image and then copied (labels likewise, Labels.cpp); the
// outlines of boxes and spots are filled as bands. The result is the same pixels as
// drawing them each time.

const QFont &LabelFont() {
    static const QFont font = WindowFont(13, true);
    return font;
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

// A polygon's closed outline through its corners' centres, in the same two strokes
// (at a screen's resolution the strokes cover the pixels the outline runs through,
// as a box's band does).
void DrawOutlinedPolygon(QPainter &p, const std::vector<TRegionPoint> &corners, const QColor &color) {
    QPolygonF outline;
    for (const TRegionPoint &c : corners)
        outline << QPointF(c.x + 0.5, c.y + 0.5);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0, 0, 0), 3, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.drawPolygon(outline);
    p.setPen(QPen(color, 1, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.drawPolygon(outline);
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

void PaintRegionShapes(QImage &picture, const std::vector<TRegionMark> &regions) {
    if (picture.isNull() || regions.empty())
        return;
    QPainter p(&picture);
    for (const TRegionMark &mark : regions) {
        const TRegion &r = mark.Shape;
        const QColor &color = mark.Color;
        const QPoint a(r.A.x, r.A.y), b(r.B.x, r.B.y);
        switch (r.Kind) {
        case RK_Box: FillOutline(p, QRect(a, b).normalized(), color); break;
        case RK_Line: DrawOutlinedLine(p, a, b, color); break;
        case RK_Spot: FillOutline(p, QRect(a - QPoint(4, 4), QSize(9, 9)), color); break;
        case RK_Ellipse: DrawOutlinedEllipse(p, QRect(a, b).normalized(), color); break;
        case RK_Polygon: DrawOutlinedPolygon(p, r.Points, color); break;
        }
        if (mark.Handles)
            for (const TRegionHandle &h : RegionHandles(r))
                DrawHandle(p, h.At);
        // The hottest point's small cross (a spot is its own point).
        if (!mark.MaxText.isEmpty() && r.Kind != RK_Spot) {
            const QPoint m(mark.MaxAt.x, mark.MaxAt.y);
            p.drawImage(m - QPoint(kCrossSpan / 2, kCrossSpan / 2), MaxCross(picture.devicePixelRatio()));
        }
    }
}

void AppendRegionLabels(const std::vector<TRegionMark> &regions, std::vector<TPictureLabel> &labels,
                        std::vector<QRect> &markers) {
    if (regions.empty())
        return;  // no font is needed (nor a Gui application to have one)
    const QFont &font = LabelFont();
    const int ascent = QFontMetrics(font).ascent();
    // The marks first: every label keeps clear of every region's.
    for (const TRegionMark &mark : regions) {
        const TRegion &r = mark.Shape;
        if (r.Kind == RK_Spot)
            markers.emplace_back(r.A.x - 5, r.A.y - 5, 11, 11);
        else if (!mark.MaxText.isEmpty())
            markers.emplace_back(mark.MaxAt.x - 5, mark.MaxAt.y - 5, 11, 11);
        if (mark.Handles)
            for (const TRegionHandle &h : RegionHandles(r))
                markers.emplace_back(h.At.x - 3, h.At.y - 3, 7, 7);
    }
    for (const TRegionMark &mark : regions) {
        const TRegion &r = mark.Shape;
        const QColor color = mark.Alarm ? kAlarmLabelColor : kLabelTextColor;
        const QPoint a(r.A.x, r.A.y), b(r.B.x, r.B.y);
        // The number inside a box's (an ellipse's box's) top-left corner, beside a
        // line's start or a polygon's first corner, above and right of a spot; each
        // names that point.
        QPoint textAt, anchor;
        switch (r.Kind) {
        case RK_Box:
        case RK_Ellipse: {
            const QRect box = QRect(a, b).normalized();
            anchor = box.topLeft();
            textAt = box.topLeft() + QPoint(4, 15 - ascent);
            break;
        }
        case RK_Line:
            anchor = a;
            textAt = a + QPoint(6, -6 - ascent);
            break;
        case RK_Polygon:
            anchor = r.Points.empty() ? a : QPoint(r.Points.front().x, r.Points.front().y);
            textAt = anchor + QPoint(6, -6 - ascent);
            break;
        case RK_Spot:
            anchor = a;
            textAt = a + QPoint(8, -8 - ascent);
            break;
        }
        labels.push_back(MakeLabel(mark.Label, font, textAt, anchor, color));
        if (mark.MaxText.isEmpty())
            continue;
        if (r.Kind == RK_Spot) {
            labels.push_back(MakeLabel(mark.MaxText, font, a + QPoint(8, 16 - ascent), a, color));
            continue;
        }
        // The maximum beside its cross, right of it and above (placing moves it where
        // there is no room).
        const QPoint m(mark.MaxAt.x, mark.MaxAt.y);
        labels.push_back(MakeLabel(mark.MaxText, font, m + QPoint(7, -6 - ascent), m, color));
    }
}

void PaintRegionMarks(QImage &picture, const std::vector<TRegionMark> &regions) {
    if (picture.isNull() || regions.empty())
        return;
    std::vector<TPictureLabel> labels;
    std::vector<QRect> markers;
    AppendRegionLabels(regions, labels, markers);
    PlaceLabels(labels, markers, picture.deviceIndependentSize().toSize());
    PaintLeaderLines(picture, labels);
    PaintRegionShapes(picture, regions);
    PaintLabels(picture, labels);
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
