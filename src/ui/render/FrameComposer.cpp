/*
 * Turns one published sensor frame into a 610 x 400 video picture. Scene gathers the overlays from
 * the composer's own TAnalysis, and Compose draws the composed picture, the legend strip and the
 * corner text onto one canvas. Legend keeps its strip between frames and repaints it only when the
 * colours or limits change. The constructor loads the regions, isotherm and alarm from the options
 * into the analysis once, and Scene updates that analysis with every frame, so its alarm state
 * depends on the frames fed before. MarksOf supplies the coldest, hottest and centre pixels used
 * by both the markers and the corner text.
 */
#include "ui/render/FrameComposer.h"

#include "compose/Fonts.h"
#include "compose/Legend.h"
#include "pipeline/MLX90640.h"
#include "pipeline/SysFun.h"
#include "ui/analysis/Analysis.h"
#include "ui/analysis/AnalysisPaint.h"
#include "ui/liveview/LiveViewTexts.h"
#include "ui/support/Convert.h"

#include <QPainter>

#include <algorithm>
#include <iterator>

namespace {

// The window's background around the picture and legend, and the labels' colour.
const QColor kBackground(240, 240, 240);
const QColor kLabelColor(0, 0, 0);

// The frame's coldest and hottest pixels and its centre; a picture from a file
// carries no statistics of its own, so they come from its grid.
struct TFrameMarks {
    TPixel Min, Max, Centre;
};

// Min and Max start as the frame's own statistics and Centre as a default pixel; the grid is read
// as pixs[x][y], 32 columns of 24 rows, so pixs[15][12] is column 15, row 12.
TFrameMarks MarksOf(const TMLX90640Published &frame) {
    TFrameMarks m{frame.MinPix, frame.MaxPix, TPixel()};
    const TPixels &pixs = frame.Pixs_Origin;
    // Both bounds checks keep a short or empty grid from being indexed; Centre then stays
    // default-constructed.
    if (pixs.size() > 15 && pixs[15].size() > 12)
        m.Centre = pixs[15][12];
    // A non-negative subpage keeps the frame's MinPix and MaxPix; only a negative one rescans the
    // grid.
    if (frame.Subpage >= 0)
        return m;
    // The first pixel found seeds both Min and Max, so the frame's values are fully replaced; with
    // no pixel at all they stay as the frame gave them.
    bool first = true;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 32 && size_t(x) < pixs.size(); ++x) {
            // A column shorter than the current row is skipped for that row rather than read past
            // its end.
            if (size_t(y) >= pixs[size_t(x)].size())
                continue;
            const TPixel &p = pixs[size_t(x)][size_t(y)];
            if (first || p.Temperature > m.Max.Temperature)
                m.Max = p;
            if (first || p.Temperature < m.Min.Temperature)
                m.Min = p;
            first = false;
        }
    return m;
}

}  // namespace

std::vector<std::optional<TRegion>> RegionsOf(const TAnalysis &analysis) {
    // One entry per slot, kMaxRegions in all, empty where the analysis holds no region, in the
    // shape TComposeOptions::Regions expects.
    std::vector<std::optional<TRegion>> regions(size_t(TAnalysis::kMaxRegions));
    for (int slot = 0; slot < TAnalysis::kMaxRegions; ++slot)
        regions[size_t(slot)] = analysis.Region(slot);
    return regions;
}

TFrameComposer::TFrameComposer(const TComposeOptions &options)
    : fOptions(options), fAnalysis(std::make_unique<TAnalysis>()) {
    // Entries of options.Regions past kMaxRegions are ignored and empty entries leave their slot
    // free, so slot k keeps its number k + 1.
    fAnalysis->SetLanguageNum(options.LanguageNum);
    // Each region in its slot with its own surface: the same statistics and the same
    // label (number, emissivity mark) as the window draws.
    for (size_t slot = 0; slot < options.Regions.size() && slot < size_t(TAnalysis::kMaxRegions); ++slot)
        if (options.Regions[slot])
            fAnalysis->PutRegion(int(slot), *options.Regions[slot]);
    fAnalysis->Select(-1);
    // The isotherm and alarm settings are fixed here for the composer's lifetime; Scene only reads
    // them or feeds frames to them.
    fAnalysis->SetIsotherm(options.Isotherm, options.IsoLow, options.IsoHigh);
    fAnalysis->SetAlarm(options.Alarm, options.AlarmThreshold, options.AlarmReadout);
}

TFrameComposer::~TFrameComposer() = default;

// A language of 0 gives the Chinese heading and any other value the English one; seconds always
// get three decimals, e.g. 12.375 gives "12.375 s  " before the heading and the maximum.
QString TFrameComposer::CornerText(double seconds, double maximum, bool absolute, int32_t languageNum) {
    const QString head = languageNum == 0 ? QStringLiteral("最高 ") : QStringLiteral("Max ");
    return QStringLiteral("%1 s  ").arg(seconds, 0, 'f', 3) + head + MarkValueText(maximum, absolute);
}

