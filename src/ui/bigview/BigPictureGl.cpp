/*
 * Draws the big picture through OpenGL: the renderer copies a QImage into one texture and blits
 * it, scaled, into a black-cleared viewport, while the window keeps the latest picture and target
 * and uploads only when the picture has changed. Show stores and schedules, DrawFrame uploads and
 * draws in device pixels, and paintGL and Grab both go through it. A one-off probe per process
 * decides whether a context can be made and whether it is a software rasteriser. Mouse and key
 * input reaching this window goes to the owning control, as forwarded events or as signals, and GL
 * resources are released whenever the context goes.
 */
#include "ui/bigview/BigPictureGl.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QWidget>

#include <memory>

bool TBigPictureRenderer::Create() {
    initializeOpenGLFunctions();
    // Returns true at once if the blitter already exists, so a repeated call is harmless.
    return fBlitter.isCreated() || fBlitter.create();
}

void TBigPictureRenderer::Destroy() {
    if (fTexture)
        glDeleteTextures(1, &fTexture);
    fTexture = 0;
    // An empty size makes the next Upload allocate the texture again rather than rewrite it.
    fTextureSize = {};
    if (fBlitter.isCreated())
        fBlitter.destroy();
}

void TBigPictureRenderer::Upload(const QImage &picture) {
    if (picture.isNull())
        return;
    // 32-bit pictures go up byte for byte: QImage's RGB32 holds B, G, R, A in memory,
    // which the blitter swaps back as it draws; anything else is converted first.
    QImage source = picture;
    bool swapped = true;
    switch (source.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied: break;
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBA8888_Premultiplied: swapped = false; break;
    // The converted picture is RGB32, so `swapped` stays true.
    default: source = source.convertToFormat(QImage::Format_RGB32);
    }
    if (source.bytesPerLine() != source.width() * 4)  // rows padded (a picture of foreign memory)
        source = source.copy();
    fRedBlueSwapped = swapped;
    if (!fTexture) {
        glGenTextures(1, &fTexture);
        glBindTexture(GL_TEXTURE_2D, fTexture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    } else {
        glBindTexture(GL_TEXTURE_2D, fTexture);
    }
    // Rows are exactly width * 4 bytes (padding was copied away above), which always meets an
    // alignment of 4.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    if (source.size() != fTextureSize) {
        fTextureSize = source.size();
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, source.width(), source.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     source.constBits());
    } else {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, source.width(), source.height(), GL_RGBA, GL_UNSIGNED_BYTE,
                        source.constBits());
    }
    glBindTexture(GL_TEXTURE_2D, 0);
}

// NoPartialUpdate means every frame is drawn whole, so the clear paints the margins and blanks the
// surface when there is nothing to draw.
void TBigPictureRenderer::Draw(const QSize &viewport, const QRectF &target) {
    glViewport(0, 0, viewport.width(), viewport.height());
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    if (!fTexture || target.isEmpty() || !fBlitter.isCreated())
        return;
    fBlitter.bind();
    fBlitter.setRedBlueSwizzle(fRedBlueSwapped);
    // The target rectangle is mapped into the viewport's clip space; OriginTopLeft matches
    // QImage's row order, whose first row was uploaded first.
    fBlitter.blit(fTexture, QOpenGLTextureBlitter::targetTransform(target, QRect(QPoint(), viewport)),
                  QOpenGLTextureBlitter::OriginTopLeft);
    fBlitter.release();
}

TBigPictureGl::TBigPictureGl(QWidget *owner) : QOpenGLWindow(NoPartialUpdate), fOwner(owner) {
    setObjectName(QStringLiteral("img_BigViewGl"));
}

TBigPictureGl::~TBigPictureGl() {
    ReleaseGl();
}

namespace {

struct TContextProbe {
    bool Available = false;
    QString Renderer;
};

const TContextProbe &Probe() {
    // A function-local static: the throwaway context and offscreen surface are made only on the
    // first call. Any failure leaves Available false and Renderer empty.
    static const TContextProbe probe = [] {
        TContextProbe p;
        QOpenGLContext context;
        if (!context.create())
            return p;
        QOffscreenSurface surface;
        surface.setFormat(context.format());
        surface.create();
        if (!surface.isValid() || !context.makeCurrent(&surface))
            return p;
        p.Available = true;
        if (const auto *name = context.functions()->glGetString(GL_RENDERER))
            p.Renderer = QString::fromLatin1(reinterpret_cast<const char *>(name));
        context.doneCurrent();
        return p;
    }();
    return probe;
}

}  // namespace

bool TBigPictureGl::ContextAvailable() {
    return Probe().Available;
}

