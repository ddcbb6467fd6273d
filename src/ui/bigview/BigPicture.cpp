#include "ui/bigview/BigPicture.h"

#include <QMouseEvent>
#include <QPainter>

TBigPicture::TBigPicture(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("img_BigView"));
    setMouseTracking(true);
    // Every pixel is painted (picture and black margins): nothing behind it is drawn.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(64, 48);
}

void TBigPicture::SetPicture(const QImage &picture) {
    const bool sizeChanged = picture.size() != fPicture.size();
    fPicture = picture;
    if (sizeChanged)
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

void TBigPicture::paintEvent(QPaintEvent *event) {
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
