// The handler names the window has always had (tests and the program's entry call
// them), kept on the form: each forwards in one line to the panel that now owns it.

#include "session/LiveFeed.h"
#include "ui/analysis/AnalysisController.h"
#include "ui/bigview/BigViewController.h"
#include "ui/device/CameraParsPanel.h"
#include "ui/device/PortPanel.h"
#include "ui/liveview/PictureArea.h"
#include "ui/mainwindow/MainFrm.h"
#include "ui/playback/RecordPlayPanel.h"

// clang-format off
QString TForm_Main::GetConnectPortCaption() const { return fPort->GetConnectPortCaption(); }
// Both captions come from the port panel, which switches btn_Connect between them.
QString TForm_Main::GetDisConnectPortCaption() const { return fPort->GetDisConnectPortCaption(); }
// The camera panel parses the register values and updates its own controls.
void TForm_Main::UpdateSysParsShow(const TUINT16s &pars) { fCameraPars->UpdateSysParsShow(pars); }

// The result is the record-and-play panel's own success flag, passed back unchanged.
bool TForm_Main::PlayRecording(const QString &path) { return fRecordPlay->PlayRecording(path); }
bool TForm_Main::ShowTemperatureFile(const QString &path) { return fRecordPlay->ShowTemperatureFile(path); }
QString TForm_Main::GetShownTemperatureFile() const { return fRecordPlay->GetShownTemperatureFile(); }
// The chooser is moved into the panel. Later file openings ask it for a path instead of showing a
// dialog.
void TForm_Main::SetOpenFileChooser(std::function<QString()> chooser) { fRecordPlay->SetOpenFileChooser(std::move(chooser)); }

// Runs one feed tick at the moment of the call, whether or not the feed's own timer is running.
void TForm_Main::Timer1Timer(QObject *) { fFeed->Tick(); }
void TForm_Main::Timer2Timer(QObject *) { fFeed->ReportRates(); }
void TForm_Main::DoTimer(QObject *Sender) { fPicture->DoTimer(Sender); }
void TForm_Main::UpdatePicture(bool withEffects) { fPicture->UpdatePicture(withEffects); }
// The last cursor position the picture area recorded, in picture pixels.
QPoint TForm_Main::GetMouseIndex_InImage1() const { return fPicture->MouseIndex(); }
bool TForm_Main::MouseIsInImage1() { return fPicture->MouseIsInImage1(); }
// Returns a shared pointer, so a caller keeps the frame alive after newer frames replace it. It is
// null before the first shown frame.
std::shared_ptr<const TMLX90640Published> TForm_Main::GetShownFrame() const { return fPicture->ShownFrame(); }
void TForm_Main::DrawColorLegend() { fPicture->DrawColorLegend(); }
void TForm_Main::DatasUpdateToGrid() { fPicture->DatasUpdateToGrid(); }
void TForm_Main::Snapscreen(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const QString &FileName) { fPicture->Snapscreen(x1, y1, x2, y2, FileName); }

TAnalysis &TForm_Main::Analysis() { return fAnalysisCtl->Analysis(); }
TForm_Analysis *TForm_Main::AnalysisWindow() const { return fAnalysisCtl->Window(); }
void TForm_Main::btn_AnalysisClick(QObject *Sender) { fAnalysisCtl->btn_AnalysisClick(Sender); }
// The view is created lazily by the controller, so this returns null until the big view first
// opens.
TForm_BigView *TForm_Main::BigView() const { return fBigViewCtl->View(); }
// clang-format on

void TForm_Main::SetApplicationPathStr(const QString &path) {
    // The path is kept here and also given to the picture area, which writes snapshots under it.
    ApplicationPathStr = path;
    fPicture->SetApplicationPathStr(path);
}
