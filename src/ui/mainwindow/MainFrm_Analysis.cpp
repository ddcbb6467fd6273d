// The analysis on the form: the controller (button, gestures, analysis window) and the
// picture's hooks it fills.

#include "session/ModuleSession.h"
#include "ui/analysis/AnalysisController.h"
#include "ui/liveview/PictureArea.h"
#include "ui/mainwindow/MainFrm.h"
#include "ui/support/ErrorHandler.h"
#include "ui/widgets/PictureBox.h"

// Builds the analysis controller on the scrolled surface, so fPicture must already exist. The
// frame and language lambdas are read on each call, so the controller always sees the picture now
// shown and the current LanguageNum rather than values captured here.
void TForm_Main::BuildAnalysis() {
    fAnalysisCtl = new TAnalysisController(
        ScrollBox1Content, fPicture->Picture(), this, [p = fPicture] { return p->ShownFrame(); },
        [this] { return LanguageNum; }, this);
    // The controller reads the image and the intake's failed-check count through these sources
    // when it needs them. The count lambda asks the session each time, so it follows reconnects.
    fAnalysisCtl->SetSensorSources(&fImage, [this] { return fSession.Intake().Status().FailedChecks; });
}

void TForm_Main::ConnectAnalysis() {
    TAnalysisController *a = fAnalysisCtl;
    // Fills the picture area's hooks so that each shown frame and both paint passes reach the
    // controller. The regions are drawn under the markers, and the overlay is drawn over them in
    // absolute or relative values.
    fPicture->SetFrameShownHook([a](const TMLX90640Published &frame) { a->FrameShown(frame); });
    fPicture->SetPaintUnderMarkers(
        [a](QImage &picture, const TPictureValues &values) { a->PaintUnderMarkers(picture, values); });
    fPicture->SetPaintOverMarkers(
        [a](QImage &picture, bool absolute) { a->PaintOverMarkers(picture, absolute); });
    // The status bar asks this for the alarm's notice when it ranks what panel 6 shows.
    fAlarmNotice = [a] { return a->AlarmNotice(); };
    // A redraw the analysis asks for repaints the current picture without waiting for a new frame.
    connect(a, &TAnalysisController::RedrawRequested, this,
            Guarded(this, [p = fPicture] { p->RedrawPicture(); }));
}

TAnalysis &TForm_Main::Analysis() {
    return fAnalysisCtl->Analysis();
}

TForm_Analysis *TForm_Main::AnalysisWindow() const {
    return fAnalysisCtl->Window();
}

void TForm_Main::btn_AnalysisClick(QObject *Sender) {
    fAnalysisCtl->btn_AnalysisClick(Sender);
}
