// The picture scaled once per frame for a workspace tile: bilinear with the pixel
// centres aligned and the edges held, to within the rounding of its fixed-point steps.
#include "compose/SmoothScale.h"

#include "compose/PictureComposer.h"
#include "compose/ScaledPicture.h"
#include "pipeline/Bitmap24.h"
#include "pipeline/PictureGrid.h"
#include "sensor/SimdTarget.h"

#include <QGuiApplication>
#include <QImage>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>

namespace {

// Exact bilinear interpolation of channel `shift` at output pixel (x, y).
double Reference(const QImage &source, QSize size, int x, int y, int shift) {
    const auto axis = [](int d, int from, int to, int &i0, int &i1, double &t) {
        const double s = std::clamp((d + 0.5) * from / to - 0.5, 0.0, double(from - 1));
        i0 = int(std::floor(s));
        i1 = std::min(i0 + 1, from - 1);
        t = s - i0;
    };
    int x0, x1, y0, y1;
    double tx, ty;
    axis(x, source.width(), size.width(), x0, x1, tx);
    axis(y, source.height(), size.height(), y0, y1, ty);
    const auto c = [&](int px, int py) { return double((source.pixel(px, py) >> shift) & 0xFF); };
    const double top = c(x0, y0) * (1 - tx) + c(x1, y0) * tx;
    const double bottom = c(x0, y1) * (1 - tx) + c(x1, y1) * tx;
    return top * (1 - ty) + bottom * ty;
}

QImage Noise(QSize size, uint32_t seed) {
    std::mt19937 random(seed);
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, 0xFF000000u | (random() & 0xFFFFFFu));
    return image;
}

}  // namespace

// Up (the tile's 2.15 times, odd factors, from a single pixel), the same size and down:
// every channel of every pixel within 2 levels of exact bilinear interpolation (a
// nearest-neighbour, blocky picture is off by far more on noise), opaque RGB32 out.
TEST(SmoothScale, EveryPixelWithinTwoLevelsOfBilinear) {
    struct TCase {
        QSize From, To;
    };
    const TCase cases[] = {{{512, 384}, {1100, 825}}, {{3, 2}, {7, 5}},     {{1, 1}, {4, 3}},
                           {{32, 24}, {512, 384}},    {{64, 48}, {64, 48}}, {{40, 30}, {17, 13}}};
    for (const TCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.From.width() << "x" << c.From.height() << " to " << c.To.width()
                                        << "x" << c.To.height());
        const QImage source = Noise(c.From, uint32_t(c.To.width()));
        const QImage out = ScaleSmooth(source, c.To);
        ASSERT_EQ(out.size(), c.To);
        EXPECT_EQ(out.format(), QImage::Format_RGB32);
        double worst = 0;
        for (int y = 0; y < out.height(); ++y)
            for (int x = 0; x < out.width(); ++x) {
                EXPECT_EQ(qAlpha(out.pixel(x, y)), 255);
                for (int shift : {0, 8, 16})
                    worst = std::max(worst, std::abs(double((out.pixel(x, y) >> shift) & 0xFF) -
                                                     Reference(source, c.To, x, y, shift)));
            }
        EXPECT_LE(worst, 2.0);
        if (c.From == c.To) {
            EXPECT_EQ(out, source);  // the same size is the picture itself
        }
    }
}

