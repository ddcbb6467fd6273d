// Bilingual captions: the title with the program's version and build time; each panel
// applies its own texts, the form the status bar's.

#include "session/ModuleSession.h"
#include "ui/analysis/AnalysisController.h"
#include "ui/bigview/BigViewController.h"
#include "ui/device/CameraParsPanel.h"
#include "ui/device/PhotoPanel.h"
#include "ui/device/PortPanel.h"
#include "ui/export/ExportController.h"
#include "ui/liveview/DisplayOptionsPanel.h"
#include "ui/liveview/HiddenOptionsPanel.h"
#include "ui/liveview/PictureArea.h"
#include "ui/liveview/ReadoutsPanel.h"
#include "ui/mainwindow/MainFrm.h"
#include "ui/playback/RecordPlayPanel.h"
#include "ui/support/BuildInfo.h"
#include "ui/support/FileTime.h"
#include "ui/support/TextCatalogue.h"
#include "ui/visible/VisiblePanel.h"
#include "ui/widgets/StatusPanels.h"

#include <QCoreApplication>

QString TForm_Main::BuildTitle(int32_t lanNum) const {
    const QString file = QCoreApplication::applicationFilePath();
    return Tr(TText::TitleHead, lanNum) + GetBuildInfoCached(file) + Tr(TText::TitleCompiled, lanNum) +
           FormatBuildTime(FGetFileTime(file, 1));
}

void TForm_Main::SetLanguageNum(int32_t languageNum) {
    LanguageNum = languageNum;
    fPort->SetLanguageNum(languageNum);
    fCameraPars->SetLanguageNum(languageNum);
    fPhoto->SetLanguageNum(languageNum);
}

void TForm_Main::UpdateLanguageShow(int32_t lanNum) {
    setWindowTitle(BuildTitle(lanNum));
    // Each panel applies its own controls' texts (the camera panel relabels its lists
    // with the device-parameter handlers held).
    fPort->UpdateLanguageShow(lanNum);
    fCameraPars->UpdateLanguageShow(lanNum);
    fPhoto->UpdateLanguageShow(lanNum);
    fPicture->UpdateLanguageShow(lanNum);
    fDisplay->UpdateLanguageShow(lanNum);
    fReadouts->UpdateLanguageShow(lanNum);
    fRecordPlay->UpdateLanguageShow(lanNum);
    fAnalysisCtl->UpdateLanguageShow(lanNum);
    fBigViewCtl->UpdateLanguageShow(lanNum);
    fHidden->UpdateLanguageShow(lanNum);
    fExport->UpdateLanguageShow(lanNum);
    fVisiblePanel->UpdateLanguageShow(lanNum);
    if (lanNum == 0)
        return;
    // The status bar's panels 1 to 5 in English (panel 0 is the port panel's).
    for (int panel = 1; panel <= 4; ++panel)
        StatusBar1->SetPanelText(panel, EnglishPanelText(panel));
    const TLinkRates rates = fSession.Intake().Rates();
    StatusBar1->SetPanelText(5, QStringLiteral("DataRecv：%1Hz  DataCalc：%2Hz  ImageRefresh：%3Hz")
                                    .arg(rates.Received)
                                    .arg(rates.Computed)
                                    .arg(picUpdateRate));
    StatusBar1->SetPanelText(6, NoticeHeld() ? fHeldNotice : QString());
}
