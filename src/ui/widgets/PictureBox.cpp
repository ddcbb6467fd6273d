/*
 * Shows an owned copy of a picture stretched over the control, with an optional clear layer at the
 * screen's resolution over it, and turns left-button gestures and keys into signals in picture
 * pixels. Both setters end in PictureReplaced(), which resets the control's opacity and drops the
 * layer's drawing; Surface() makes and clears the layer only when it is asked for. A press picks a
 * TDrag kind from the modifiers, a move tracks fDragTo, and a release maps both ends to picture
 * pixels and emits. Polygon corners build up over several releases until ClosePolygon() or
 * AbandonPolygon(), reached by keys, a double click or the corner limit.
 */
#include "ui/widgets/PictureBox.h"

#include "compose/PictureComposer.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cstdlib>
#include <cstring>

TPictureBox::TPictureBox(QWidget *parent) : QWidget(parent) {
    // No picture yet, so the parent shows through until PictureReplaced() decides otherwise.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

// An opaque picture covers the whole control, so what lies behind it need not be
// painted first at every refresh; without one the parent shows through.
void TPictureBox::PictureReplaced() {
    setAttribute(Qt::WA_OpaquePaintEvent, !fPicture.isNull() && !fPicture.hasAlphaChannel());
    // The layer's drawing belonged to the old picture. Marking it unused makes Surface() clear it
    // on its next use, and makes Shown() and paintEvent ignore it until then.
    fLayerInUse = false;
    update();
}

qreal TPictureBox::LayerRatio() const {
    // A ratio below 1 counts as 1, which means no layer is used.
    return std::max<qreal>(devicePixelRatioF(), 1.0);
}

QImage &TPictureBox::Surface() {
    const qreal ratio = LayerRatio();
    if (ratio <= 1.0 || fPicture.isNull())
        return fPicture;
    // For example, a 640x480 picture at a ratio of 1.5 gets a 960x720 layer with a device pixel
    // ratio of 1.5, so a painter on it still addresses 640x480 picture pixels.
    const QSize size(qRound(fPicture.width() * ratio), qRound(fPicture.height() * ratio));
    // The layer is rebuilt when the picture's size or the screen's ratio changes. A new image
    // holds undefined pixels, so it must be filled before use.
    if (fLayer.size() != size || fLayer.devicePixelRatio() != ratio) {
        fLayer = QImage(size, QImage::Format_ARGB32_Premultiplied);
        fLayer.setDevicePixelRatio(ratio);
        fLayerInUse = false;
    }
    // The layer is filled transparent once per picture; later calls return it with its drawing
    // kept.
    if (!fLayerInUse) {
        fLayer.fill(Qt::transparent);
        fLayerInUse = true;
    }
    return fLayer;
}

QImage TPictureBox::Shown() const {
    // When nothing was drawn into the layer, the picture alone is what is shown.
    if (!fLayerInUse || fPicture.isNull())
        return fPicture;
    return FlattenLayer(fPicture, fLayer);
}

void TPictureBox::SetPicture(const QImage &image) {
    fPicture = image.copy();
    PictureReplaced();
}

void TPictureBox::SetPictureBgr(const uint8_t *bits, int width, int height, qsizetype bytesPerLine) {
    // Rejected input leaves an empty picture. A row must hold at least 3 bytes per pixel: a width
    // of 100 needs a bytesPerLine of at least 300.
    if (!bits || width <= 0 || height <= 0 || bytesPerLine < qsizetype(width) * 3) {
        fPicture = QImage();
        PictureReplaced();
        return;
    }
    if (fPicture.size() != QSize(width, height) || fPicture.format() != QImage::Format_RGB32)
        fPicture = QImage(width, height, QImage::Format_RGB32);
    // bits() detaches a picture still shared with a copy (a snapshot's) once.
    uchar *out = fPicture.bits();
    const qsizetype outStride = fPicture.bytesPerLine();
    // Rows are converted one by one because the source's rows may be padded beyond width * 3
    // bytes.
    for (int y = 0; y < height; ++y)
        BgrRowToRgb32(bits + qsizetype(y) * bytesPerLine,
                      reinterpret_cast<QRgb *>(out + qsizetype(y) * outStride), width);
    PictureReplaced();
}

void TPictureBox::paintEvent(QPaintEvent *) {
    const bool opaque = testAttribute(Qt::WA_OpaquePaintEvent);
    // With no picture and no opaque flag there is nothing to paint, and the parent already shows
    // through.
    if (fPicture.isNull() && !opaque)
        return;
    QPainter p(this);
    // A picture made clear or emptied through Picture() since it was set: what is
    // under it was not painted, so the control's own background stands in.
    if (opaque && (fPicture.isNull() || fPicture.hasAlphaChannel()))
        p.fillRect(rect(), palette().window());
    if (fPicture.isNull())
        return;
    // At a ratio of 1 the picture is stretched without smoothing.
    if (LayerRatio() > 1.0)
        p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(rect(), fPicture);
    // The layer covers the same rectangle, so its picture-pixel coordinates line up with the
    // picture's.
    if (fLayerInUse)
        p.drawImage(rect(), fLayer);
    if (!fCorners.isEmpty()) {
        // The polygon so far and, dashed, its next edge to the cursor.
        QPolygonF outline;
        for (const QPoint &c : fCorners)
            outline << FromPicture(c);
        p.setPen(QPen(Qt::white, 1));
        p.drawPolyline(outline);
        p.setPen(QPen(Qt::white, 1, Qt::DashLine));
        p.drawLine(outline.back(), QPointF(fHover));
        // Each corner is marked by a 5x5 square centred on it.
        for (const QPointF &c : outline)
            p.fillRect(QRectF(c - QPointF(2, 2), QSizeF(5, 5)), Qt::white);
    }
    // Spot, Edit and Corner presses draw nothing while the button is held.
    if (fDrag == TDrag::Box || fDrag == TDrag::Line || fDrag == TDrag::Ellipse) {
        p.setPen(QPen(Qt::white, 1, Qt::DashLine));
        if (fDrag == TDrag::Box)
            p.drawRect(QRect(fDragFrom, fDragTo).normalized());
        else if (fDrag == TDrag::Ellipse)
            p.drawEllipse(QRect(fDragFrom, fDragTo).normalized());
        else
            p.drawLine(fDragFrom, fDragTo);
    }
}

void TPictureBox::SetRegionGestures(bool on) {
    fGestures = on;
    // Keys (Delete, arrows, Enter, Escape) reach the control only once it has been clicked with
    // gestures on.
    setFocusPolicy(on ? Qt::ClickFocus : Qt::NoFocus);
    if (!on)
        AbandonPolygon();
}

QPointF TPictureBox::FromPicture(const QPoint &at) const {
    if (fPicture.isNull() || fPicture.width() <= 0 || fPicture.height() <= 0)
        return QPointF(at);
    // For example, pixel 10 of a 100-pixel-wide picture in a 200-pixel-wide control maps to 10.5 *
    // 200 / 100 = 21.
    return QPointF((at.x() + 0.5) * width() / fPicture.width(),
                   (at.y() + 0.5) * height() / fPicture.height());
}

bool TPictureBox::ClosePolygon() {
    if (fCorners.size() < 3)
        return false;
    // The copy is taken before AbandonPolygon() clears fCorners.
    const QList<QPoint> corners = fCorners;
    AbandonPolygon();
    fJustClosed = true;
    emit PolygonDrawn(corners);
    return true;
}

void TPictureBox::AbandonPolygon() {
    if (fCorners.isEmpty())
        return;
    fCorners.clear();
    // This restores the tracking state recorded when the first corner was taken.
    setMouseTracking(fTrackedBefore);
    update();
}

QPoint TPictureBox::ToPicture(const QPoint &pos) const {
    if (fPicture.isNull() || width() <= 0 || height() <= 0 || fPicture.size() == size())
        return pos;
    // The 64-bit product keeps large sizes from overflowing. For example, x = 150 in a 200-wide
    // control over a 100-wide picture gives 75.
    return QPoint(int(int64_t(pos.x()) * fPicture.width() / width()),
                  int(int64_t(pos.y()) * fPicture.height() / height()));
}

void TPictureBox::mousePressEvent(QMouseEvent *event) {
    // Any left press clears the flag, so only a double click that directly follows the closing
    // click is swallowed.
    if (event->button() == Qt::LeftButton)
        fJustClosed = false;
    if (fGestures && event->button() == Qt::LeftButton) {
        const Qt::KeyboardModifiers mods = event->modifiers();
        const bool ctrl = mods & Qt::ControlModifier, shift = mods & Qt::ShiftModifier;
        // With Alt, or while a polygon is being drawn, a press adds a corner whatever Ctrl and
        // Shift say.
        if (!fCorners.isEmpty() || (mods & Qt::AltModifier)) {
            // A polygon's corner: taken where the button is let go.
            fDrag = TDrag::Corner;
            fDragFrom = fDragTo = event->position().toPoint();
            QWidget::mousePressEvent(event);
            return;
        }
        fDrag = ctrl && shift ? TDrag::Ellipse : ctrl ? TDrag::Spot : shift ? TDrag::Line : TDrag::Box;
        fDragFrom = fDragTo = event->position().toPoint();
        // Only a plain press, which would draw a box, consults the grab test.
        if (fDrag == TDrag::Box && fGrabTest && fGrabTest(ToPicture(fDragFrom))) {
            fDrag = TDrag::Edit;
            emit EditPressed(ToPicture(fDragFrom));
        }
    }
    QWidget::mousePressEvent(event);
}

void TPictureBox::mouseMoveEvent(QMouseEvent *event) {
    // Mouse tracking is on while a polygon is drawn, so these moves arrive with no button held.
    if (!fCorners.isEmpty()) {
        fHover = event->position().toPoint();
        update();
    }
    if (fDrag != TDrag::None && (event->buttons() & Qt::LeftButton)) {
        fDragTo = event->position().toPoint();
        if (fDrag == TDrag::Edit)
            emit EditMoved(ToPicture(fDragTo));
        else
            update();
    }
    QWidget::mouseMoveEvent(event);
}

void TPictureBox::mouseReleaseEvent(QMouseEvent *event) {
    if (fDrag != TDrag::None && event->button() == Qt::LeftButton) {
        const TDrag drag = fDrag;
        // The drag is cleared before any signal, so handlers see no drag in progress and the
        // repaint drops the dashed shape.
        fDrag = TDrag::None;
        fDragTo = event->position().toPoint();
        update();
        const QPoint from = ToPicture(fDragFrom);
        const QPoint to = ToPicture(fDragTo);
        if (drag == TDrag::Edit) {
            emit EditReleased(to);
            QWidget::mouseReleaseEvent(event);
            return;
        }
        if (drag == TDrag::Corner) {
            if (fCorners.isEmpty()) {
                fTrackedBefore = hasMouseTracking();
                setMouseTracking(true);  // the next edge follows the cursor
            }
            // A corner lies on the picture (a release beyond its edge takes the edge).
            const QPoint corner = fPicture.isNull() ? to
                                                    : QPoint(std::clamp(to.x(), 0, fPicture.width() - 1),
                                                             std::clamp(to.y(), 0, fPicture.height() - 1));
            // A repeat of the last corner is skipped, so consecutive corners never form a
            // zero-length edge.
            if (fCorners.isEmpty() || fCorners.back() != corner)
                fCorners.append(corner);
            fHover = fDragTo;
            // Reaching the limit closes the polygon at once, and ClosePolygon() sets fJustClosed
            // for a double click that may follow.
            if (fCorners.size() >= kMaxPolygonCorners)
                ClosePolygon();
            QWidget::mouseReleaseEvent(event);
            return;
        }
        // For example, a release 2 pixels right and 1 down from the press is under kMinDrag on
        // both axes, so it counts as a click. A spot is emitted whatever the movement.
        const bool moved = std::abs(to.x() - from.x()) >= kMinDrag || std::abs(to.y() - from.y()) >= kMinDrag;
        if (drag == TDrag::Spot)
            emit SpotClicked(to);
        else if (moved && drag == TDrag::Ellipse)
            emit EllipseDragged(from, to);
        else if (moved)
            emit ShapeDragged(drag == TDrag::Line, from, to);
        else
            emit PointClicked(to);
    }
    QWidget::mouseReleaseEvent(event);
}

void TPictureBox::keyPressEvent(QKeyEvent *event) {
    if (!fCorners.isEmpty()) {
        switch (event->key()) {
        case Qt::Key_Escape: AbandonPolygon(); return;
        case Qt::Key_Return:
        // With fewer than 3 corners ClosePolygon() refuses, and drawing goes on.
        case Qt::Key_Enter: ClosePolygon(); return;
        case Qt::Key_Backspace:
            // Removing the only corner abandons the polygon, which also restores mouse tracking.
            if (fCorners.size() == 1) {
                AbandonPolygon();
            } else {
                fCorners.removeLast();
                update();
            }
            return;
        default: break;
        }
    }
    // Backspace gets here only when no polygon is being drawn.
    if (fGestures && (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace)) {
        emit DeletePressed();
        return;
    }
    if (fGestures) {
        const int key = event->key();
        // Only the four arrow keys give a step; every other key falls through to the base class.
        const int dx = key == Qt::Key_Left ? -1 : key == Qt::Key_Right ? 1 : 0;
        const int dy = key == Qt::Key_Up ? -1 : key == Qt::Key_Down ? 1 : 0;
        if (dx != 0 || dy != 0) {
            emit NudgePressed(dx, dy);
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

void TPictureBox::mouseDoubleClickEvent(QMouseEvent *event) {
    if ((!fCorners.isEmpty() || fJustClosed) && event->button() == Qt::LeftButton) {
        // Its first click took the last corner; the second closes the polygon (or
        // follows the click that closed it), and saves no snapshot.
        fJustClosed = false;
        // With the flag set and no corners left, ClosePolygon() does nothing, but the double click
        // is still kept from DoubleClicked.
        ClosePolygon();
        return;
    }
    if (event->button() == Qt::LeftButton)
        emit DoubleClicked();
    QWidget::mouseDoubleClickEvent(event);
}

void TPictureBox::enterEvent(QEnterEvent *event) {
    emit MouseEntered();
    QWidget::enterEvent(event);
}

void TPictureBox::leaveEvent(QEvent *event) {
    emit MouseLeft();
    QWidget::leaveEvent(event);
}
