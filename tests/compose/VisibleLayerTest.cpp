// The visible layer as the composer draws it for every path: the fusion's modes on
// the false colours, through the alignment, with the readings left alone.
#include "compose/PictureComposer.h"
#include "pipeline/PictureGrid.h"

#include <QImage>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

constexpr int kW = 64, kH = 48;  // the picture: 2 pixels per sensor pixel
const QColor kThermal(200, 0, 0);

QImage Solid(QSize size, QColor colour, QImage::Format format = QImage::Format_RGB32) {
    QImage image(size, format);
    image.fill(colour);
    return image;
}

// A visible picture: blue on its left half, white on its right half.
QImage TwoHalves(QSize size) {
    QImage image = Solid(size, QColor(0, 0, 200));
    for (int y = 0; y < size.height(); ++y)
        for (int x = size.width() / 2; x < size.width(); ++x)
            image.setPixelColor(x, y, Qt::white);
    return image;
}

bool Near(QColor got, QColor want, int tolerance = 2) {
    return std::abs(got.red() - want.red()) <= tolerance &&
           std::abs(got.green() - want.green()) <= tolerance &&
           std::abs(got.blue() - want.blue()) <= tolerance;
}

std::string Name(QColor c) {
    return c.name().toStdString();
}

}  // namespace

TEST(VisibleLayer, EachModeDrawsItsPixels) {
    // The temperatures for the Blend mask: 20 °C on the top half, 40 °C on the bottom.
    TPictureValues values;
    values.Width = 32;
    values.Height = 24;
    values.Temps.resize(32 * 24);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 32; ++x)
            values.Temps[y * 32 + x] = y < 12 ? 20.0 : 40.0;

    struct TCase {
        const char *Name;
        TFusionMode Mode;
        int Amount;
        TBlendMask Mask;
        bool WithImage;
        QPoint At;
        QColor Expected;
    };
    const QColor blue(0, 0, 200), white(255, 255, 255);
    const TCase cases[] = {
        {"thermal", TFusionMode::Thermal, 50, TBlendMask::Everywhere, true, {10, 10}, kThermal},
        {"visible, left", TFusionMode::Visible, 50, TBlendMask::Everywhere, true, {10, 10}, blue},
        {"visible, right", TFusionMode::Visible, 50, TBlendMask::Everywhere, true, {50, 10}, white},
        {"visible, no image yet",
         TFusionMode::Visible,
         50,
         TBlendMask::Everywhere,
         false,
         {10, 10},
         kThermal},
        {"blend 50 %", TFusionMode::Blend, 50, TBlendMask::Everywhere, true, {10, 10}, QColor(100, 0, 100)},
        {"blend 0 %: visible alone", TFusionMode::Blend, 0, TBlendMask::Everywhere, true, {10, 10}, blue},
        {"blend 100 %: thermal alone",
         TFusionMode::Blend,
         100,
         TBlendMask::Everywhere,
         true,
         {50, 10},
         kThermal},
        {"blend above 30, cold", TFusionMode::Blend, 100, TBlendMask::Above, true, {10, 10}, blue},
        {"blend above 30, warm", TFusionMode::Blend, 100, TBlendMask::Above, true, {10, 40}, kThermal},
        {"blend below 30, cold", TFusionMode::Blend, 100, TBlendMask::Below, true, {10, 10}, kThermal},
        {"blend below 30, warm", TFusionMode::Blend, 100, TBlendMask::Below, true, {10, 40}, blue},
        {"pip, corner", TFusionMode::PictureInPicture, 50, TBlendMask::Everywhere, true, {60, 44}, white},
        {"pip, outside", TFusionMode::PictureInPicture, 50, TBlendMask::Everywhere, true, {10, 10}, kThermal},
        {"edges, away", TFusionMode::Edges, 50, TBlendMask::Everywhere, true, {10, 10}, kThermal},
    };
    for (const TCase &c : cases) {
        QImage picture = Solid(QSize(kW, kH), kThermal);
        TPictureScene scene;
        if (c.WithImage)
            scene.Visible.Image = TwoHalves(QSize(320, 240));
        scene.Visible.Mode = c.Mode;
        scene.Visible.AmountPercent = c.Amount;
        scene.Visible.Mask = c.Mask;
        scene.Visible.Threshold = 30.0;
        scene.Visible.Values = &values;
        ComposeOverlays(picture, picture, scene);
        const QColor got = picture.pixelColor(c.At);
        EXPECT_TRUE(Near(got, c.Expected)) << c.Name << ": " << Name(got) << ", want " << Name(c.Expected);
        EXPECT_EQ(picture.size(), QSize(kW, kH)) << c.Name;
    }
}