TPictureScene TFrameComposer::Scene(const TMLX90640Published &frame, double seconds) {
    const TFrameMarks marks = MarksOf(frame);
    const bool absolute = fOptions.Absolute;
    TPictureScene scene;
    if (fAnalysis->IsothermOn())
        scene.Isotherm = TIsothermBand{&frame.Picture, fAnalysis->IsoLow(), fAnalysis->IsoHigh()};
    if (fOptions.ShowTargets) {
        const TMarkPoint minMark = SensorMarkPoint(marks.Min.X, marks.Min.Y);
        const TMarkPoint maxMark = SensorMarkPoint(marks.Max.X, marks.Max.Y);
        TTargetMarks targets;
        // Each cross is drawn in the inverse of the colour under it so it stands out against the
        // false colours there; the centre uses the fixed kCentreMark, while min and max follow
        // their pixels' sensor positions.
        targets.Crosses = {{kCentreMark, RGBColorInverse(marks.Centre.Color)},
                           {minMark, RGBColorInverse(marks.Min.Color)},
                           {maxMark, RGBColorInverse(marks.Max.Color)}};
        TMarkTextInputs in;
        in.MinMark = minMark;
        in.MaxMark = maxMark;
        in.MinValue = MarkValueText(marks.Min.Temperature, absolute);
        in.MaxValue = MarkValueText(marks.Max.Temperature, absolute);
        in.CentreValue = MarkValueText(marks.Centre.Temperature, absolute);
        in.ShowNames = fOptions.ShowTargetNames;
        in.LanguageNum = fOptions.LanguageNum;
        targets.Texts = TargetTexts(in, fOptions.Marks);
        targets.Params = fOptions.Marks;
        scene.Targets = std::move(targets);
    }
    // The alarm follows the frames as the window's does, frame by frame.
    if (fAnalysis->AlarmOn())
        fAnalysis->FrameShown(frame, seconds);
    else if (fAnalysis->RegionCount() > 0)
        fAnalysis->MeasureRegions(frame);
    // RegionMarks and AlarmActive read the analysis after the update just above (FrameShown when
    // the alarm is on, otherwise MeasureRegions only when a region exists).
    scene.Regions = RegionMarks(*fAnalysis, absolute);
    scene.AlarmFrame = fAnalysis->AlarmActive();
    scene.Visible = fOptions.Visible;
    // When VisibleAt is set, its image for this moment replaces the fixed one, and the other
    // Visible settings stay as given.
    if (fOptions.VisibleAt)
        scene.Visible.Image = fOptions.VisibleAt(seconds);
    scene.Visible.Values = &frame.Picture;  // the Blend mask reads the frame's temperatures
    return scene;
}

QImage TFrameComposer::Compose(const TMLX90640Published &frame, double seconds) {
    const TPictureScene scene = Scene(frame, seconds);
    const QImage picture = ComposePicture(frame.BmpPic, scene);
    const bool absolute = fOptions.Absolute;

    // The canvas is filled first, so any area the picture and legend leave uncovered shows the
    // background grey.
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    image.fill(kBackground);
    {
        // The painter lives in this block so it has finished painting before the image is
        // returned.
        QPainter p(&image);
        // The picture starts kPictureTop pixels down, leaving a margin above, and the legend strip
        // starts at x = kBmpWidth, right of the picture.
        p.drawImage(QPoint(0, kPictureTop), picture);
        p.drawImage(QPoint(TMLX90640::kBmpWidth, 0), Legend(frame));

        // Time and maximum in the corner, white on a dark band, over everything.
        const QString corner =
            CornerText(seconds, MarksOf(frame).Max.Temperature, absolute, fOptions.LanguageNum);
        // The corner maximum goes through MarksOf again, so a frame from a file shows its grid
        // maximum here too.
        p.setFont(WindowFont(14, true));
        // The band is the text's bounding box grown by 4 pixels left and right and 2 up and down,
        // placed 4 pixels in from the picture's top-left corner; alpha 160 darkens the picture
        // without hiding it.
        const QRect text = p.fontMetrics().boundingRect(corner).adjusted(-4, -2, 4, 2);
        const QRect band(4, kPictureTop + 4, text.width(), text.height());
        p.fillRect(band, QColor(0, 0, 0, 160));
        p.setPen(Qt::white);
        p.drawText(band, Qt::AlignCenter, corner);
    }
    return image;
}

const QImage &TFrameComposer::Legend(const TMLX90640Published &frame) {
    const TColorTable &table = frame.Picture.Colors;
    // The cache key is the colour table's words plus its Produces flag; if it and both limits are
    // unchanged, the previous strip is returned without repainting.
    std::vector<int32_t> key(std::begin(table.Words), std::end(table.Words));
    key.push_back(table.Produces ? 1 : 0);
    const double lower = frame.Temperature_LowerLimit;
    const double upper = frame.Temperature_UpperLimit;
    if (!fLegend.isNull() && key == fLegendKey && lower == fLegendLower && upper == fLegendUpper)
        return fLegend;
    fLegendKey = std::move(key);
    fLegendLower = lower;
    fLegendUpper = upper;

    const int left = TMLX90640::kBmpWidth;
    // The strip covers only the area right of the picture, so every x taken from the layout
    // constants is shifted left by that offset.
    fLegend = QImage(kWidth - left, kHeight, QImage::Format_RGB32);
    fLegend.fill(kBackground);
    // The window's legend: its bar beside the picture and eleven labels from the upper
    // limit at the top to the lower at the bottom.
    TLegendStyle style;
    style.Bar = QRect(kLegendLeft - left, kPictureTop, kLegendWidth, TMLX90640::kBmpHeight);
    style.LabelsLeft = kLabelsLeft - left;
    style.Font = WindowFont(12);
    style.Text = kLabelColor;
    // Eleven labels run from upper down to lower, e.g. lower 20 and upper 40 give a step of 2 and
    // the labels 40, 38, … 20; equal limits give eleven equal labels.
    const double step = (upper - lower) / 10.0;
    QStringList labels;
    for (int k = 10; k >= 0; --k)
        labels << FormatFixed(lower + k * step, 1);
    PaintLegend(fLegend, style, table, labels);
    return fLegend;
}
