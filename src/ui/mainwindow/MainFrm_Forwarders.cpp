// The handler names the window has always had, kept on the form: each forwards in
// one line to the panel that now owns the handler.

#include "ui/mainwindow/MainFrm.h"
#include "ui/playback/RecordPlayPanel.h"

// ---- Port and connection

// ---- Camera parameters and photos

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
void TForm_Main::UpdateRecordInfo() {
    fRecordPlay->UpdateRecordInfo();
}
void TForm_Main::CloseOpenedFiles() {
    fRecordPlay->CloseOpenedFiles();
}

// ---- Picture area and live view