// One colour stays exactly that colour; a picture with clear pixels is mixed
// premultiplied (the clear side lends no colour); nothing to scale gives nothing.
TEST(SmoothScale, SolidStaysExactClearLendsNoColourEmptyGivesNull) {
    QImage solid(512, 384, QImage::Format_RGB32);
    solid.fill(QColor(17, 200, 99));
    const QImage out = ScaleSmooth(solid, {1100, 825});
    for (int y = 0; y < out.height(); y += 7)
        for (int x = 0; x < out.width(); x += 5)
            ASSERT_EQ(out.pixel(x, y), solid.pixel(0, 0)) << x << "," << y;

    QImage half(4, 2, QImage::Format_ARGB32);
    half.fill(Qt::transparent);
    for (int y = 0; y < 2; ++y)
        for (int x = 2; x < 4; ++x)
            half.setPixel(x, y, qRgba(255, 0, 0, 255));
    const QImage mixed = ScaleSmooth(half, {8, 4}).convertToFormat(QImage::Format_ARGB32);
    for (int x = 0; x < 8; ++x) {
        const QRgb p = mixed.pixel(x, 1);
        if (qAlpha(p) > 0) {
            EXPECT_EQ(qGreen(p), 0) << x;
        }
        if (qAlpha(p) > 8) {
            EXPECT_GE(qRed(p), 250) << x << " alpha " << qAlpha(p);  // red, not darkened
        }
    }
    EXPECT_EQ(qAlpha(mixed.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(mixed.pixel(7, 0)), 255);

    EXPECT_TRUE(ScaleSmooth(QImage(), {10, 10}).isNull());
    EXPECT_TRUE(ScaleSmooth(solid, {0, 10}).isNull());
}

// Composed 64 times a second into the same buffers: in place while no copy shares the
// buffer, into a new one (the copy keeping what it showed) while one does, also when
// the buffer is the picture itself; the false colours the same way.
TEST(SmoothScale, IntoReusesAFreeBufferAndNeverDrawsIntoAShownOne) {
    const QImage first = Noise({64, 48}, 1), second = Noise({64, 48}, 2);
    QImage buffer(QSize(150, 110), QImage::Format_RGB32);
    buffer.setDevicePixelRatio(2.0);
    const uchar *bits = buffer.constBits();
    ScaleSmoothInto(first, buffer);
    EXPECT_EQ(buffer.constBits(), bits);
    EXPECT_EQ(buffer.devicePixelRatio(), 2.0);
    QImage expected = ScaleSmooth(first, {150, 110});
    expected.setDevicePixelRatio(2.0);
    EXPECT_EQ(buffer, expected);

    const QImage shown = buffer;  // a tile shows it
    ScaleSmoothInto(second, buffer);
    EXPECT_EQ(shown, expected);
    EXPECT_NE(buffer.constBits(), shown.constBits());
    EXPECT_EQ(buffer.size(), QSize(150, 110));
    EXPECT_EQ(buffer.devicePixelRatio(), 2.0);

    QImage same = first;  // scaled onto itself: read whole before anything is written
    QImage target = same;
    ScaleSmoothInto(same, target);
    EXPECT_EQ(same, first);
    EXPECT_EQ(target, first);

    TBitmap24 bitmap(8, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) {
            uint8_t *p = bitmap.ScanLine(y) + 3 * x;
            p[0] = uint8_t(10 * x);  // blue, green, red
            p[1] = uint8_t(20 * y);
            p[2] = 200;
        }
    QImage colours;
    FalseColourPictureInto(bitmap, colours);
    ASSERT_EQ(colours.size(), QSize(8, 4));
    EXPECT_EQ(colours.pixel(7, 3), qRgb(200, 60, 70));
    const uchar *colourBits = colours.constBits();
    FalseColourPictureInto(bitmap, colours);
    EXPECT_EQ(colours.constBits(), colourBits);
    const QImage held = colours;
    bitmap.ScanLine(0)[2] = 9;
    FalseColourPictureInto(bitmap, colours);
    EXPECT_EQ(qRed(held.pixel(0, 0)), 200);
    EXPECT_EQ(qRed(colours.pixel(0, 0)), 9);
}

// Every vector width scales to the same bytes, opaque or with clear pixels, up and down
// and from one column (where each pixel's neighbour is itself).
TEST(SmoothScale, EveryVectorWidthGivesTheSameBytes) {
    QImage clear = Noise({61, 47}, 5).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < clear.height(); ++y)
        for (int x = 0; x < clear.width(); x += 3)
            clear.setPixel(x, y, qRgba(x, y, 9, (x * 7 + y) & 255));
    const struct {
        QImage Source;
        QSize To;
    } cases[] = {{Noise({512, 384}, 1), {1100, 825}},
                 {Noise({512, 384}, 2), {1403, 1051}},
                 {Noise({40, 30}, 3), {17, 13}},
                 {Noise({1, 24}, 4), {9, 50}},
                 {clear, {250, 190}},
                 {Noise({5, 4}, 6), {6, 5}},
                 {Noise({100, 20}, 7), {107, 21}},
                 {Noise({64, 48}, 8), {1920, 1080}}};
    const TSimdTarget before = SimdTarget();
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.Source.width() << "x" << c.Source.height() << " to "
                                        << c.To.width() << "x" << c.To.height());
        ForceSimdTarget(TSimdTarget::Baseline);
        const QImage plain = ScaleSmooth(c.Source, c.To);
        for (const TSimdTarget target : AvailableSimdTargets()) {
            ForceSimdTarget(target);
            EXPECT_EQ(ScaleSmooth(c.Source, c.To), plain) << SimdTargetName(target);
        }
    }
    ForceSimdTarget(before);
}

