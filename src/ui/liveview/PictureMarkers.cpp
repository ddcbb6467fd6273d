// The frame on screen read out: the readouts, the cursor's temperature, the frame's
// notice, and the picture's scene (the target markers, with what others put in: the
// isotherm, regions, alarm frame) handed to the composer.

#include "pipeline/MLX90640.h"
#include "pipeline/SysFun.h"
#include "ui/liveview/PictureArea.h"
#include "ui/support/StatusTexts.h"
#include "ui/support/TempDisplay.h"
#include "ui/support/TextCatalogue.h"
#include "ui/widgets/CursorTracker.h"
#include "ui/widgets/PictureBox.h"

namespace {

// The object's current results, for a readout before any picture was published.
std::shared_ptr<const TMLX90640Published> StateOfObject(const TMLX90640 &mlx) {
    auto state = std::make_shared<TMLX90640Published>();
    state->Pixs_Origin = mlx.GetPixs_Origin();
    state->Pixs_Interpolation = mlx.GetPixs_Interpolation();
    state->MinPix = mlx.GetMinPix();
    state->MaxPix = mlx.GetMaxPix();
    state->TemperatureAvg = mlx.GetTemperatureAvg();
    state->Vdd = mlx.GetVdd();
    state->Ta = mlx.GetTa();
    return state;
}

// The pixel read as the centre, [15][12]; a blank pixel if the grid is smaller.
TPixel CentrePixel(const TPixels &pixs) {
    if (pixs.size() > 15 && pixs[15].size() > 12)
        return pixs[15][12];
    return {};
}

// The coldest and hottest pixel and the mean of a 32 x 24 grid.
void GridStatistics(const TPixels &pixs, TPixel &minPix, TPixel &maxPix, double &average) {
    double sum = 0.0;
    int count = 0;
    bool first = true;
    for (size_t x = 0; x < pixs.size() && x < 32; ++x)
        for (size_t y = 0; y < pixs[x].size() && y < 24; ++y) {
            const TPixel &p = pixs[x][y];
            if (first || p.Temperature < minPix.Temperature)
                minPix = p;
            if (first || p.Temperature > maxPix.Temperature)
                maxPix = p;
            first = false;
            sum += p.Temperature;
            ++count;
        }
    if (count > 0)
        average = sum / count;
}

}  // namespace

void TPictureArea::UpdateTargetImg() {
    TMLX90640 *mlx = &fImage;
    const int32_t lang = LanguageNum;
    // Read at every call, also while the two edits are disabled.
    const TMarkOptions options = MarkOptions();

    std::shared_ptr<const TMLX90640Published> frame = fShownFrame ? fShownFrame : mlx->GetPublished();
    if (!frame)
        frame = StateOfObject(*mlx);
    const TPixel centre = CentrePixel(frame->Pixs_Origin);
    // A picture from a temperature file carries no statistics of its own: the
    // readouts and marks take them from its grid.
    TPixel minPix = frame->MinPix;
    TPixel maxPix = frame->MaxPix;
    double average = frame->TemperatureAvg;
    const bool fromFile = frame->Subpage < 0 && frame->FrameNumber > 0;
    if (fromFile)
        GridStatistics(frame->Pixs_Origin, minPix, maxPix, average);
    // "℃" as the object computes: temperatures, or image values (whatever the list's
    // text shows while the user types into it).
    const bool absolute = fImage.GetPixsType() == PXT_Temp;

    emit ReadoutsShown(LiveReadouts(
        {frame->Vdd, frame->Ta, centre.Temperature, maxPix.Temperature, minPix.Temperature, average}, lang,
        absolute));

    // The cursor readout: only over the picture and once a picture exists. It reads
    // the frame's picture temperatures (the same values as its picture grid, which is
    // not built for it).
    std::optional<TMarkPoint> cursor;
    double cursorTemp = 0.0;
    const TPictureValues &picture = frame->Picture;
    if (picture.Width == TMLX90640::kBmpWidth && MouseIsInImage1()) {
        const int32_t mx = MouseXIndex_InImage1;
        const int32_t my = MouseYIndex_InImage1;
        if (mx >= 0 && mx < picture.Width && my >= 0 && my < picture.Height) {
            cursor = TMarkPoint{mx, my};
            cursorTemp = picture.Temperature(mx, my);
            emit CursorTempShown(absolute ? ShownTemp(cursorTemp) : cursorTemp);
        }
    }

    emit FrameNotice(fromFile ? Tr(TText::Notice, lang) : VddNoticeText(lang, frame->Vdd));

    // The scene: the visible layer once per picture set, what others put in (the
    // isotherm under the markers, regions and the alarm frame over them), the markers,
    // and the no-signal plate once per picture set.
    TPictureScene scene;
    // A sink composes each picture afresh: everything goes into every scene.
    if (fSink)
        fVisiblePainted = fNoSignalPainted = false;
    if (!fVisiblePainted && fVisible.Drawn()) {
        scene.Visible = fVisible;
        scene.Visible.Values = &picture;  // the Blend mask reads the frame's temperatures
        fVisiblePainted = true;
    }
    if (fSceneSource)
        fSceneSource(scene, picture, absolute);
    if (options.ShowTargets)
        scene.Targets = Targets(minPix, maxPix, centre, cursor, cursorTemp, absolute, options);
    scene.NoSignal = NoSignalPlate();
    if (fSink)
        fSink(fSinkPicture, scene);
    else {
        ComposeOverlays(Image1->Picture(), Image1->Surface(), scene);
        Image1->update();
    }
    emit PictureDrawn();
}

