#include "ui/bigview/BigPicture.h"

#include "ui/bigview/BigPictureGl.h"

#include <QGuiApplication>
#include <QMouseEvent>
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
    const bool sizeChanged = picture.size() != fPicture.size();
    fPicture = picture;
    if (fGl)
        fGl->Show(fPicture, PictureRect());
    else if (sizeChanged)
        update();
    else
        update(PictureRect());
}

QRect TBigPicture::PictureRect() const {
    if (fPicture.isNull())
        return {};
    const QSize fitted = fPicture.size().scaled(size(), Qt::KeepAspectRatio);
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
    const double x = std::floor((at.x() - r.left()) * fPicture.width() / r.width());
    const double y = std::floor((at.y() - r.top()) * fPicture.height() / r.height());
    if (x < 0 || y < 0 || x >= fPicture.width() || y >= fPicture.height())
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
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(r, fPicture);
}

void TBigPicture::resizeEvent(QResizeEvent *event) {
    if (fGl) {
        fGlContainer->setGeometry(rect());
        fGl->Show(fPicture, PictureRect());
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
