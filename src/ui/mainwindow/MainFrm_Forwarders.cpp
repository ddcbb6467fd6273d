// The handler names the window has always had, kept on the form: each forwards in
// one line to the panel that now owns the handler.

#include "session/LiveFeed.h"
#include "ui/bigview/BigViewController.h"
#include "ui/device/CameraParsPanel.h"
#include "ui/device/PortPanel.h"
#include "ui/liveview/PictureArea.h"
#include "ui/mainwindow/MainFrm.h"
#include "ui/playback/RecordPlayPanel.h"

// ---- Port and connection

QString TForm_Main::GetConnectPortCaption() const {
    return fPort->GetConnectPortCaption();
}

QString TForm_Main::GetDisConnectPortCaption() const {
    return fPort->GetDisConnectPortCaption();
}

// ---- Camera parameters and photos

void TForm_Main::UpdateSysParsShow(const TUINT16s &pars) {
    fCameraPars->UpdateSysParsShow(pars);
}

// ---- Record and play

bool TForm_Main::PlayRecording(const QString &path) {
    return fRecordPlay->PlayRecording(path);
}
bool TForm_Main::ShowTemperatureFile(const QString &path) {
    return fRecordPlay->ShowTemperatureFile(path);
}
QString TForm_Main::GetShownTemperatureFile() const {
    return fRecordPlay->GetShownTemperatureFile();
}
void TForm_Main::SetOpenFileChooser(std::function<QString()> chooser) {
    fRecordPlay->SetOpenFileChooser(std::move(chooser));
}

// ---- Picture area and live view

void TForm_Main::Timer1Timer(QObject *) {
    fFeed->Tick();
}

QPoint TForm_Main::GetMouseIndex_InImage1() const {
    return fPicture->MouseIndex();
}
std::shared_ptr<const TMLX90640Published> TForm_Main::GetShownFrame() const {
    return fPicture->ShownFrame();
}
void TForm_Main::DrawColorLegend() {
    fPicture->DrawColorLegend();
}
void TForm_Main::DatasUpdateToGrid() {
    fPicture->DatasUpdateToGrid();
}
void TForm_Main::DoTimer(QObject *Sender) {
    fPicture->DoTimer(Sender);
}
bool TForm_Main::MouseIsInImage1() {
    return fPicture->MouseIsInImage1();
}
void TForm_Main::UpdatePicture(bool withEffects) {
    fPicture->UpdatePicture(withEffects);
}
void TForm_Main::Snapscreen(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const QString &FileName) {
    fPicture->Snapscreen(x1, y1, x2, y2, FileName);
}
void TForm_Main::SetApplicationPathStr(const QString &path) {
    ApplicationPathStr = path;
    fPicture->SetApplicationPathStr(path);
}

// ---- The big view
TForm_BigView *TForm_Main::BigView() const {
    return fBigViewCtl->View();
}
