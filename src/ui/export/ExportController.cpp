/*
 * Turns the Export button's click into a TExportDialog. At the click it gathers the window's state
 * into one request: the unit and correction, the open recording's path or else the current frame,
 * the target markers, the regions, the isotherm and the alarm. It then opens the dialog over the
 * window and passes the dialog's result on as a Notice. The image, player and analysis are only
 * read, and only at the click, so later changes in the window do not reach a dialog that is
 * already open.
 */
#include "ui/export/ExportController.h"

#include "pipeline/MLX90640.h"
#include "session/CapturePlayer.h"
#include "ui/analysis/Analysis.h"
#include "ui/export/ExportDialog.h"
#include "ui/support/TempDisplay.h"
#include "ui/support/TextCatalogue.h"
#include "ui/widgets/ControlFactory.h"
#include "ui/widgets/ControlTexts.h"
#include "ui/widgets/HandlerWiring.h"

#include <QDir>
#include <QPushButton>

namespace {

constexpr int kExportNoticeMs = 8000;

}  // namespace

TExportController::TExportController(QWidget *container, QWidget *window, const TMLX90640 &image,
                                     const TCapturePlayer &player, const TAnalysis &analysis,
                                     TFrameSource frame, TMarksSource marks, QObject *parent)
    : QObject(parent), fWindow(window), fImage(image), fPlayer(player), fAnalysis(analysis),
      fFrame(std::move(frame)), fMarks(std::move(marks)) {
    // Below the record-and-play group, beside btn_Analysis.
    btn_Export = NewButton(container, "btn_Export", QRect(1343, 690, 66, 28));
    OnClick(window, this, btn_Export, &TExportController::btn_ExportClick);
}

void TExportController::UpdateLanguageShow(int32_t lanNum) {
    // Kept so that the next dialog, its notices and the composed captions use the language in
    // force at the click.
    fLanguageNum = lanNum;
    ApplyControlTexts({btn_Export}, lanNum);
}

void TExportController::btn_ExportClick(QObject *) {
    // The unit and correction in force in the window apply to the files.
    TExportRequest request = MakeExportRequest(fImage, TempDisplay().Unit, TempDisplay().Correction);
    // A recording open in the player takes precedence. The frame source is then not called and
    // Frame stays empty; the job reads that as "replay the file".
    if (fPlayer.IsOpen())
        request.RecordingPath = fPlayer.Path();
    else
        request.Frame = fFrame();
    TComposeOptions &c = request.Compose;
    const TMarkOptions marks = fMarks();
    c.ShowTargets = marks.ShowTargets;
    c.ShowTargetNames = marks.ShowNames;
    c.Marks = marks.Params;
    c.LanguageNum = fLanguageNum;
    // Absolute follows the window's pixel type: it is true only for PXT_Temp, the same rule
    // MakeExportRequest applies.
    c.Absolute = fImage.GetPixsType() == PXT_Temp;
    c.Regions = RegionsOf(fAnalysis);
    c.Isotherm = fAnalysis.IsothermOn();
    c.IsoLow = fAnalysis.IsoLow();
    c.IsoHigh = fAnalysis.IsoHigh();
    c.Alarm = fAnalysis.AlarmOn();
    c.AlarmThreshold = fAnalysis.AlarmThreshold();
    c.AlarmReadout = fAnalysis.AlarmReadout();

    auto *dialog = new TExportDialog(std::move(request), fLanguageNum, fWindow);
    // The dialog deletes itself when closed, so the controller keeps no pointer to it. open()
    // shows it window-modal and returns at once.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &TExportDialog::Exported, this, [this](const QString &path) {
        // The path is shown with the platform's separators and held for kExportNoticeMs, that is
        // 8000 ms.
        emit Notice(Tr(TText::SavedTo, fLanguageNum).arg(QDir::toNativeSeparators(path)), kExportNoticeMs);
    });
    connect(dialog, &TExportDialog::NotExported, this,
            [this](const QString &message) { emit Notice(message, kExportNoticeMs); });
    dialog->open();
}