bool TBigPictureGl::RendersInHardware() {
    // Mesa's software rasterisers draw on the processor: scaling there costs more than
    // the raster engine does (their threads and the copies to the window system).
    const QString &r = Probe().Renderer;
    return Probe().Available && !r.contains(QLatin1String("llvmpipe"), Qt::CaseInsensitive) &&
           !r.contains(QLatin1String("softpipe"), Qt::CaseInsensitive) &&
           !r.contains(QLatin1String("software"), Qt::CaseInsensitive);
}

void TBigPictureGl::Show(const QImage &picture, const QRect &target) {
    // Any different picture clears fUploaded, so the next draw uploads it; the same image shown
    // again keeps the texture.
    if (picture.cacheKey() != fPicture.cacheKey() || picture.isNull() != fPicture.isNull())
        fUploaded = false;
    fPicture = picture;
    fTarget = target;
    update();
}

void TBigPictureGl::initializeGL() {
    // A new context: the old one's resources went with it.
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &TBigPictureGl::ReleaseGl,
            Qt::UniqueConnection);
    fUploaded = false;
    // Failed is emitted at most once; the owner's handler then removes this window and paints in
    // software.
    if (!fRenderer.Create() && !fFailed) {
        fFailed = true;
        emit Failed();
    }
}

void TBigPictureGl::paintGL() {
    // Only frames drawn here are counted; Grab's redraws are not.
    DrawFrame();
    ++fFramesDrawn;
}

QImage TBigPictureGl::Grab() {
    if (!isValid())
        return {};
    // The context must be current for the redraw and read-back.
    makeCurrent();
    DrawFrame();
    return grabFramebuffer();
}

void TBigPictureGl::DrawFrame() {
    // After a failed Create there is nothing valid to draw with.
    if (fFailed)
        return;
    if (!fUploaded && !fPicture.isNull()) {
        fRenderer.Upload(fPicture);
        fUploaded = true;
    }
    // fTarget is in control pixels: at a ratio of 1.5 an 800-pixel-wide window gives a 1200-pixel
    // viewport and a target at (10, 20), 100x50 becomes (15, 30), 150x75.
    const qreal ratio = devicePixelRatio();
    const QSize viewport(qRound(width() * ratio), qRound(height() * ratio));
    const QRectF target(QPointF(fTarget.topLeft()) * ratio, QSizeF(fTarget.size()) * ratio);
    fRenderer.Draw(viewport, fPicture.isNull() ? QRectF() : target);
}

void TBigPictureGl::mouseMoveEvent(QMouseEvent *event) {
    // A drag goes on at the control (and its parents) itself: the window fills it, so
    // the positions are the control's.
    if (event->buttons() != Qt::NoButton) {
        // The copy is sent synchronously, so it can be freed as soon as sendEvent returns.
        const std::unique_ptr<QMouseEvent> copy(static_cast<QMouseEvent *>(event->clone()));
        QCoreApplication::sendEvent(fOwner, copy.get());
        return;
    }
    // A hover with no button held is reported as a signal, which the owner maps to a picture
    // pixel.
    emit MouseMoved(event->position());
}

// Presses and releases go to the control as if it had them (a click that picks the
// picture's owner, a drag over it).
void TBigPictureGl::mousePressEvent(QMouseEvent *event) {
    const std::unique_ptr<QMouseEvent> copy(static_cast<QMouseEvent *>(event->clone()));
    QCoreApplication::sendEvent(fOwner, copy.get());
}

void TBigPictureGl::mouseReleaseEvent(QMouseEvent *event) {
    const std::unique_ptr<QMouseEvent> copy(static_cast<QMouseEvent *>(event->clone()));
    QCoreApplication::sendEvent(fOwner, copy.get());
}

void TBigPictureGl::mouseDoubleClickEvent(QMouseEvent *event) {
    // Double-clicks are not forwarded; the owner acts on the signal only for the left button.
    emit MouseDoubleClicked(event->button());
}

bool TBigPictureGl::event(QEvent *event) {
    // The base class still handles the event after the signal.
    if (event->type() == QEvent::Leave)
        emit MouseLeft();
    return QOpenGLWindow::event(event);
}

// Keys go to the control and up through its window (F11, Esc).
void TBigPictureGl::keyPressEvent(QKeyEvent *event) {
    const std::unique_ptr<QKeyEvent> copy(event->clone());
    QCoreApplication::sendEvent(fOwner, copy.get());
}

void TBigPictureGl::keyReleaseEvent(QKeyEvent *event) {
    const std::unique_ptr<QKeyEvent> copy(event->clone());
    QCoreApplication::sendEvent(fOwner, copy.get());
}

void TBigPictureGl::ReleaseGl() {
    if (!context())  // never initialised
        return;
    // Deleting the texture and blitter needs this context current; this runs both before the
    // context is destroyed and from the destructor.
    makeCurrent();
    fRenderer.Destroy();
    doneCurrent();
    // A later context starts with an empty texture, so the picture must be uploaded again.
    fUploaded = false;
}
