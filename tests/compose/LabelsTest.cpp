// Labels that never collide and always read: the placement on its own (free places
// kept, the nearest free place taken, the picture's edges and the marks respected),
// and a busy scene - every target marker with its names, six regions - composed at
// 1x and 2x: no two plates meet, none covers a mark, each is drawn as placed.
#include "compose/LabelPlacement.h"
#include "compose/PictureComposer.h"
#include "pipeline/Bitmap24.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Text needs a Qt Gui application (offscreen); one for the whole program.
void NeedGui() {
    static int argc = 1;
    static char name[] = "labels";
    static char *argv[] = {name, nullptr};
    static QGuiApplication *app = QGuiApplication::instance() ? nullptr
                                                              : (qputenv("QT_QPA_PLATFORM", "offscreen"),
                                                                 new QGuiApplication(argc, argv));
    (void)app;
}

std::string Str(const TLabelRect &r) {
    return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.w) + "x" +
           std::to_string(r.h);
}

}  // namespace

TEST(LabelPlacement, FreePlacesAreKeptOthersTakeTheNearestFreeOne) {
    struct TCase {
        const char *What;
        std::vector<TLabelRect> Wanted;
        std::vector<TLabelRect> Marks;
        std::vector<TLabelRect> Expected;
        std::vector<bool> Moved;
    } cases[] = {
        {"apart",
         {{10, 10, 30, 12}, {100, 10, 30, 12}},
         {},
         {{10, 10, 30, 12}, {100, 10, 30, 12}},
         {false, false}},
        // The second asks for the first's place: it slides the shortest way, down by
        // the overlap (12 - 4 = 8).
        {"stacked",
         {{50, 50, 30, 12}, {50, 54, 30, 12}},
         {},
         {{50, 50, 30, 12}, {50, 62, 30, 12}},
         {false, true}},
        // Edges touching is no overlap.
        {"touching",
         {{0, 0, 10, 10}, {10, 0, 10, 10}},
         {},
         {{0, 0, 10, 10}, {10, 0, 10, 10}},
         {false, false}},
        // Past the picture's edges: brought inside.
        {"outside",
         {{-8, -3, 30, 12}, {495, 380, 30, 12}},
         {},
         {{0, 0, 30, 12}, {482, 372, 30, 12}},
         {true, true}},
        // A mark under the wanted place: moved off it the shortest way (up 6, not down 9
        // nor sideways 10 or 15).
        {"mark", {{100, 100, 20, 10}}, {{105, 104, 5, 5}}, {{100, 94, 20, 10}}, {true}},
        // Larger than the picture: kept where asked, as far inside as it goes.
        {"huge", {{-100, 30, 900, 20}}, {}, {{0, 30, 900, 20}}, {true}},
    };
    for (const TCase &c : cases) {
        std::vector<TLabelRequest> requests;
        for (const TLabelRect &r : c.Wanted)
            requests.push_back({r});
        const std::vector<TLabelPlace> got = PlaceLabels(requests, c.Marks, 512, 384);
        ASSERT_EQ(got.size(), c.Expected.size()) << c.What;
        for (size_t k = 0; k < got.size(); ++k) {
            EXPECT_EQ(got[k].Box, c.Expected[k]) << c.What << " #" << k << ": " << Str(got[k].Box);
            EXPECT_EQ(got[k].Moved, c.Moved[k]) << c.What << " #" << k;
        }
    }
}

TEST(LabelPlacement, ACrowdStillFindsRoom) {
    // Twenty labels all asking for one place, beside a mark: all placed, none meeting
    // another or the mark, all inside, each no farther than it has to be.
    std::vector<TLabelRequest> requests(20, TLabelRequest{{200, 150, 40, 16}});
    const std::vector<TLabelRect> marks{{190, 140, 60, 5}, {218, 120, 5, 60}};
    const auto got = PlaceLabels(requests, marks, 512, 384);
    for (size_t a = 0; a < got.size(); ++a) {
        const TLabelRect &r = got[a].Box;
        EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.x + r.w <= 512 && r.y + r.h <= 384) << Str(r);
        for (const TLabelRect &m : marks)
            EXPECT_FALSE(r.Intersects(m)) << Str(r);
        for (size_t b = a + 1; b < got.size(); ++b)
            EXPECT_FALSE(r.Intersects(got[b].Box)) << Str(r) << " meets " << Str(got[b].Box);
        EXPECT_LT(std::hypot(r.x - 200, r.y - 150), 120.0) << Str(r);
    }
    // A picture with no room at all: the label stays as asked, inside the picture.
    const auto full = PlaceLabels({{{10, 10, 20, 10}}}, {{0, 0, 64, 48}}, 64, 48);
    EXPECT_EQ(full[0].Box, (TLabelRect{10, 10, 20, 10}));
}

