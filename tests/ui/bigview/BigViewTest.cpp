// The big view's window on its own: the picture scaled with its aspect kept, the
// legend beside it, the cursor readout, full screen by key, the snapshot request.

#include "pipeline/MLX90640.h"
#include "ui/bigview/BigLegend.h"
#include "ui/bigview/BigPicture.h"
#include "ui/bigview/BigPictureGl.h"
#include "ui/bigview/Form_BigView.h"

#include <QLabel>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

namespace {

// A 512 x 384 picture whose temperature is x + 1000 y, and its frame.
std::shared_ptr<TMLX90640Published> RampFrame() {
    auto frame = std::make_shared<TMLX90640Published>();
    TPictureValues &p = frame->Picture;
    p.Width = 512;
    p.Height = 384;
    p.Temps.resize(size_t(p.Width) * p.Height);
    for (int y = 0; y < p.Height; ++y)
        for (int x = 0; x < p.Width; ++x)
            p.Temps[size_t(y) * p.Width + x] = x + 1000.0 * y;
    return frame;
}

QImage HalfRedHalfBlue() {
    QImage image(512, 384, QImage::Format_RGB32);
    image.fill(Qt::blue);
    for (int y = 0; y < 384; ++y)
        for (int x = 0; x < 256; ++x)
            image.setPixel(x, y, qRgb(255, 0, 0));
    return image;
}

// A widget as painted, sampled at control (device-independent) positions whatever the
// screen's scale factor.
struct TShot {
    QImage Image;
    explicit TShot(QWidget *w) : Image(w->grab().toImage()) {}
    QColor At(int x, int y) const {
        const qreal r = Image.devicePixelRatio();
        return Image.pixelColor(int(x * r), int(y * r));
    }
    QColor At(const QPoint &p) const { return At(p.x(), p.y()); }
};

QLabel *Label(QWidget &w, const char *name) {
    auto *label = w.findChild<QLabel *>(name);
    if (!label)
        qFatal("no label %s", name);
    return label;
}

}  // namespace

class BigViewTest : public QObject {
    Q_OBJECT
private slots:
    void fillsTheWindowWithTheAspectKeptAndTheLegendBeside();
    void cursorReadsThePictureTemperature();
    void keysAndDoubleClick();
    void softwareDrawingFitsAndMapsAtOddSizes();
    void openGlDrawsThePictureAsTheSoftwareDoes();
    void cleanup() { TBigPicture::SetDrawing(TBigPictureDrawing::Automatic); }
};

void BigViewTest::fillsTheWindowWithTheAspectKeptAndTheLegendBeside() {
    TForm_BigView view;
    view.resize(1600, 1200);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QImage bar(1, 256, QImage::Format_RGB32);
    for (int y = 0; y < 256; ++y)
        bar.setPixel(0, y, qRgb(255 - y, 0, y));
    QStringList labels;
    for (int k = 10; k >= 0; --k)
        labels << QString::number(20 + k, 'f', 1);
    view.SetLegend(bar, labels);
    view.ShowPicture(HalfRedHalfBlue(), RampFrame());
    QCoreApplication::processEvents();

    auto *picture = view.findChild<TBigPicture *>("img_BigView");
    auto *legend = view.findChild<TBigLegend *>("img_BigViewLegend");
    QVERIFY(picture && legend);
    const QRect drawn = picture->PictureRect();
    QVERIFY2(drawn.width() >= 1400, qPrintable(QString::number(drawn.width())));
    // 4:3 kept to the pixel (rounding), centred.
    QVERIFY(std::abs(drawn.width() * 3 - drawn.height() * 4) <= 4);
    QVERIFY(std::abs((picture->width() - drawn.right() - 1) - drawn.left()) <= 1);
    QVERIFY(std::abs((picture->height() - drawn.bottom() - 1) - drawn.top()) <= 1);
    // Beside it, not over it.
    QVERIFY(legend->geometry().left() >= picture->geometry().right());
    QCOMPARE(legend->Labels(), labels);

    // What is on screen: red on the left, blue on the right, black margins.
    const TShot shot(picture);
    const QPoint left = drawn.center() - QPoint(drawn.width() / 4, 0);
    const QPoint right = drawn.center() + QPoint(drawn.width() / 4, 0);
    QCOMPARE(shot.At(left), QColor(Qt::red));
    QCOMPARE(shot.At(right), QColor(Qt::blue));
    if (drawn.top() > 0)
        QCOMPARE(shot.At(drawn.center().x(), 0), QColor(Qt::black));
    else if (drawn.left() > 0)
        QCOMPARE(shot.At(0, drawn.center().y()), QColor(Qt::black));
    // The legend shows its bar, hottest (red here) at the top.
    const TShot legendShot(legend);
    const QRect barRect = legend->BarRect();
    QVERIFY(legendShot.At(barRect.center().x(), barRect.top() + 2).red() > 200);
    QVERIFY(legendShot.At(barRect.center().x(), barRect.bottom() - 2).blue() > 200);
}

