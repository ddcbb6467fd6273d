/*
 * Connects the picture box's drawing, editing and key gestures to a TAnalysis it owns, and opens
 * the analysis window on the first click of its button. Drawing gestures add regions. A press,
 * moves and a release drive one edit held in fEdit, which is always reshaped from the region as it
 * was at the press. Every RegionsChanged remeasures the regions on the frame currently shown and
 * then asks for a redraw. Handlers run inside Guarded, with the main window as the place errors
 * are shown. Before adding a region, each one refreshes the language so the default name is in the
 * current language.
 */
#include "ui/analysis/AnalysisController.h"

#include "compose/PictureComposer.h"
#include "pipeline/MLX90640.h"
#include "ui/analysis/Analysis.h"
#include "ui/analysis/AnalysisPaint.h"
#include "ui/analysis/AnalysisTexts.h"
#include "ui/analysis/ColourTab.h"
#include "ui/analysis/Form_Analysis.h"
#include "ui/analysis/SensorTab.h"
#include "ui/support/ErrorHandler.h"
#include "ui/support/SaveFolder.h"
#include "ui/widgets/ControlFactory.h"
#include "ui/widgets/ControlTexts.h"
#include "ui/widgets/HandlerWiring.h"
#include "ui/widgets/PictureBox.h"

#include <QCoreApplication>
#include <QPushButton>

#include <cstdlib>

namespace {

// Coordinates pass through unchanged as picture pixels.
TRegionPoint Pt(const QPoint &p) {
    return {p.x(), p.y()};
}

}  // namespace

TAnalysisController::TAnalysisController(QWidget *container, TPictureBox &picture, QWidget *window,
                                         TFrameSource shownFrame, TLanguageSource language, QObject *parent)
    : QObject(parent), fShownFrame(std::move(shownFrame)), fLanguage(std::move(language)),
      fWindowParent(window) {
    setObjectName(QStringLiteral("AnalysisController"));
    // A child of this controller, so it is destroyed with it.
    fAnalysis = new TAnalysis(this);
    fAnalysis->SetLanguageNum(fLanguage());
    // Below the readouts: clear of the photo column and of the groups beside them.
    btn_Analysis = NewButton(container, "btn_Analysis", QRect(1167, 690, 174, 28));
    picture.SetRegionGestures(true);

    QWidget *e = window;  // errors are shown over the main window
    connect(&picture, &TPictureBox::ShapeDragged, this, [this, e](bool line, QPoint from, QPoint to) {
        Guarded(e, [&] {
            fAnalysis->SetLanguageNum(fLanguage());
            fAnalysis->AddRegion(line ? RK_Line : RK_Box, Pt(from), Pt(to));
        })();
    });
    connect(&picture, &TPictureBox::EllipseDragged, this, [this, e](QPoint from, QPoint to) {
        Guarded(e, [&] {
            fAnalysis->SetLanguageNum(fLanguage());
            fAnalysis->AddRegion(RK_Ellipse, Pt(from), Pt(to));
        })();
    });
    connect(&picture, &TPictureBox::PolygonDrawn, this, [this, e](const QList<QPoint> &corners) {
        Guarded(e, [&] {
            fAnalysis->SetLanguageNum(fLanguage());
            std::vector<TRegionPoint> points;
            for (const QPoint &p : corners)
                points.push_back(Pt(p));
            fAnalysis->AddPolygon(points);
        })();
    });
    // Answers whether a press at that point would grab either a handle of the selected region or
    // the body of any region.
    picture.SetGrabTest([this](QPoint at) { return GrabAt(Pt(at)).Slot >= 0; });
    connect(&picture, &TPictureBox::EditPressed, this, [this, e](QPoint at) {
        Guarded(e, [&] {
            // A miss leaves no edit, so the moves and the release that follow change nothing. A
            // hit selects the grabbed region.
            fEdit = GrabAt(Pt(at));
            if (fEdit->Slot < 0)
                fEdit.reset();
            else
                fAnalysis->Select(fEdit->Slot);
        })();
    });
    connect(&picture, &TPictureBox::EditMoved, this,
            [this, e](QPoint at) { Guarded(e, [&] { EditTo(Pt(at)); })(); });
    connect(&picture, &TPictureBox::EditReleased, this, [this, e](QPoint at) {
        Guarded(e, [&] {
            // The release point is applied before the edit ends, so the last move is not lost.
            EditTo(Pt(at));
            fEdit.reset();
        })();
    });
    connect(&picture, &TPictureBox::NudgePressed, this,
            [this, e](int dx, int dy) { Guarded(e, [&] { Nudge(dx, dy); })(); });
    connect(&picture, &TPictureBox::SpotClicked, this, [this, e](QPoint at) {
        Guarded(e, [&] {
            fAnalysis->SetLanguageNum(fLanguage());
            fAnalysis->AddRegion(RK_Spot, Pt(at), Pt(at));
        })();
    });
    connect(&picture, &TPictureBox::PointClicked, this,
            [this, e](QPoint at) { Guarded(e, [&] { fAnalysis->Select(fAnalysis->RegionAt(Pt(at))); })(); });
    connect(&picture, &TPictureBox::DeletePressed, this,
            Guarded(e, [this] { fAnalysis->RemoveRegion(fAnalysis->Selected()); }));
    connect(fAnalysis, &TAnalysis::RegionsChanged, this, Guarded(e, [this] {
                // Without a shown frame, the statistics stay as they were, but the redraw is still
                // requested.
                if (const auto frame = fShownFrame())
                    fAnalysis->MeasureRegions(*frame);
                emit RedrawRequested();
            }));
    OnClick(e, this, btn_Analysis, &TAnalysisController::btn_AnalysisClick);
}

