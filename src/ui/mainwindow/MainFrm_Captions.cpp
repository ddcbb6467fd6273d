// Bilingual captions: the title with the program's version and build time, and in
// English the replacement of the stored (Chinese) captions, items and hints, all
// taken from the text catalogue.

#include "session/ModuleSession.h"
#include "ui/device/CameraParsPanel.h"
#include "ui/device/PhotoPanel.h"
#include "ui/device/PortPanel.h"
#include "ui/mainwindow/MainFrm.h"
#include "ui/support/BuildInfo.h"
#include "ui/support/FileTime.h"
#include "ui/support/TextCatalogue.h"
#include "ui/widgets/ControlTexts.h"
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
    fPort->UpdateLanguageShow(lanNum);
    fCameraPars->UpdateLanguageShow(lanNum);
    fPhoto->UpdateLanguageShow(lanNum);
    setWindowTitle(BuildTitle(lanNum));
    ShowPlaybackState();
    if (lanNum == 0)
        return;
    // The device-parameter lists are relabelled while the device-parameter handlers
    // send nothing; a read-parameters action that is running (and waits with the
    // event loop going) keeps its own hold on the protection.
    const TReadParsHold hold(fSession);
    ApplyEnglishCaptions();
}

void TForm_Main::ApplyEnglishCaptions() {
    ApplyControlTexts({this}, 1);

    // Status bar (panel 0 is the port panel's).
    for (int panel = 1; panel <= 4; ++panel)
        StatusBar1->SetPanelText(panel, EnglishPanelText(panel));
    const TLinkRates rates = fSession.Intake().Rates();
    StatusBar1->SetPanelText(5, QStringLiteral("DataRecv：%1Hz  DataCalc：%2Hz  ImageRefresh：%3Hz")
                                    .arg(rates.Received)
                                    .arg(rates.Computed)
                                    .arg(picUpdateRate));
    StatusBar1->SetPanelText(6, NoticeHeld() ? fHeldNotice : QString());
    ShowPlaybackState();
}
