// Bilingual captions: the title with the program's version and build time, and in
// English the replacement of the stored (Chinese) captions, items and hints, all
// taken from the text catalogue.

#include "session/ModuleSession.h"
#include "ui/bigview/BigViewController.h"
#include "ui/liveview/PictureArea.h"
#include "ui/mainwindow/MainFrm.h"
#include "ui/playback/RecordPlayPanel.h"
#include "ui/support/BuildInfo.h"
#include "ui/support/FileTime.h"
#include "ui/support/TextCatalogue.h"
#include "ui/widgets/ControlTexts.h"
#include "ui/widgets/StatusPanels.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QPushButton>

QString TForm_Main::BuildTitle(int32_t lanNum) const {
    const QString file = QCoreApplication::applicationFilePath();
    return Tr(TText::TitleHead, lanNum) + GetBuildInfoCached(file) + Tr(TText::TitleCompiled, lanNum) +
           FormatBuildTime(FGetFileTime(file, 1));
}

void TForm_Main::UpdateLanguageShow(int32_t lanNum) {
    fPicture->UpdateLanguageShow(lanNum);
    fBigViewCtl->UpdateLanguageShow(lanNum);
    ConnectPortCaption = Tr(TText::ConnectPort, lanNum);
    DisConnectPortCaption = Tr(TText::DisconnectPort, lanNum);
    setWindowTitle(BuildTitle(lanNum));
    fRecordPlay->UpdateLanguageShow(lanNum);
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
    btn_Connect->setText(fSession.IsConnected() ? DisConnectPortCaption : ConnectPortCaption);

    // Status bar.
    StatusBar1->SetPanelText(0, cbb_Port->currentText() + (fSession.IsConnected()
                                                               ? QStringLiteral(" Connected")
                                                               : QStringLiteral(" Disconnected")));
    for (int panel = 1; panel <= 4; ++panel)
        StatusBar1->SetPanelText(panel, EnglishPanelText(panel));
    const TLinkRates rates = fSession.Intake().Rates();
    StatusBar1->SetPanelText(5, QStringLiteral("DataRecv：%1Hz  DataCalc：%2Hz  ImageRefresh：%3Hz")
                                    .arg(rates.Received)
                                    .arg(rates.Computed)
                                    .arg(picUpdateRate));
    StatusBar1->SetPanelText(6, NoticeHeld() ? fHeldNotice : QString());
    fRecordPlay->ShowPlaybackState();
}