void BigViewTest::cursorReadsThePictureTemperature() {
    TForm_BigView view;
    view.resize(1100, 900);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.ShowPicture(HalfRedHalfBlue(), RampFrame());
    auto *picture = view.findChild<TBigPicture *>("img_BigView");
    const QRect drawn = picture->PictureRect();
    QVERIFY(!drawn.isEmpty());

    // The picture pixel (100, 50) sits at 100/512 and 50/384 of the drawn rectangle.
    const QPoint at(drawn.left() + (100 * drawn.width() + drawn.width() / 2) / 512,
                    drawn.top() + (50 * drawn.height() + drawn.height() / 2) / 384);
    QCOMPARE(picture->ToPicture(at), std::optional<QPoint>(QPoint(100, 50)));
    QTest::mouseMove(picture, at);
    QTRY_VERIFY_WITH_TIMEOUT(Label(view, "lbl_BigViewCursor")->text().contains("50100.0"), 2000);

    // A new frame under a still cursor reads the new temperatures.
    auto hotter = RampFrame();
    for (double &t : hotter->Picture.Temps)
        t += 1.0;
    view.ShowPicture(HalfRedHalfBlue(), hotter);
    QVERIFY(Label(view, "lbl_BigViewCursor")->text().contains("50101.0"));

    // Over the black margin, or after leaving: no value.
    const QString empty = Label(view, "lbl_BigViewCursor")->text().section(QLatin1Char(':'), 0, 0);
    if (drawn.left() > 2)
        QTest::mouseMove(picture, QPoint(1, drawn.center().y()));
    else
        QTest::mouseMove(picture, QPoint(drawn.center().x(), 1));
    QTRY_VERIFY_WITH_TIMEOUT(!Label(view, "lbl_BigViewCursor")->text().contains("50"), 2000);
    QVERIFY(Label(view, "lbl_BigViewCursor")->text().startsWith(empty));
}

void BigViewTest::keysAndDoubleClick() {
    TForm_BigView view;
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.ShowPicture(HalfRedHalfBlue(), RampFrame());
    QTest::keyClick(&view, Qt::Key_F11);
    QTRY_VERIFY_WITH_TIMEOUT(view.isFullScreen(), 2000);
    QTest::keyClick(&view, Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!view.isFullScreen(), 2000);
    QTest::keyClick(&view, Qt::Key_F11);
    QTRY_VERIFY_WITH_TIMEOUT(view.isFullScreen(), 2000);
    QTest::keyClick(&view, Qt::Key_F11);
    QTRY_VERIFY_WITH_TIMEOUT(!view.isFullScreen(), 2000);

    QSignalSpy snapshot(&view, &TForm_BigView::SnapshotRequested);
    auto *picture = view.findChild<TBigPicture *>("img_BigView");
    QTest::mouseDClick(picture, Qt::LeftButton, {}, picture->PictureRect().center());
    QCOMPARE(snapshot.count(), 1);
    QTest::mouseDClick(picture, Qt::RightButton, {}, picture->PictureRect().center());
    QCOMPARE(snapshot.count(), 1);
}

