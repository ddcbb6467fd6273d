#pragma once
// A picture control: owns a copy of a bitmap and paints it stretched to its size.
//
// With region gestures on, the left button draws on it: a drag reports a box, a drag
// with Shift a line, a drag with Ctrl and Shift an ellipse, a click with Ctrl a spot,
// a plain click a point (to select what lies there), Delete while it has the focus a
// delete and the arrow keys a nudge; all positions in picture pixels. The shape being
// dragged is shown over the picture until the button is released (it is not part of
// the picture). A plain press where the grab test says something can be taken (a
// region, a handle) starts an edit instead: EditPressed, EditMoved while the button
// is held, EditReleased, and no shape is drawn.
//
// SetPicture always takes a deep copy, so the source (for example the sensor image
// object's bitmap) is never drawn on when markers are painted into Picture().
//
// On a scaled screen (a device pixel ratio above 1) the picture is drawn smoothly at
// the screen's resolution, and what is drawn over it (markers, texts, regions) goes to
// Surface(): a clear layer at the screen's resolution, addressed in picture pixels, so
// lines and texts are sharp rather than blown up. At a ratio of 1 Surface() is the
// picture itself and everything is exactly as drawn into it.

#include <QImage>
#include <QList>
#include <QWidget>

#include <functional>

class TPictureBox : public QWidget {
    Q_OBJECT
public:
    explicit TPictureBox(QWidget *parent = nullptr);

    // Replaces the picture by a deep copy of `image` and repaints.
    void SetPicture(const QImage &image);
    // Replaces the picture by a 24-bit picture laid out blue, green, red (the sensor
    // image object's bitmap), converted into the owned picture in place: once the
    // size is settled no frame allocates, and nothing is handed to other threads.
    void SetPictureBgr(const uint8_t *bits, int width, int height, qsizetype bytesPerLine);
    // The owned picture, for drawing into it; call update() afterwards.
    QImage &Picture() { return fPicture; }
    const QImage &Picture() const { return fPicture; }
    // Where lines and texts over the picture are drawn (see above); cleared whenever the
    // picture is replaced. Its coordinates are picture pixels.
    QImage &Surface();
    // The picture as shown: with the layer over it, at the screen's resolution.
    QImage Shown() const;

    // The gestures described above; off by default.
    void SetRegionGestures(bool on);
    // A position in the control as a picture pixel (the picture may be stretched).
    QPoint ToPicture(const QPoint &pos) const;
    // Whether a plain press at a picture pixel starts an edit (unset: never).
    void SetGrabTest(std::function<bool(QPoint)> test) { fGrabTest = std::move(test); }

    // The smallest drag, in picture pixels along either axis, that draws a shape;
    // anything shorter is a click.
    static constexpr int kMinDrag = 3;
    // The most corners a polygon takes.
    static constexpr int kMaxPolygonCorners = 16;
    // The corners of the polygon being drawn (picture pixels); empty when none is.
    const QList<QPoint> &PolygonCorners() const { return fCorners; }

signals:
    void DoubleClicked();
    void MouseEntered();
    void MouseLeft();
    // Region gestures (picture pixels): `line` false for a box.
    void ShapeDragged(bool line, QPoint from, QPoint to);
    void SpotClicked(QPoint at);
    void PointClicked(QPoint at);
    void DeletePressed();
    void EllipseDragged(QPoint from, QPoint to);
    // A polygon closed: its corners in order, 3 to kMaxPolygonCorners.
    void PolygonDrawn(const QList<QPoint> &corners);
    // An edit (see SetGrabTest), in picture pixels.
    void EditPressed(QPoint at);
    void EditMoved(QPoint at);
    void EditReleased(QPoint at);
    // An arrow key: one step left (-1, 0), right, up (0, -1) or down.
    void NudgePressed(int dx, int dy);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    enum class TDrag { None, Box, Line, Spot, Ellipse, Edit, Corner };

    void PictureReplaced();
    // Closes the polygon being drawn (false, drawing on, with fewer than 3 corners),
    // or abandons it.
    bool ClosePolygon();
    void AbandonPolygon();
    // A picture pixel's centre in the control.
    QPointF FromPicture(const QPoint &at) const;
    // The screen's pixels per picture pixel, as the layer is made (1: no layer).
    qreal LayerRatio() const;

    QImage fPicture;
    QImage fLayer;
    bool fLayerInUse = false;  // drawn into since the picture was replaced
    bool fGestures = false;
    std::function<bool(QPoint)> fGrabTest;
    TDrag fDrag = TDrag::None;
    QPoint fDragFrom;  // control pixels
    QPoint fDragTo;
    QList<QPoint> fCorners;  // the polygon being drawn, picture pixels
    QPoint fHover;           // the cursor while it is drawn, control pixels
    bool fTrackedBefore = false;
    bool fJustClosed = false;  // the last click closed a polygon (its 16th corner)
};
