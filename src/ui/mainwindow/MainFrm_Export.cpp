// "Export…": the open recording, or with none the frame on screen, written to an open
// format (temperature TIFF, NetCDF, CSV, MP4 or GIF) with the window's display options,
// markers, regions and isotherm, by the export dialog on a worker thread; the status
// bar says where the file went or why nothing was written.

#include "pipeline/MLX90640.h"
#include "session/CapturePlayer.h"
#include "session/ModuleSession.h"
#include "ui/analysis/Analysis.h"
#include "ui/export/ExportDialog.h"
#include "ui/liveview/DisplayOptionsPanel.h"
#include "ui/mainwindow/MainFrm.h"
#include "ui/support/TextCatalogue.h"

#include <QDir>

namespace {

constexpr int kExportNoticeMs = 8000;

}  // namespace

void TForm_Main::btn_ExportClick(QObject *) {
    TExportRequest request = MakeExportRequest(fImage);
    const TCapturePlayer &player = fSession.Player();
    if (player.IsOpen())
        request.RecordingPath = player.Path();
    else
        request.Frame = GetShownFrame();
    TComposeOptions &c = request.Compose;
    c.ShowTargets = fDisplay->ShowTargets();
    c.ShowTargetNames = fDisplay->ShowTargetNames();
    c.Marks = fDisplay->MarkParams();
    c.LanguageNum = LanguageNum;
    c.Absolute = fImage.GetPixsType() == PXT_Temp;
    const TAnalysis &analysis = Analysis();
    for (int slot = 0; slot < TAnalysis::kMaxRegions; ++slot)
        if (analysis.HasRegion(slot))
            c.Regions.push_back(*analysis.Region(slot));
    c.Isotherm = analysis.IsothermOn();
    c.IsoLow = analysis.IsoLow();
    c.IsoHigh = analysis.IsoHigh();

    auto *dialog = new TExportDialog(std::move(request), LanguageNum, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &TExportDialog::Exported, this, [this](const QString &path) {
        ShowNotice(Tr(TText::SavedTo, LanguageNum).arg(QDir::toNativeSeparators(path)), kExportNoticeMs);
    });
    connect(dialog, &TExportDialog::NotExported, this,
            [this](const QString &message) { ShowNotice(message, kExportNoticeMs); });
    dialog->open();
}
