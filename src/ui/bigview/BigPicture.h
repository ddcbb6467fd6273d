#pragma once
// img_BigView: the live picture scaled to fill the control with its aspect kept,
// centred, smoothly; what is left around it is black. Positions of the mouse are
// reported in picture pixels.
//
// Full screen at 64 pictures a second, scaling in software costs a large share of a
// core, so where an OpenGL context can be made the picture is drawn by a child OpenGL
// window (TBigPictureGl: a texture scaled by the GPU, sharp at any screen scale). The
// choice is made once, when the control is made; this control keeps the geometry and
// the mouse in both cases, so the two behave alike. Without OpenGL (or where nothing
// reaches a screen, as on the offscreen platform) it paints the picture itself.

#include <QImage>
#include <QPoint>
#include <QWidget>

#include <memory>
#include <optional>

class QPainter;
class TBigPictureGl;
class TScaledPicture;

// How big pictures made from now on draw.
enum class TBigPictureDrawing {
    Automatic,  // OpenGL where a context can be made and the platform shows a screen
    Raster,     // always in software
    OpenGL,     // OpenGL wherever a context can be made, on any platform
};

class TBigPicture : public QWidget {
    Q_OBJECT
public:
    explicit TBigPicture(QWidget *parent = nullptr);

    static void SetDrawing(TBigPictureDrawing drawing);
    static TBigPictureDrawing Drawing();

    // Shows `picture` (shared, not copied: the caller replaces rather than draws into it).
    void SetPicture(const QImage &picture);
    // Shows `picture` scaled as it is painted: into the window's own pixels where the
    // whole of it is repainted at its very size, else as an image.
    void SetPicture(std::shared_ptr<const TScaledPicture> picture);
    // The picture shown (a scaled one made an image when first asked for).
    const QImage &Picture() const;
    // How many paints drew a scaled picture straight into the window's pixels.
    int PaintedInPlace() const { return fPaintedInPlace; }
    // Where the picture is drawn, in control pixels (empty before the first picture).
    QRect PictureRect() const;
    // A control position as a picture pixel; none outside the drawn picture.
    std::optional<QPoint> ToPicture(const QPoint &pos) const;
    // The OpenGL window that draws the picture, or null when this control paints it.
    TBigPictureGl *GlView() const { return fGl; }
    bool UsesOpenGL() const { return fGl != nullptr; }

signals:
    void DoubleClicked();
    // The mouse moved over the picture (a picture pixel), or left it (none).
    void CursorMoved(std::optional<QPoint> picturePixel);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    std::optional<QPoint> ToPicture(const QPointF &at) const;
    void DrawInSoftware();
    QSize PictureSize() const;
    void PictureChanged(bool sizeChanged);
    bool DrawScaledInPlace(QPainter &painter, const QRegion &repainted, const QRect &at);

    mutable QImage fPicture;  // a scaled picture's image once asked for
    std::shared_ptr<const TScaledPicture> fScaled;
    int fPaintedInPlace = 0;
    TBigPictureGl *fGl = nullptr;
    QWidget *fGlContainer = nullptr;  // holds fGl
};