TAnalysisController::TEdit TAnalysisController::GrabAt(TRegionPoint p) const {
    TEdit edit;
    edit.From = p;
    const int selected = fAnalysis->Selected();
    if (fAnalysis->HasRegion(selected)) {
        // The selected region's handles come before the bodies of all regions. A handle lying over
        // a higher-numbered region therefore still resizes the selected one.
        const TRegionGrip grip = HandleAt(*fAnalysis->Region(selected), p, kHandleReach);
        if (grip != TRegionGrip::None) {
            edit.Slot = selected;
            edit.Grip = grip;
            edit.Original = *fAnalysis->Region(selected);
            return edit;
        }
    }
    // On a miss, Slot is RegionAt's -1, and the edit carries no original.
    edit.Slot = fAnalysis->RegionAt(p);
    if (edit.Slot >= 0) {
        edit.Grip = TRegionGrip::Body;
        edit.Original = *fAnalysis->Region(edit.Slot);
    }
    return edit;
}

void TAnalysisController::EditTo(TRegionPoint at) {
    if (!fEdit || !fAnalysis->HasRegion(fEdit->Slot))
        return;
    // The offsets are measured from the press point, and each shape is built from Original.
    // Clamping in earlier moves therefore does not pile up.
    const int dx = at.x - fEdit->From.x, dy = at.y - fEdit->From.y;
    // A click that trembles moves nothing; once started, the region follows exactly.
    if (!fEdit->Started && std::abs(dx) < TPictureBox::kMinDrag && std::abs(dy) < TPictureBox::kMinDrag)
        return;
    fEdit->Started = true;
    constexpr int w = TMLX90640::kBmpWidth, h = TMLX90640::kBmpHeight;
    TRegion shape;
    if (fEdit->Grip == TRegionGrip::Body) {
        shape = MovedRegion(fEdit->Original, dx, dy, w, h);
    } else {
        // The handle moves with the cursor from where it was, not to the cursor: a
        // press a little beside it does not make it jump.
        TRegionPoint handle = at;
        for (const TRegionHandle &hd : RegionHandles(fEdit->Original))
            if (hd.Grip == fEdit->Grip)
                handle = {hd.At.x + dx, hd.At.y + dy};
        shape = ReshapedRegion(fEdit->Original, fEdit->Grip, handle, w, h);
    }
    // A shape equal to the current one returns without a signal, so no remeasure runs for it.
    fAnalysis->ReshapeRegion(fEdit->Slot, shape);
}