TEST(VisibleLayer, EdgesDarkenTheColoursAlongTheVisibleEdge) {
    QImage picture = Solid(QSize(kW, kH), kThermal);
    TVisibleLayer layer;
    layer.Image = TwoHalves(QSize(64, 48));
    layer.Mode = TFusionMode::Edges;
    layer.EdgeStrengthPercent = 100;
    PaintVisibleLayer(picture, layer);
    // The blue/white border lies at the middle column: darker there, untouched away.
    const QColor atEdge = picture.pixelColor(kW / 2, kH / 2);
    EXPECT_LT(atEdge.red(), 120) << Name(atEdge);
    EXPECT_EQ(atEdge.green(), 0);
    EXPECT_EQ(picture.pixelColor(5, kH / 2), kThermal);
    EXPECT_EQ(picture.pixelColor(kW - 5, kH / 2), kThermal);
}

TEST(VisibleLayer, TheAlignmentPlacesTheVisiblePicture) {
    // Shifted half the field to the right: the left half of the picture has no visible
    // pixels (black in Visible mode), the right half shows the visible picture's left half.
    TVisibleLayer layer;
    layer.Image = TwoHalves(QSize(64, 48));
    layer.Mode = TFusionMode::Visible;
    layer.Alignment = fusion::FitWholeField(64, 48);
    layer.Alignment.offsetX = 16.0;
    QImage picture = Solid(QSize(kW, kH), kThermal);
    PaintVisibleLayer(picture, layer);
    EXPECT_EQ(picture.pixelColor(10, 20), QColor(0, 0, 0));
    EXPECT_TRUE(Near(picture.pixelColor(44, 20), QColor(0, 0, 200))) << Name(picture.pixelColor(44, 20));

    // Mirrored in place: the white half comes to the left.
    layer.Alignment = fusion::FitWholeField(64, 48);
    layer.Alignment.mirror = true;
    layer.Alignment.offsetX = 32.0;
    picture = Solid(QSize(kW, kH), kThermal);
    PaintVisibleLayer(picture, layer);
    EXPECT_TRUE(Near(picture.pixelColor(10, 20), Qt::white)) << Name(picture.pixelColor(10, 20));
    EXPECT_TRUE(Near(picture.pixelColor(54, 20), QColor(0, 0, 200))) << Name(picture.pixelColor(54, 20));
}

// The camera's mapped frame is kept from picture to picture, but never past a change:
// a frame whose pixels changed in place, another frame, another alignment or another
// picture size is mapped afresh.
TEST(VisibleLayer, AFrameChangedInPlaceOrMovedIsDrawnAfresh) {
    TVisibleLayer layer;
    layer.Image = Solid(QSize(64, 48), QColor(0, 0, 200));
    layer.Mode = TFusionMode::Visible;
    layer.Alignment = fusion::FitWholeField(64, 48);
    auto centre = [&](QSize size = QSize(kW, kH)) {
        QImage picture = Solid(size, kThermal);
        PaintVisibleLayer(picture, layer);
        return picture.pixelColor(size.width() / 2 + 5, size.height() / 2);
    };
    EXPECT_TRUE(Near(centre(), QColor(0, 0, 200))) << Name(centre());
    layer.Image.fill(QColor(0, 180, 0));  // the same image, new pixels
    EXPECT_TRUE(Near(centre(), QColor(0, 180, 0))) << Name(centre());
    QImage copy = layer.Image;
    copy.setPixelColor(32, 24, Qt::white);  // a copy changed: the layer's own stays green
    EXPECT_TRUE(Near(centre(), QColor(0, 180, 0))) << Name(centre());
    layer.Image = TwoHalves(QSize(64, 48));
    EXPECT_TRUE(Near(centre(), Qt::white)) << Name(centre());
    layer.Alignment.offsetX = 16.0;  // the white half moves off the field
    EXPECT_TRUE(Near(centre(), QColor(0, 0, 200))) << Name(centre());
    EXPECT_TRUE(Near(centre(QSize(32, 24)), QColor(0, 0, 200))) << Name(centre(QSize(32, 24)));
    EXPECT_EQ(centre(QSize(32, 24)), centre(QSize(32, 24)));
}

TEST(VisibleLayer, OtherPictureFormatsFuseAlikeAndTheReadingsStay) {
    // A picture in another format (the window may hand in ARGB) is fused the same.
    TVisibleLayer layer;
    layer.Image = Solid(QSize(40, 30), QColor(0, 0, 200), QImage::Format_RGB888);
    layer.Mode = TFusionMode::Visible;
    QImage argb = Solid(QSize(kW, kH), kThermal, QImage::Format_ARGB32_Premultiplied);
    PaintVisibleLayer(argb, layer);
    EXPECT_TRUE(Near(argb.pixelColor(3, 3), QColor(0, 0, 200))) << Name(argb.pixelColor(3, 3));

    TPictureValues values;  // the readings are read, never written
    values.Width = 32;
    values.Height = 24;
    values.Temps.assign(32 * 24, 25.5);
    const std::vector<double> before = values.Temps;
    layer.Mode = TFusionMode::Blend;
    layer.Mask = TBlendMask::Above;
    layer.Values = &values;
    QImage picture = Solid(QSize(kW, kH), kThermal);
    PaintVisibleLayer(picture, layer);
    EXPECT_EQ(values.Temps, before);
}
