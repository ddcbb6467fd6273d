#include "ui/bigview/BigPicture.h"

#include "compose/ScaledPicture.h"
#include "ui/bigview/BigPictureGl.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>

#include <cmath>

namespace {

TBigPictureDrawing gDrawing = TBigPictureDrawing::Automatic;

bool WantsOpenGL() {
    switch (gDrawing) {
    case TBigPictureDrawing::Raster: return false;
    case TBigPictureDrawing::OpenGL: return TBigPictureGl::ContextAvailable();
    case TBigPictureDrawing::Automatic: break;
    }
    // Platforms that show no screen draw into memory anyway: nothing for a GPU to save;
    // nor with a renderer that draws on the processor itself.
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        return false;
    return TBigPictureGl::RendersInHardware();
}

}  // namespace

TBigPicture::TBigPicture(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("img_BigView"));
    setMouseTracking(true);
    // Every pixel is painted (picture and black margins): nothing behind it is drawn.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(64, 48);
    if (WantsOpenGL()) {
        fGl = new TBigPictureGl(this);
        fGlContainer = QWidget::createWindowContainer(fGl, this);
        fGlContainer->setObjectName(QStringLiteral("img_BigViewGlContainer"));
        // Events routed by the widgets (as from tests) reach this control itself; those
        // the window system gives the OpenGL window come back as its signals.
        fGlContainer->setAttribute(Qt::WA_TransparentForMouseEvents);
        fGlContainer->setFocusPolicy(Qt::NoFocus);
        fGlContainer->setGeometry(rect());
        connect(fGl, &TBigPictureGl::Failed, this, &TBigPicture::DrawInSoftware, Qt::QueuedConnection);
        connect(fGl, &TBigPictureGl::MouseMoved, this,
                [this](QPointF pos) { emit CursorMoved(ToPicture(pos)); });
        connect(fGl, &TBigPictureGl::MouseLeft, this, [this] { emit CursorMoved(std::nullopt); });
        connect(fGl, &TBigPictureGl::MouseDoubleClicked, this, [this](Qt::MouseButton button) {
            if (button == Qt::LeftButton)
                emit DoubleClicked();
        });
    }
}

void TBigPicture::SetDrawing(TBigPictureDrawing drawing) {
    gDrawing = drawing;
}

TBigPictureDrawing TBigPicture::Drawing() {
    return gDrawing;
}

void TBigPicture::SetPicture(const QImage &picture) {
    const bool sizeChanged = picture.size() != PictureSize();
    fScaled.reset();
    fPicture = picture;
    PictureChanged(sizeChanged);
}

void TBigPicture::SetPicture(std::shared_ptr<const TScaledPicture> picture) {
    if (!picture || picture->IsNull())
        return SetPicture(QImage());
    const bool sizeChanged = picture->Size() != PictureSize();
    fScaled = std::move(picture);
    fPicture = QImage();
    PictureChanged(sizeChanged);
}

void TBigPicture::PictureChanged(bool sizeChanged) {
    if (fGl)
        fGl->Show(Picture(), PictureRect());
    else if (sizeChanged)
        update();
    else
        update(PictureRect());
}

const QImage &TBigPicture::Picture() const {
    if (fScaled && fPicture.isNull())
        fPicture = fScaled->Image();
    return fPicture;
}

QSize TBigPicture::PictureSize() const {
    return fScaled ? fScaled->Size() : fPicture.size();
}

QRect TBigPicture::PictureRect() const {
    const QSize picture = PictureSize();
    if (picture.isEmpty())
        return {};
    const QSize fitted = picture.scaled(size(), Qt::KeepAspectRatio);
    return QRect(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
}

std::optional<QPoint> TBigPicture::ToPicture(const QPoint &pos) const {
    return ToPicture(QPointF(pos));
}

// `at` in control coordinates, fractions kept (a mouse at a 200 % scale lands on half
// pixels): the picture pixel whose area holds it.
std::optional<QPoint> TBigPicture::ToPicture(const QPointF &at) const {
    const QRect r = PictureRect();
    if (r.isEmpty())
        return std::nullopt;
    const QSize picture = PictureSize();
    const double x = std::floor((at.x() - r.left()) * picture.width() / r.width());
    const double y = std::floor((at.y() - r.top()) * picture.height() / r.height());
    if (x < 0 || y < 0 || x >= picture.width() || y >= picture.height())
        return std::nullopt;
    return QPoint(int(x), int(y));
}

void TBigPicture::DrawInSoftware() {
    if (!fGl)
        return;
    fGlContainer->hide();
    fGlContainer->deleteLater();  // and the OpenGL window it holds
    fGlContainer = nullptr;
    fGl = nullptr;
    update();
}

void TBigPicture::paintEvent(QPaintEvent *event) {
    // With OpenGL this runs only when the control itself is shown, resized or grabbed
    // (new pictures update the OpenGL window alone): a grab sees the picture too.
    QPainter painter(this);
    const QRect r = PictureRect();
    // The margins only where the repaint reaches them.
    const QRegion margins = QRegion(event->rect()) - QRegion(r);
    for (const QRect &m : margins)
        painter.fillRect(m, Qt::black);
    if (r.isEmpty())
        return;
    if (fScaled && DrawScaledInPlace(painter, event->region(), r)) {
        ++fPaintedInPlace;
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(r, Picture());
}

// A scaled picture repainted whole, at its very size, into a window whose pixels are
// an image in memory (the raster backing store): scaled and drawn over straight into
// those pixels. Nothing outside `at` is written, and all of `at` is being repainted
// now, so whatever lies over it is painted after, as ever.
bool TBigPicture::DrawScaledInPlace(QPainter &painter, const QRegion &repainted, const QRect &at) {
    QPaintEngine *engine = painter.paintEngine();
    QPaintDevice *device = engine ? engine->paintDevice() : nullptr;
    if (!device || device->devType() != QInternal::Image || !(QRegion(at) - repainted).isEmpty())
        return false;
    auto *window = static_cast<QImage *>(device);
    if ((window->format() != QImage::Format_RGB32 &&
         window->format() != QImage::Format_ARGB32_Premultiplied) ||
        !window->isDetached())
        return false;
    const QTransform toDevice = painter.deviceTransform();
    if (toDevice.type() > QTransform::TxScale)
        return false;
    const QRectF exact = toDevice.mapRect(QRectF(at));
    const QRect pixels = exact.toAlignedRect();
    if (QRectF(pixels) != exact || pixels.size() != fScaled->Size() || !window->rect().contains(pixels))
        return false;
    const qsizetype stride = window->bytesPerLine();
    QImage view(window->bits() + pixels.y() * stride + qsizetype(pixels.x()) * 4, pixels.width(),
                pixels.height(), stride, window->format());
    return fScaled->DrawInto(view);
}

void TBigPicture::resizeEvent(QResizeEvent *event) {
    if (fGl) {
        fGlContainer->setGeometry(rect());
        fGl->Show(Picture(), PictureRect());
    }
    QWidget::resizeEvent(event);
}

void TBigPicture::mouseMoveEvent(QMouseEvent *event) {
    emit CursorMoved(ToPicture(event->position()));
    QWidget::mouseMoveEvent(event);
}

void TBigPicture::leaveEvent(QEvent *event) {
    emit CursorMoved(std::nullopt);
    QWidget::leaveEvent(event);
}

void TBigPicture::mouseDoubleClickEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton)
        emit DoubleClicked();
    QWidget::mouseDoubleClickEvent(event);
}
