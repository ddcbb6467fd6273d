#pragma once
// The big picture drawn by OpenGL: each new picture goes up as a texture (allocated
// once per picture size, rewritten in place), and the GPU scales it, linearly filtered,
// into the surface's device pixels with black margins. TBigPicture puts it over itself
// where a context can be made; the raster drawing stays the fallback.

#include <QImage>
#include <QOpenGLFunctions>
#include <QOpenGLTextureBlitter>
#include <QOpenGLWindow>
#include <QRect>

// The drawing itself, for any current context (the widget's, or a benchmark's
// framebuffer): every call needs the context that Create was called in.
class TBigPictureRenderer : protected QOpenGLFunctions {
public:
    bool Create();
    void Destroy();
    bool IsCreated() const { return fBlitter.isCreated(); }
    // Puts `picture` into the texture (any format; 32-bit ones go up as they are).
    void Upload(const QImage &picture);
    // Clears `viewport` (device pixels) to black and draws the last uploaded picture into
    // `target` (device pixels, from the top left).
    void Draw(const QSize &viewport, const QRectF &target);

private:
    QOpenGLTextureBlitter fBlitter;
    GLuint fTexture = 0;
    QSize fTextureSize;
    bool fRedBlueSwapped = false;  // the texture holds B, G, R, A (QImage's 32-bit RGB)
};

// The OpenGL surface: a window of its own inside the control (a native child window,
// through QWidget::createWindowContainer) rather than a QOpenGLWidget. A QOpenGLWidget
// makes Qt compose the whole top-level window through OpenGL on every picture, copying
// and uploading the full-screen backing store each time, which costs more than the
// software scaling it replaces; a child window swaps only its own surface, and the
// rest of the window is flushed as before, where it changed. Mouse and keys that reach
// this window are handed on as signals and to the control.
class TBigPictureGl : public QOpenGLWindow {
    Q_OBJECT
public:
    explicit TBigPictureGl(QWidget *owner);
    ~TBigPictureGl() override;

    // Whether this platform makes an OpenGL context at all (asked once per process).
    static bool ContextAvailable();
    // Whether that context draws on a graphics processor (not one of Mesa's software
    // rasterisers).
    static bool RendersInHardware();

    // `picture` drawn into `target` (control pixels); the rest black.
    void Show(const QImage &picture, const QRect &target);
    // Pictures drawn since the window was made (a measure of what reached the screen).
    int64_t FramesDrawn() const { return fFramesDrawn; }
    // What the window shows, drawn again into its back buffer and read back in device
    // pixels (null before the window has a context).
    QImage Grab();

signals:
    // No usable OpenGL after all: the owner draws without it.
    void Failed();
    void MouseMoved(QPointF pos);
    void MouseLeft();
    void MouseDoubleClicked(Qt::MouseButton button);

protected:
    void initializeGL() override;
    void paintGL() override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    void DrawFrame();
    void ReleaseGl();

    QWidget *fOwner;
    TBigPictureRenderer fRenderer;
    QImage fPicture;
    QRect fTarget;
    bool fUploaded = false;  // fPicture is in the texture
    bool fFailed = false;
    int64_t fFramesDrawn = 0;
};
