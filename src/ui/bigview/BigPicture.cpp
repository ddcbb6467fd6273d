#include "ui/bigview/BigPicture.h"

#include "ui/bigview/BigPictureGl.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>

namespace {

TBigPictureDrawing gDrawing = TBigPictureDrawing::Automatic;

bool WantsOpenGL() {
    switch (gDrawing) {
    case TBigPictureDrawing::Raster: return false;
    case TBigPictureDrawing::OpenGL: return TBigPictureGl::ContextAvailable();
    case TBigPictureDrawing::Automatic: break;
    }
    // Platforms that show no screen draw into memory anyway: nothing for a GPU to save.
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        return false;
    return TBigPictureGl::ContextAvailable();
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
                [this](QPoint pos) { emit CursorMoved(ToPicture(pos)); });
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
    const QRect r = PictureRect();
    if (r.isEmpty() || !r.contains(pos))
        return std::nullopt;
    const int x = int(int64_t(pos.x() - r.left()) * fPicture.width() / r.width());
    const int y = int(int64_t(pos.y() - r.top()) * fPicture.height() / r.height());
    return QPoint(std::min(x, fPicture.width() - 1), std::min(y, fPicture.height() - 1));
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
    emit CursorMoved(ToPicture(event->position().toPoint()));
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