TTargetMarks TPictureArea::Targets(const TPixel &minPix, const TPixel &maxPix, const TPixel &centre,
                                   const std::optional<TMarkPoint> &cursor, double cursorTemp, bool absolute,
                                   const TMarkOptions &options) const {
    const TMarkPoint minMark = SensorMarkPoint(minPix.X, minPix.Y);
    const TMarkPoint maxMark = SensorMarkPoint(maxPix.X, maxPix.Y);
    TTargetMarks marks;
    marks.Crosses = {{kCentreMark, RGBColorInverse(centre.Color)},
                     {minMark, RGBColorInverse(minPix.Color)},
                     {maxMark, RGBColorInverse(maxPix.Color)}};
    TMarkTextInputs in;
    in.MinMark = minMark;
    in.MaxMark = maxMark;
    in.Cursor = cursor;
    in.CursorValue = MarkValueText(cursorTemp, absolute);
    in.MinValue = MarkValueText(minPix.Temperature, absolute);
    in.MaxValue = MarkValueText(maxPix.Temperature, absolute);
    in.CentreValue = MarkValueText(centre.Temperature, absolute);
    in.ShowNames = options.ShowNames;
    in.LanguageNum = LanguageNum;
    marks.Texts = TargetTexts(in, options.Params);
    marks.Params = options.Params;
    return marks;
}

bool TPictureArea::MouseIsInImage1() {
    // The cursor in the coordinates of the picture's container, where the picture's
    // Left and Top are given; both comparisons are strict. The cursor is the one the
    // window's mouse events last reported: outside the window it is over no picture.
    const std::optional<QPoint> global = fCursor.GlobalPos();
    if (!global || global == fLeftAt)
        return false;
    fLeftAt.reset();  // seen moving since: the geometry decides again
    QWidget *container = Image1->parentWidget();
    const QPoint pos = container ? container->mapFromGlobal(*global) : *global;
    const QRect r = Image1->geometry();
    if (!(r.left() < pos.x() && pos.x() < r.left() + r.width() && r.top() < pos.y() &&
          pos.y() < r.top() + r.height()))
        return false;
    int64_t dx = pos.x() - r.left();
    int64_t dy = pos.y() - r.top();
    // Stretched to another size (the hidden scale list), the control's pixels are not
    // the picture's: count in picture pixels, which index the picture grid.
    const QSize picture = Image1->Picture().size();
    if (!picture.isEmpty() && picture != r.size()) {
        dx = dx * picture.width() / r.width();
        dy = dy * picture.height() / r.height();
    }
    MouseXIndex_InImage1 = int32_t(dx);
    MouseYIndex_InImage1 = int32_t(dy);
    return true;
}

void TPictureArea::Image1MouseLeave(QObject *) {
    emit CursorTempShown(std::nullopt);
    // The last position the window saw may still lie inside the picture (the cursor
    // left faster than a move was reported): the picture is drawn again without the
    // cursor's mark, now rather than at the next frame (a still picture has none).
    fLeftAt = fCursor.GlobalPos();
    RedrawPicture();
}