void TAnalysisController::Nudge(int dx, int dy) {
    const int slot = fAnalysis->Selected();
    if (!fAnalysis->HasRegion(slot))
        return;
    // One sensor pixel: the picture pixels one sensor column (row) spans.
    constexpr int stepX = TMLX90640::kBmpWidth / kSensorColumns, stepY = TMLX90640::kBmpHeight / kSensorRows;
    const TRegion moved = MovedRegion(*fAnalysis->Region(slot), dx * stepX, dy * stepY, TMLX90640::kBmpWidth,
                                      TMLX90640::kBmpHeight);
    fAnalysis->ReshapeRegion(slot, moved);
}

void TAnalysisController::UpdateLanguageShow(int32_t lanNum) {
    ApplyControlTexts({btn_Analysis, fWindow}, lanNum);
}

void TAnalysisController::btn_AnalysisClick(QObject *) {
    if (!fWindow) {
        fAnalysis->SetLanguageNum(fLanguage());
        // Built once and then kept; later clicks only show, raise and activate it. The connection
        // below is therefore made only once.
        fWindow = new TForm_Analysis(*fAnalysis, fLanguage(), fWindowParent);
        fWindow->SetShownFrameSource(fShownFrame);
        fWindow->SensorTab()->SetImage(fImage);
        fWindow->SensorTab()->SetFailedChecksSource(fFailedChecks);
        fWindow->ColourTab()->SetShownFrameSource(fShownFrame);
        fWindow->ColourTab()->SetImage(fImage);
        // The unit and correction are kept beside the recordings.
        const TSaveFolder folder =
            PickSaveFolder(QCoreApplication::applicationDirPath(), UserPicturesFolder());
        // The settings file is set only when a save folder could be found. Otherwise the colour
        // tab gets none.
        if (folder.Ok())
            fWindow->ColourTab()->SetSettingsFile(folder.Path + QStringLiteral("/korvale-display.ini"));
        connect(fWindow->ColourTab(), &TColourTab::RedrawRequested, this, [this] { emit RedrawRequested(); });
    }
    fWindow->show();
    fWindow->raise();
    fWindow->activateWindow();
}

void TAnalysisController::SetSensorSources(TMLX90640 *image, std::function<uint64_t()> failedChecks) {
    // Stored so that a window opened later gets the same sources. An open window is updated at
    // once.
    fImage = image;
    fFailedChecks = std::move(failedChecks);
    if (fWindow) {
        fWindow->SensorTab()->SetImage(fImage);
        fWindow->SensorTab()->SetFailedChecksSource(fFailedChecks);
        fWindow->ColourTab()->SetImage(fImage);
    }
}

double TAnalysisController::Seconds() const {
    // Measured on the steady clock from fStart, so trend time never jumps when the wall clock is
    // changed.
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - fStart).count();
}

void TAnalysisController::FrameShown(const TMLX90640Published &frame) {
    fAnalysis->FrameShown(frame, Seconds());
    if (fWindow)
        fWindow->ColourTab()->FrameShown(frame);  // a new sensor brings its own correction
}

void TAnalysisController::FillScene(TPictureScene &scene, const TPictureValues &values,
                                    bool absoluteTemp) const {
    if (fAnalysis->IsothermOn())
        scene.Isotherm = TIsothermBand{&values, fAnalysis->IsoLow(), fAnalysis->IsoHigh()};
    scene.Regions = RegionMarks(*fAnalysis, absoluteTemp);
    // The alarm frame is shown only while the picture is live, even if the alarm is still above
    // its threshold.
    scene.AlarmFrame = fPictureLive && fAnalysis->AlarmActive();
}

std::optional<QString> TAnalysisController::AlarmNotice() const {
    // No notice unless the alarm is on and the last reading was above the threshold.
    if (!fAnalysis->AlarmActive())
        return std::nullopt;
    return AlarmNoticeText(*fAnalysis, fLanguage());
}