// The fallback (and the offscreen platform's) drawing at sizes that do not divide: the
// picture fitted by its width or its height, centred, the corners and edges mapped to
// the picture's first and last pixels, nothing outside it.
void BigViewTest::softwareDrawingFitsAndMapsAtOddSizes() {
    TBigPicture::SetDrawing(TBigPictureDrawing::Raster);
    for (const QSize size : {QSize(333, 517), QSize(1001, 201), QSize(513, 385)}) {
        TBigPicture picture;
        QVERIFY(!picture.UsesOpenGL());
        picture.resize(size);
        picture.show();
        QVERIFY(QTest::qWaitForWindowExposed(&picture));
        QVERIFY(picture.PictureRect().isEmpty());
        picture.SetPicture(HalfRedHalfBlue());
        const QRect r = picture.PictureRect();
        const QString at = QStringLiteral("%1x%2 -> %3,%4 %5x%6")
                               .arg(size.width())
                               .arg(size.height())
                               .arg(r.left())
                               .arg(r.top())
                               .arg(r.width())
                               .arg(r.height());
        // Fitted on one side, 4:3 to within a pixel, centred.
        QVERIFY2(r.width() == size.width() || r.height() == size.height(), qPrintable(at));
        QVERIFY2(std::abs(r.width() * 384 - r.height() * 512) <= 512, qPrintable(at));
        QVERIFY2(std::abs((size.width() - r.right() - 1) - r.left()) <= 1, qPrintable(at));
        QVERIFY2(std::abs((size.height() - r.bottom() - 1) - r.top()) <= 1, qPrintable(at));

        QCOMPARE(picture.ToPicture(r.topLeft()), std::optional<QPoint>(QPoint(0, 0)));
        // The last control pixel: the last picture pixel, or (scaled down) the one its left
        // edge falls in.
        const QPoint last = picture.ToPicture(r.bottomRight()).value();
        QCOMPARE(last, QPoint((r.width() - 1) * 512 / r.width(), (r.height() - 1) * 384 / r.height()));
        QVERIFY(last.x() >= 510 && last.y() >= 382);
        QCOMPARE(picture.ToPicture(r.topLeft() - QPoint(1, 1)), std::nullopt);
        QCOMPARE(picture.ToPicture(r.bottomRight() + QPoint(1, 0)), std::nullopt);
        QCOMPARE(picture.ToPicture(r.bottomRight() + QPoint(0, 1)), std::nullopt);
        // Scaled up, the first control pixel inside picture pixel k maps to k, across the width.
        for (int k : {0, 1, 255, 256, 510, 511}) {
            if (r.width() < 512)
                break;
            const QPoint p(r.left() + (k * r.width() + 511) / 512, r.top() + r.height() / 2);
            QCOMPARE(picture.ToPicture(p)->x(), k);
        }

        QSignalSpy moved(&picture, &TBigPicture::CursorMoved);
        QMouseEvent move(QEvent::MouseMove, QPointF(r.center()), picture.mapToGlobal(QPointF(r.center())),
                         Qt::NoButton, {}, {});
        QCoreApplication::sendEvent(&picture, &move);
        QCOMPARE(moved.size(), 1);
        QCOMPARE(moved.last().at(0).value<std::optional<QPoint>>(), picture.ToPicture(r.center()));

        // On screen: the halves where they belong, black around.
        const TShot shot(&picture);
        QCOMPARE(shot.At(r.left() + r.width() / 4, r.center().y()), QColor(Qt::red));
        QCOMPARE(shot.At(r.right() - r.width() / 4, r.center().y()), QColor(Qt::blue));
        if (r.top() > 0)
            QCOMPARE(shot.At(r.center().x(), r.top() - 1), QColor(Qt::black));
        if (r.left() > 0)
            QCOMPARE(shot.At(r.left() - 1, r.center().y()), QColor(Qt::black));
    }
}

namespace {

// The columns of the middle row that are not black.
std::pair<int, int> LitColumns(const QImage &image) {
    const int y = image.height() / 2;
    int first = -1, last = -1;
    for (int x = 0; x < image.width(); ++x) {
        const QColor c = image.pixelColor(x, y);
        if (c.red() + c.green() + c.blue() > 24) {
            if (first < 0)
                first = x;
            last = x;
        }
    }
    return {first, last};
}

QImage DrawnBy(TBigPictureGl *gl, int64_t after) {
    if (!QTest::qWaitFor([&] { return gl->FramesDrawn() > after; }, 3000))
        return {};
    return gl->Grab();
}

}  // namespace

