/*
 * Turns texts into labels on dark plates, has them placed clear of each other and of the marks,
 * then draws them. The order of calls is MakeLabel for each label, PlaceLabels once for all of
 * them, PaintLeaderLines, then PaintLabels. The plates are drawn from a per-thread cache of
 * rendered images, keyed on everything that changes their pixels. When the cache is full it is
 * emptied all at once.
 */
#include "compose/Labels.h"

#include "compose/LabelPlacement.h"

#include <QFontMetrics>
#include <QHash>
#include <QPainter>
#include <QPen>

#include <algorithm>

namespace {

// Texts on their plates, by text, font size and colour: labels are drawn once per
// shown frame, temperatures repeat, and laying out a text is the costly part. Large
// texts (a typed text height far above the usual) are drawn each time instead.
class TLabelSprites {
public:
    // Fonts up to this pixel size are cached. A font sized in points reports pixelSize() as -1, so
    // it is cached too.
    static constexpr int kLargestCached = 64;
    const QImage &Get(const TPictureLabel &label, qreal ratio) {
        // The unit-separator character between the fields keeps "ab"+"c" apart from "a"+"bc". The
        // ratio and the plate size are in the key because they set the image's size.
        const QString key = label.Text + QLatin1Char('\x1f') + label.Font.key() + QLatin1Char('\x1f') +
                            QString::number(label.Color.rgba(), 16) + QLatin1Char('\x1f') +
                            QString::number(ratio) + QLatin1Char('\x1f') +
                            QString::number(label.Plate.width()) + QLatin1Char('x') +
                            QString::number(label.Plate.height());
        auto found = fSprites.constFind(key);
        if (found != fSprites.constEnd())
            return *found;
        // When full, the whole cache is dropped rather than one entry. At worst, the next frame
        // lays out every label again.
        if (fSprites.size() >= kMaxSprites)
            fSprites.clear();
        // The image is sized in device pixels, with its ratio set so that logical coordinates fill
        // it. For example, a 30x16 plate at ratio 2 gives a 60x32 image.
        QImage image(qRound(label.Plate.width() * ratio), qRound(label.Plate.height() * ratio),
                     QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        Draw(image, label, QPoint(0, 0));
        return *fSprites.insert(key, image);
    }
    static void Draw(QPaintDevice &device, const TPictureLabel &label, QPoint at) {
        QPainter p(&device);
        Draw(p, label, at);
    }
    static void Draw(QPainter &p, const TPictureLabel &label, QPoint at) {
        const QRect plate(at, label.Plate.size());
        p.fillRect(plate, kLabelPlateColor);
        p.setFont(label.Font);
        p.setPen(label.Color);
        // The baseline lies margin plus ascent below the plate's top. With kPlateMarginY 1 and
        // ascent 12, that is 13 pixels down, matching MakeLabel's plate.
        p.drawText(plate.topLeft() + QPoint(kPlateMarginX, kPlateMarginY + QFontMetrics(label.Font).ascent()),
                   label.Text);
    }

private:
    static constexpr qsizetype kMaxSprites = 512;
    QHash<QString, QImage> fSprites;
};

TLabelSprites &Sprites() {
    // One cache per thread: the video export and the service compose on other threads.
    static thread_local TLabelSprites sprites;
    return sprites;
}

TLabelRect ToLabelRect(const QRect &r) {
    return {r.x(), r.y(), r.width(), r.height()};
}

// The point of `r` nearest to `p`.
QPoint NearestOn(const QRect &r, QPoint p) {
    // QRect::right() and bottom() are left+width-1 and top+height-1, so the end lands on the
    // plate's last pixel. For a plate at x 10 of width 20 and an anchor at x 50, the end is at x
    // 29.
    return {std::clamp(p.x(), r.left(), r.right()), std::clamp(p.y(), r.top(), r.bottom())};
}

}  // namespace

TPictureLabel MakeLabel(const QString &text, const QFont &font, QPoint textTopLeft, QPoint anchor,
                        const QColor &color) {
    const QFontMetrics fm(font);
    TPictureLabel label;
    label.Text = text;
    label.Font = font;
    label.Color = color;
    label.Anchor = anchor;
    // The plate is the text's advance and line height plus the margin on each side: advance+4 wide
    // and height+2 high.
    label.Plate =
        QRect(textTopLeft - QPoint(kPlateMarginX, kPlateMarginY),
              QSize(fm.horizontalAdvance(text) + 2 * kPlateMarginX, fm.height() + 2 * kPlateMarginY));
    return label;
}

void PlaceLabels(std::vector<TPictureLabel> &labels, const std::vector<QRect> &markers, QSize size) {
    std::vector<TLabelRequest> requests;
    requests.reserve(labels.size());
    for (const TPictureLabel &l : labels)
        requests.push_back({ToLabelRect(l.Plate)});
    std::vector<TLabelRect> marks;
    marks.reserve(markers.size());
    for (const QRect &m : markers)
        marks.push_back(ToLabelRect(m));
    const std::vector<TLabelPlace> placed = PlaceLabels(requests, marks, size.width(), size.height());
    // The k-th placement is read as the k-th label's, in the order the requests were built.
    for (size_t k = 0; k < labels.size(); ++k) {
        const TLabelRect &b = placed[k].Box;
        labels[k].Plate = QRect(b.x, b.y, b.w, b.h);
        labels[k].Moved = placed[k].Moved;
    }
}

void PaintLeaderLines(QImage &picture, const std::vector<TPictureLabel> &labels) {
    if (picture.isNull() || labels.empty())
        return;
    QPainter p(&picture);
    for (const TPictureLabel &label : labels) {
        // A label left where it asked to be, or whose plate still covers its anchor, needs no
        // line.
        if (!label.Moved || label.Plate.contains(label.Anchor))
            continue;
        const QPoint end = NearestOn(label.Plate, label.Anchor);
        // A 3-pixel dark line goes under a 1-pixel line in the label's colour, so the line reads
        // on any palette.
        p.setPen(QPen(QColor(0, 0, 0, 170), 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(label.Anchor, end);
        p.setPen(QPen(label.Color, 1, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(label.Anchor, end);
    }
}

void PaintLabels(QImage &picture, const std::vector<TPictureLabel> &labels) {
    if (picture.isNull() || labels.empty())
        return;
    const qreal ratio = picture.devicePixelRatio();
    QPainter p(&picture);
    for (const TPictureLabel &label : labels) {
        // Larger texts are drawn directly, so big images do not fill the cache.
        if (label.Font.pixelSize() <= TLabelSprites::kLargestCached)
            p.drawImage(label.Plate.topLeft(), Sprites().Get(label, ratio));
        else
            TLabelSprites::Draw(p, label, label.Plate.topLeft());
    }
}