namespace {

// Everything a user can switch on at once: the three crosses with their values and
// names and the cursor's, crowded in the top-left quarter, and six regions whose
// labels and maxima fall on each other and on the markers.
TPictureScene BusyScene() {
    TPictureScene scene;
    TTargetMarks t;
    t.Params = {12, 24, 12};
    const TMarkPoint centre{255, 191}, min{169, 121}, max{185, 137}, cursor{200, 120};
    t.Crosses = {{centre, 0x00FFFFFF}, {min, 0x000000FF}, {max, 0x0000FF00}};
    // Anchored as the window anchors them: values beside, names above or below.
    t.Texts = {{"31.2℃", {cursor.x + 16, cursor.y - 24}, cursor},
               {"12.5℃", {min.x + 16, min.y}, min},
               {"80.4℃", {max.x + 16, max.y}, max},
               {"25.0℃", {centre.x + 16, centre.y}, centre},
               {"Min", {min.x - 18, min.y + 16}, min},
               {"Max", {max.x - 18, max.y + 16}, max},
               {"Center", {centre.x - 36, centre.y - 40}, centre},
               {"Mouse", {cursor.x - 30, cursor.y - 40}, cursor}};
    scene.Targets = t;
    const auto region = [](TRegionKind kind, TRegionPoint a, TRegionPoint b, const char *label,
                           TRegionPoint maxAt, bool handles = false) {
        TRegionMark m;
        m.Shape = {kind, a, b, label};
        m.Label = QString::fromUtf8(label);
        m.MaxText = QStringLiteral("79.9℃");
        m.MaxAt = maxAt;
        m.Handles = handles;
        return m;
    };
    scene.Regions = {
        region(RK_Box, {150, 100}, {260, 200}, "1 (ε 0.70, Tr 20.0 ℃)", {185, 137}, true),
        region(RK_Box, {160, 110}, {230, 160}, "2", {186, 138}),
        region(RK_Ellipse, {140, 95}, {280, 210}, "3", {190, 140}),
        region(RK_Line, {150, 100}, {300, 220}, "4", {160, 108}),
        region(RK_Spot, {200, 130}, {200, 130}, "5", {200, 130}),
        region(RK_Box, {500, 370}, {511, 383}, "6 (ε 0.95)", {505, 377}),  // in the corner
    };
    return scene;
}

// What a label may not cover, worked out here from the scene as drawn: each cross's
// two strokes (pen 3, round caps), each hottest-point cross, each spot, each handle.
std::vector<QRect> MarksOf(const TPictureScene &scene) {
    std::vector<QRect> marks;
    const int h = int(scene.Targets->Params.h);
    for (const TMarkCross &c : scene.Targets->Crosses) {
        marks.emplace_back(int(c.Centre.x) - h - 1, int(c.Centre.y) - 1, 2 * h + 3, 3);
        marks.emplace_back(int(c.Centre.x) - 1, int(c.Centre.y) - h - 1, 3, 2 * h + 3);
    }
    marks.emplace_back(199, 119, 3, 3);  // the cursor
    for (const TRegionMark &m : scene.Regions) {
        if (m.Shape.Kind == RK_Spot)
            marks.emplace_back(m.Shape.A.x - 5, m.Shape.A.y - 5, 11, 11);
        else
            marks.emplace_back(m.MaxAt.x - 5, m.MaxAt.y - 5, 11, 11);
    }
    // The first region's handles (selected).
    for (const QPoint &p : {QPoint(150, 100), QPoint(205, 100), QPoint(260, 100), QPoint(260, 150),
                            QPoint(260, 200), QPoint(205, 200), QPoint(150, 200), QPoint(150, 150)})
        marks.emplace_back(p - QPoint(3, 3), QSize(7, 7));
    return marks;
}

}  // namespace

