#pragma once
// img_BigView: the live picture scaled to fill the control with its aspect kept,
// centred, smoothly; what is left around it is black. Positions of the mouse are
// reported in picture pixels.

#include <QImage>
#include <QPoint>
#include <QWidget>

#include <optional>

class TBigPicture : public QWidget {
    Q_OBJECT
public:
    explicit TBigPicture(QWidget *parent = nullptr);

    // Shows `picture` (shared, not copied: the caller replaces rather than draws into it).
    void SetPicture(const QImage &picture);
    const QImage &Picture() const { return fPicture; }
    // Where the picture is drawn, in control pixels (empty before the first picture).
    QRect PictureRect() const;
    // A control position as a picture pixel; none outside the drawn picture.
    std::optional<QPoint> ToPicture(const QPoint &pos) const;

signals:
    void DoubleClicked();
    // The mouse moved over the picture (a picture pixel), or left it (none).
    void CursorMoved(std::optional<QPoint> picturePixel);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    QImage fPicture;
};