// Where a context can be made (under xvfb-run with the xcb platform): the picture
// scaled by the GPU into the control's device pixels with its aspect kept, smoothly,
// black margins; a new picture of the same size and one of another size both show;
// mouse and keys that reach the OpenGL window work as on the control.
void BigViewTest::openGlDrawsThePictureAsTheSoftwareDoes() {
    TBigPicture::SetDrawing(TBigPictureDrawing::OpenGL);
    TForm_BigView view;
    TBigPicture *picture = view.Picture();
    if (!picture->UsesOpenGL())
        QSKIP("no OpenGL context on this platform");
    view.resize(1000, 700);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    TBigPictureGl *gl = picture->GlView();
    QVERIFY(QTest::qWaitFor([&] { return gl->isExposed(); }, 3000));
    view.ShowPicture(HalfRedHalfBlue(), RampFrame());

    QImage drawn = DrawnBy(gl, 0);
    QVERIFY(!drawn.isNull());
    const qreal ratio = gl->devicePixelRatio();
    QCOMPARE(drawn.size(), (picture->size() * ratio));
    const QRect r = picture->PictureRect();
    const QRect device(QPoint(qRound(r.left() * ratio), qRound(r.top() * ratio)), r.size() * ratio);
    const auto [first, last] = LitColumns(drawn);
    QVERIFY2(std::abs(first - device.left()) <= 1 && std::abs(last - device.right()) <= 1,
             qPrintable(QStringLiteral("%1..%2, expected %3..%4")
                            .arg(first)
                            .arg(last)
                            .arg(device.left())
                            .arg(device.right())));
    const int y = device.center().y();
    QCOMPARE(drawn.pixelColor(device.left() + device.width() / 4, y), QColor(Qt::red));
    QCOMPARE(drawn.pixelColor(device.right() - device.width() / 4, y), QColor(Qt::blue));
    if (device.top() > 1)
        QCOMPARE(drawn.pixelColor(device.center().x(), device.top() / 2), QColor(Qt::black));
    if (device.left() > 1)
        QCOMPARE(drawn.pixelColor(device.left() / 2, y), QColor(Qt::black));
    // Smooth: where red meets blue the device pixels blend the two.
    bool blended = false;
    for (int x = device.center().x() - 4; x <= device.center().x() + 4; ++x) {
        const QColor c = drawn.pixelColor(x, y);
        blended |= c.red() > 20 && c.blue() > 20;
    }
    QVERIFY(blended);

    // The next picture of the same size replaces the texture's contents.
    QImage green(512, 384, QImage::Format_RGB32);
    green.fill(Qt::green);
    int64_t frames = gl->FramesDrawn();
    view.ShowPicture(green, RampFrame());
    drawn = DrawnBy(gl, frames);
    QCOMPARE(drawn.pixelColor(device.center()), QColor(Qt::green));
    // A picture of another size and aspect (a 2:1 one fitted by its width) in a new texture.
    QImage wide(64, 32, QImage::Format_ARGB32);
    wide.fill(QColor(Qt::yellow));
    frames = gl->FramesDrawn();
    view.ShowPicture(wide, nullptr);
    drawn = DrawnBy(gl, frames);
    const QRect wr = picture->PictureRect();
    QCOMPARE(wr.width(), picture->width());
    QCOMPARE(drawn.pixelColor(QPoint(qRound(wr.center().x() * ratio), qRound(wr.center().y() * ratio))),
             QColor(Qt::yellow));
    if (wr.top() > 1)
        QCOMPARE(drawn.pixelColor(drawn.width() / 2, qRound(wr.top() * ratio / 2)), QColor(Qt::black));

    // Mouse and keys the window system gives the OpenGL window come to the control.
    view.ShowPicture(HalfRedHalfBlue(), RampFrame());
    QSignalSpy moved(picture, &TBigPicture::CursorMoved);
    QSignalSpy snapshot(&view, &TForm_BigView::SnapshotRequested);
    const QPointF at(picture->PictureRect().center());
    QMouseEvent move(QEvent::MouseMove, at, gl->mapToGlobal(at), Qt::NoButton, {}, {});
    QCoreApplication::sendEvent(gl, &move);
    QCOMPARE(moved.size(), 1);
    QCOMPARE(moved.last().at(0).value<std::optional<QPoint>>(), picture->ToPicture(at.toPoint()));
    QMouseEvent twice(QEvent::MouseButtonDblClick, at, gl->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      {});
    QCoreApplication::sendEvent(gl, &twice);
    QCOMPARE(snapshot.size(), 1);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(gl, &leave);
    QCOMPARE(moved.last().at(0).value<std::optional<QPoint>>(), std::nullopt);
    QKeyEvent f11(QEvent::KeyPress, Qt::Key_F11, Qt::NoModifier);
    QCoreApplication::sendEvent(gl, &f11);
    QTRY_VERIFY_WITH_TIMEOUT(view.isFullScreen(), 2000);
}

QTEST_MAIN(BigViewTest)
#include "BigViewTest.moc"
