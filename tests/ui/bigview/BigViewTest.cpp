// The big view's window on its own: the picture scaled with its aspect kept, the
// legend beside it, the cursor readout, full screen by key, the snapshot request.

#include "pipeline/MLX90640.h"
#include "ui/bigview/BigLegend.h"
#include "ui/bigview/BigPicture.h"
#include "ui/bigview/Form_BigView.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>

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

QTEST_MAIN(BigViewTest)
#include "BigViewTest.moc"
