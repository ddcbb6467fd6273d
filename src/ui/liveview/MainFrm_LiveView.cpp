// The live view: the refresh tick that shows each new picture with the data grid,
// the colour legend, the readouts and the target markers, copies the status texts
// prepared off the UI thread, and enables the module's controls once the module
// has sent its parameters and its calibration.

#include "pipeline/MLX90640.h"
#include "pipeline/SysFun.h"
#include "session/LiveFeed.h"
#include "session/ModuleSession.h"
#include "ui/liveview/DisplayOptionsPanel.h"
#include "ui/liveview/LiveViewTexts.h"
#include "ui/liveview/LiveViewThread.h"
#include "ui/liveview/ReadoutsPanel.h"
#include "ui/liveview/TargetMarks.h"
#include "ui/liveview/TargetMarksPaint.h"
#include "ui/mainwindow/MainFrm.h"
#include "ui/support/StatusTexts.h"
#include "ui/support/TextCatalogue.h"
#include "ui/widgets/CursorTracker.h"
#include "ui/widgets/PictureBox.h"
#include "ui/widgets/StatusPanels.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <initializer_list>
#include <optional>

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

void TForm_Main::Timer1Timer(QObject *) {
    fFeed->Tick();
}

void TForm_Main::FeedFrameReady(const std::shared_ptr<const TMLX90640Published> &frame) {
    ShowFrame(frame, true);
}

void TForm_Main::UpdatePicture(bool withEffects) {
    ShowFrame(fFeed->TakeFrame(), withEffects);
}

void TForm_Main::ShowFrame(const std::shared_ptr<const TMLX90640Published> &frame, bool withEffects) {
    if (frame) {
        fShownFrame = frame;
        // Whoever measures the frames on screen: once for each frame shown.
        if (fOnFrameShown)
            fOnFrameShown(*frame);
        ShowFramePicture(*frame, withEffects);
    }

    DatasUpdateToGrid();
    DrawColorLegend();
    UpdateTargetImg();
    ++picUpdateRate;
}

void TForm_Main::ShowFramePicture(const TMLX90640Published &frame, bool withEffects) {
    const bool sharpen = withEffects && chk_Sharpen->isChecked();
    const bool blur = withEffects && chk_Blur->isChecked();
    const bool negative = withEffects && chk_Negative->isChecked();
    const bool exposure = withEffects && chk_Exposure->isChecked();
    // The effects work on a copy: the object's published bitmap stays as it is.
    std::optional<TBitmap24> withEffectsApplied;
    if (sharpen || blur || negative || exposure) {
        TBitmap24 &bmp = withEffectsApplied.emplace(frame.BmpPic);
        if (sharpen)
            Sharpen(bmp);
        if (blur)
            Blur(bmp);
        if (negative)
            Negative(bmp);
        if (exposure)
            Exposure(bmp);
    }
    const TBitmap24 &bmp = withEffectsApplied ? *withEffectsApplied : frame.BmpPic;
    Image1->SetPictureBgr(bmp.Empty() ? nullptr : bmp.Bits(), bmp.Width(), bmp.Height(), bmp.BytesPerLine());
}

void TForm_Main::UpdateTargetImg() {
    TMLX90640 *mlx = &fImage;
    const int32_t lang = LanguageNum;
    // Read at every call, also while the two edits are disabled.
    const TMarkParams params = fDisplay->MarkParams();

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

    // Readouts.
    const TLiveReadouts readouts = LiveReadouts(
        {frame->Vdd, frame->Ta, centre.Temperature, maxPix.Temperature, minPix.Temperature, average}, lang,
        absolute);
    fReadouts->ShowReadouts(readouts);
    const QString bigViewLine = BigViewShows()
                                    ? QStringList{readouts.Vdd,     readouts.Ta,      readouts.CenterTemp,
                                                  readouts.MaxTemp, readouts.MinTemp, readouts.AvgTemp}
                                          .join(QStringLiteral("    "))
                                    : QString();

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
            fReadouts->ShowCursorTemp(lang, cursorTemp);
        }
    }

    ShowFrameNotice(fromFile ? Tr(TText::Notice, lang) : VddNoticeText(lang, frame->Vdd));

    // What others draw goes under the markers (the isotherm) or over them (regions,
    // the alarm frame).
    if (fPaintUnderMarkers)
        fPaintUnderMarkers(Image1->Picture(), picture);
    if (fDisplay->ShowTargets())
        PaintTargets(minPix, maxPix, centre, cursor, cursorTemp, absolute, params);
    if (fPaintOverMarkers)
        fPaintOverMarkers(Image1->Picture(), absolute);
    Image1->update();
    ShowInBigView(bigViewLine);
}

void TForm_Main::PaintTargets(const TPixel &minPix, const TPixel &maxPix, const TPixel &centre,
                              const std::optional<TMarkPoint> &cursor, double cursorTemp, bool absolute,
                              const TMarkParams &params) {
    const int32_t lang = LanguageNum;
    const TMarkPoint minMark = SensorMarkPoint(minPix.X, minPix.Y);
    const TMarkPoint maxMark = SensorMarkPoint(maxPix.X, maxPix.Y);
    const std::vector<TMarkCross> crosses{{kCentreMark, RGBColorInverse(centre.Color)},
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
    in.ShowNames = fDisplay->ShowTargetNames();
    in.LanguageNum = lang;
    PaintTargetMarks(Image1->Picture(), crosses, TargetTexts(in, params), params);
}

bool TForm_Main::MouseIsInImage1() {
    // The cursor in the coordinates of the picture's container, where the picture's
    // Left and Top are given; both comparisons are strict. The cursor is the one the
    // window's mouse events last reported: outside the window it is over no picture.
    const std::optional<QPoint> global = fCursor->GlobalPos();
    if (!global)
        return false;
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

void TForm_Main::Image1MouseEnter(QObject *) {}

void TForm_Main::Image1MouseLeave(QObject *) {
    fReadouts->ShowCursorTemp(LanguageNum);
}

void TForm_Main::DoTimer(QObject *) {
    if (!fFeed->NewPictureWaiting())
        return;
    // Frees itself when it ends; runs the refresh on this (the UI) thread.
    auto *thread = new TThreadUpdatePic(this);
    thread->start();
}

void TForm_Main::chk_SluggClick(QObject *) {
    fImage.SetSlugg(chk_Slugg->isChecked());
}

void TForm_Main::chk_HideMaignInterClick(QObject *) {
    const bool show = chk_HideMaignInter->isChecked();
    for (QLabel *panel : {Panel1, Panel2, Panel3, Panel4}) {
        panel->setVisible(show);
        if (show)
            panel->raise();  // the strips lie over the picture's edges
    }
}