// A picture left to be scaled as it is drawn gives the bytes of composing it at once:
// the camera and the isotherm at the picture's grid, the scaling, then the marks at
// the larger size; into plain or premultiplied 32-bit pixels alike (a window's own),
// the caller's picture left as it was; an image of another size or format is refused
// with nothing written.
TEST(ScaledPicture, DrawsWhatComposingAtOnceGives) {
    static int argc = 1;
    static char name[] = "scaled";
    static char *argv[] = {name, nullptr};
    static QGuiApplication *app = QGuiApplication::instance() ? nullptr
                                                              : (qputenv("QT_QPA_PLATFORM", "offscreen"),
                                                                 new QGuiApplication(argc, argv));
    (void)app;

    const QImage falseColours = Noise({64, 48}, 11);
    const QImage untouched = falseColours.copy();
    TPictureValues values;
    values.Width = 64;
    values.Height = 48;
    values.Temps.resize(64 * 48);
    for (size_t k = 0; k < values.Temps.size(); ++k)
        values.Temps[k] = 20.0 + double(k % 64) / 2;
    TPictureScene scene;
    scene.Visible.Mode = TFusionMode::Blend;
    scene.Visible.AmountPercent = 40;
    scene.Visible.Image = Noise({320, 240}, 12).convertToFormat(QImage::Format_RGB888);
    scene.Isotherm = TIsothermBand{&values, 30.0, 34.0};
    TRegionMark region;
    region.Shape.A = {5, 5};
    region.Shape.B = {30, 20};
    region.Label = QStringLiteral("1");
    region.MaxText = QStringLiteral("33.5");
    region.MaxAt = {20, 10};
    scene.Regions.push_back(region);
    scene.AlarmFrame = true;
    const QSize size(150, 113);
    const qreal ratio = 150.0 / 64.0;

    QImage expected = falseColours;
    TPictureScene under, over = scene;
    under.Visible = scene.Visible;
    under.Isotherm = scene.Isotherm;
    over.Visible = TVisibleLayer{};
    over.Isotherm.reset();
    ComposeOverlays(expected, expected, under);
    expected = ScaleSmooth(expected, size);
    expected.setDevicePixelRatio(ratio);
    ComposeOverlays(expected, expected, over);

    const TScaledPicture scaled(falseColours, scene, size, ratio);
    EXPECT_EQ(falseColours, untouched);
    EXPECT_EQ(scaled.Image(), expected);
    QImage window(size, QImage::Format_ARGB32_Premultiplied);
    window.fill(Qt::transparent);
    ASSERT_TRUE(scaled.DrawInto(window));
    EXPECT_EQ(window.convertToFormat(QImage::Format_RGB32), expected);

    for (QImage wrong :
         {QImage(size + QSize(1, 0), QImage::Format_RGB32), QImage(size, QImage::Format_RGB888)}) {
        wrong.fill(Qt::green);
        const QImage before = wrong.copy();
        EXPECT_FALSE(scaled.DrawInto(wrong));
        EXPECT_EQ(wrong, before);
    }
}