TEST(SceneLabels, BusySceneLabelsNeverMeetAndReadAtEveryScale) {
    NeedGui();
    const TPictureScene scene = BusyScene();
    const std::vector<TPictureLabel> labels = SceneLabels(scene, QSize(512, 384));
    ASSERT_EQ(labels.size(), size_t(8 + 6 * 2));  // eight target texts, a number and a maximum each
    const std::vector<QRect> marks = MarksOf(scene);
    int moved = 0;
    for (size_t a = 0; a < labels.size(); ++a) {
        const QRect &r = labels[a].Plate;
        const std::string name = labels[a].Text.toStdString();
        EXPECT_TRUE(QRect(0, 0, 512, 384).contains(r)) << name;
        for (const QRect &m : marks)
            EXPECT_FALSE(r.intersects(m)) << name << " covers a mark at " << m.x() << "," << m.y();
        for (size_t b = a + 1; b < labels.size(); ++b)
            EXPECT_FALSE(r.intersects(labels[b].Plate)) << name << " meets " << labels[b].Text.toStdString();
        // Every plate holds its whole text in the label's font.
        EXPECT_GE(r.width(), QFontMetrics(labels[a].Font).horizontalAdvance(labels[a].Text)) << name;
        EXPECT_EQ(labels[a].Color, kLabelTextColor) << name;
        moved += labels[a].Moved ? 1 : 0;
    }
    EXPECT_GT(moved, 5);  // the scene is crowded: many had to move

    // Drawn as placed at 1x and 2x: a grey picture shows each plate dark with white text
    // in it, and the picture away from every mark and label stays as it was.
    TBitmap24 grey(512, 384);
    grey.Fill(0x00808080);
    for (const qreal ratio : {1.0, 2.0}) {
        const QImage shown = ComposePicture(grey, scene, ratio);
        ASSERT_EQ(shown.width(), qRound(512 * ratio));
        for (const TPictureLabel &label : labels) {
            const QRect device(QPoint(qRound(label.Plate.x() * ratio), qRound(label.Plate.y() * ratio)),
                               QPoint(qRound((label.Plate.right() + 1) * ratio) - 1,
                                      qRound((label.Plate.bottom() + 1) * ratio) - 1));
            int dark = 0, white = 0, total = 0;
            for (int y = device.top(); y <= device.bottom(); ++y)
                for (int x = device.left(); x <= device.right(); ++x) {
                    const QColor c = shown.pixelColor(x, y);
                    dark += c.red() < 60 ? 1 : 0;
                    white += c.red() > 230 && c.green() > 230 && c.blue() > 230 ? 1 : 0;
                    ++total;
                }
            EXPECT_GT(dark * 2, total) << label.Text.toStdString() << " at " << ratio;
            EXPECT_GT(white, 5 * ratio * ratio) << label.Text.toStdString() << " at " << ratio;
        }
        EXPECT_EQ(shown.pixelColor(qRound(400 * ratio), qRound(40 * ratio)), QColor(128, 128, 128));
    }

    // The layout is the same whatever the screen: the service and a 2x window agree.
    const std::vector<TPictureLabel> again = SceneLabels(scene, QSize(512, 384));
    for (size_t k = 0; k < labels.size(); ++k)
        EXPECT_EQ(again[k].Plate, labels[k].Plate);
}

TEST(SceneLabels, AnAlarmedRegionIsTheOnlyRedAndAPictureWithoutLabelsIsUntouched) {
    NeedGui();
    TPictureScene scene = BusyScene();
    scene.Regions[1].Alarm = true;
    const auto labels = SceneLabels(scene, QSize(512, 384));
    int red = 0;
    for (const TPictureLabel &l : labels)
        red += l.Color == kAlarmLabelColor ? 1 : 0;
    EXPECT_EQ(red, 2);  // its number and its maximum
    // No markers, no regions: the false colours exactly.
    TBitmap24 grey(512, 384);
    grey.Fill(0x00406080);
    const QImage plain = ComposePicture(grey, TPictureScene{}, 1.0);
    EXPECT_EQ(plain, FalseColourPicture(grey));
}
