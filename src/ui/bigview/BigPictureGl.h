#pragma once
// The big picture drawn by OpenGL: each new picture goes up as a texture (allocated
// once per picture size, rewritten in place), and the GPU scales it, linearly filtered,
// into the widget's device pixels with black margins. TBigPicture puts it over itself
// where a context can be made; the raster drawing stays the fallback.

#include <QImage>
#include <QOpenGLFunctions>
#include <QOpenGLTextureBlitter>
#include <QOpenGLWidget>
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

class TBigPictureGl : public QOpenGLWidget {
    Q_OBJECT
public:
    explicit TBigPictureGl(QWidget *parent = nullptr);
    ~TBigPictureGl() override;

    // Whether this platform makes an OpenGL context at all (asked once per process).
    static bool ContextAvailable();

    // `picture` drawn into `target` (control pixels); the rest black.
    void Show(const QImage &picture, const QRect &target);
    // Pictures drawn since the widget was made (a measure of what reached the screen).
    int64_t FramesDrawn() const { return fFramesDrawn; }

signals:
    // No usable OpenGL after all: the owner draws without it.
    void Failed();

protected:
    void initializeGL() override;
    void paintGL() override;

private:
    void ReleaseGl();

    TBigPictureRenderer fRenderer;
    QImage fPicture;
    QRect fTarget;
    bool fUploaded = false;  // fPicture is in the texture
    bool fFailed = false;
    int64_t fFramesDrawn = 0;
};
