/*
 * Lets the user pick a format, a grid, a speed and an output file, then runs one TExportJob behind
 * a window-modal progress dialog. The format list, its captions and the speeds come from constant
 * arrays that are read by list index. accept() replaces QDialog's close-on-OK: it checks the file,
 * fills the request and starts the job. Only the job's Finished signal closes the dialog. Failed
 * or Cancelled leave it open with the reason shown, so the user can try again. JobEnded removes
 * the progress dialog and the job, which lets a further OK start a new export.
 */
#include "ui/export/ExportDialog.h"

#include "export/SameFile.h"
#include "ui/support/TextCatalogue.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Must stay in the same order as kFormatTexts and the list built from it. List index 3 is Mp4 here
// and ExportFormatMp4 there, so the two arrays change together.
constexpr TExportFormat kFormats[] = {TExportFormat::Tiff, TExportFormat::NetCdf, TExportFormat::Csv,
                                      TExportFormat::Mp4, TExportFormat::Gif};
constexpr TText kFormatTexts[] = {TText::ExportFormatTiff, TText::ExportFormatNetCdf, TText::ExportFormatCsv,
                                  TText::ExportFormatMp4, TText::ExportFormatGif};
// Playback speed factors offered for video. List index 2 shows ×4 and sets Speed to 4.
constexpr int kSpeeds[] = {1, 2, 4, 8};

bool IsVideo(TExportFormat f) {
    return f == TExportFormat::Mp4 || f == TExportFormat::Gif;
}

}  // namespace

QString TExportDialog::Extension(TExportFormat format) {
    switch (format) {
    case TExportFormat::Tiff: return QStringLiteral("tif");
    case TExportFormat::NetCdf: return QStringLiteral("nc");
    case TExportFormat::Csv: return QStringLiteral("csv");
    case TExportFormat::Mp4: return QStringLiteral("mp4");
    case TExportFormat::Gif: return QStringLiteral("gif");
    }
    // Reached only for a value outside the enum; the caller then gets an empty extension.
    return QString();
}

TExportDialog::TExportDialog(TExportRequest request, int32_t languageNum, QWidget *parent)
    : QDialog(parent), fRequest(std::move(request)), fLanguageNum(languageNum) {
    const int32_t lang = languageNum;
    setObjectName(QStringLiteral("dlg_Export"));
    setWindowTitle(Tr(TText::ExportTitle, lang));

    // A single frame has no file name, so the label names the frame on screen. Otherwise only the
    // recording's file name is shown, without its folder.
    const QString what = fRequest.RecordingPath.isEmpty() ? Tr(TText::ExportFrameOnScreen, lang)
                                                          : QFileInfo(fRequest.RecordingPath).fileName();
    auto *source = new QLabel(Tr(TText::ExportWhat, lang).arg(what), this);
    source->setObjectName(QStringLiteral("lbl_ExportWhat"));

    fFormat = new QComboBox(this);
    fFormat->setObjectName(QStringLiteral("cbb_ExportFormat"));
    for (TText t : kFormatTexts)
        fFormat->addItem(Tr(t, lang));
    fGrid = new QComboBox(this);
    fGrid->setObjectName(QStringLiteral("cbb_ExportGrid"));
    fGrid->addItems({Tr(TText::ExportGridSensor, lang), Tr(TText::ExportGridPicture, lang)});
    fSpeed = new QComboBox(this);
    fSpeed->setObjectName(QStringLiteral("cbb_ExportSpeed"));
    for (int s : kSpeeds)
        fSpeed->addItem(QStringLiteral("×%1").arg(s));

    fFile = new QLineEdit(this);
    fFile->setObjectName(QStringLiteral("edt_ExportFile"));
    auto *browse = new QPushButton(Tr(TText::ExportBrowse, lang), this);
    browse->setObjectName(QStringLiteral("btn_ExportBrowse"));
    auto *fileRow = new QHBoxLayout;
    fileRow->addWidget(fFile, 1);
    fileRow->addWidget(browse);

    fMessage = new QLabel(this);
    fMessage->setObjectName(QStringLiteral("lbl_ExportMessage"));
    fMessage->setWordWrap(true);

    auto *form = new QFormLayout;
    form->addRow(Tr(TText::ExportFormat, lang), fFormat);
    form->addRow(Tr(TText::ExportGrid, lang), fGrid);
    form->addRow(Tr(TText::ExportSpeed, lang), fSpeed);
    form->addRow(Tr(TText::ExportFile, lang), fileRow);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("btns_Export"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(source);
    layout->addLayout(form);
    layout->addWidget(fMessage);
    layout->addWidget(buttons);

    connect(fFormat, &QComboBox::currentIndexChanged, this, &TExportDialog::FormatChanged);
    connect(browse, &QPushButton::clicked, this, &TExportDialog::Browse);
    connect(buttons, &QDialogButtonBox::accepted, this, &TExportDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TExportDialog::reject);
    // Run once here so the grid and speed lists start enabled or disabled to match the first
    // format. The file box is still empty, so nothing is renamed.
    FormatChanged();
}

TExportDialog::~TExportDialog() = default;

void TExportDialog::FormatChanged() {
    // currentIndex() is -1 when the list has no selection; std::max maps that to the first format,
    // TIFF.
    const TExportFormat format = kFormats[std::max(0, fFormat->currentIndex())];
    // The grid matters only for TIFF. A speed matters only for a video made from a recording,
    // since a single frame has no frame sequence to speed up.
    fGrid->setEnabled(format == TExportFormat::Tiff);
    fSpeed->setEnabled(IsVideo(format) && !fRequest.RecordingPath.isEmpty());
    // A typed name follows the format's extension.
    const QString name = fFile->text();
    if (!name.isEmpty()) {
        QFileInfo info(name);
        // completeBaseName drops only the last suffix. Switching to CSV turns /data/run1.v2.tif
        // into /data/run1.v2.csv in the same folder.
        fFile->setText(QDir(info.path()).filePath(info.completeBaseName() + "." + Extension(format)));
    }
}

void TExportDialog::Browse() {
    const TExportFormat format = kFormats[std::max(0, fFormat->currentIndex())];
    QString start = fFile->text();
    // With an empty box and an open recording, the save dialog starts beside the recording, under
    // its base name with the chosen format's extension.
    if (start.isEmpty() && !fRequest.RecordingPath.isEmpty()) {
        const QFileInfo recording(fRequest.RecordingPath);
        start = recording.dir().filePath(recording.completeBaseName() + "." + Extension(format));
    }
    const QString chosen = QFileDialog::getSaveFileName(this, Tr(TText::ExportFileTitle, fLanguageNum), start,
                                                        QStringLiteral("*.") + Extension(format));
    // An empty result means the save dialog was cancelled, and the name already in the box is
    // kept.
    if (!chosen.isEmpty())
        fFile->setText(chosen);
}

// Overrides QDialog::accept so that OK does not close the dialog. Each check that fails writes its
// reason into fMessage and leaves the dialog open.
void TExportDialog::accept() {
    if (fJob)
        return;  // one export at a time
    const QString file = fFile->text().trimmed();
    if (file.isEmpty()) {
        fMessage->setText(Tr(TText::ExportNoFile, fLanguageNum));
        return;
    }
    // Never over the recording it reads (by any name or link of it).
    if (!fRequest.RecordingPath.isEmpty() &&
        SameFile(file.toStdString(), fRequest.RecordingPath.toStdString())) {
        fMessage->setText(Tr(TText::ExportOverRecording, fLanguageNum));
        return;
    }
    fRequest.Format = kFormats[std::max(0, fFormat->currentIndex())];
    // Grid index 1 is the picture grid; anything else, including no selection, is the sensor grid.
    // Speed is read even while its list is disabled; that list keeps its index, initially 0, which
    // means ×1.
    fRequest.Grid = fGrid->currentIndex() == 1 ? TExportGrid::Picture : TExportGrid::Sensor;
    fRequest.Speed = kSpeeds[std::max(0, fSpeed->currentIndex())];
    fRequest.OutputPath = file;
    fRequest.Compose.LanguageNum = fLanguageNum;

    // The job gets its own copy of the request, so later edits in the dialog cannot reach the
    // worker.
    fJob = std::make_unique<TExportJob>(fRequest);
    // A range of 0 to 0 makes the dialog a busy indicator until the first Progress brings a total.
    fProgress =
        new QProgressDialog(Tr(TText::ExportProgress, fLanguageNum).arg(QDir::toNativeSeparators(file)),
                            Tr(TText::ExportCancel, fLanguageNum), 0, 0, this);
    fProgress->setObjectName(QStringLiteral("dlg_ExportProgress"));
    // Minimum duration 0 shows the dialog at once. With autoClose and autoReset off, it stays
    // until JobEnded closes it.
    fProgress->setWindowModality(Qt::WindowModal);
    fProgress->setMinimumDuration(0);
    fProgress->setAutoClose(false);
    fProgress->setAutoReset(false);
    // Cancel only sets the job's flag. The dialog is torn down when the outcome signal arrives.
    connect(fProgress, &QProgressDialog::canceled, fJob.get(), &TExportJob::Cancel);
    // The worker writes on its own thread: its bar takes each step as it comes, without
    // the event handling a modal dialog's setValue() does (inside which the job's end
    // could close and delete the dialog under the call).
    auto *bar = new QProgressBar(fProgress);
    bar->setRange(0, 0);
    fProgress->setBar(bar);
    connect(fJob.get(), &TExportJob::Progress, bar, [bar](int done, int total) {
        // The maximum is set only when the total changes. done is clamped, so 12 of 10 shows a
        // full bar.
        if (bar->maximum() != total)
            bar->setMaximum(total);
        bar->setValue(std::min(done, total));
    });
    connect(fJob.get(), &TExportJob::Finished, this, [this](const QString &path) {
        JobEnded();
        emit Exported(path);
        // The base class's accept closes the dialog with an accepted result, after Exported has
        // gone out.
        QDialog::accept();
    });
    connect(fJob.get(), &TExportJob::Failed, this, [this](const QString &why) {
        // The dialog stays open with the reason, and the same text goes to the window as a notice.
        // Because JobEnded cleared fJob, OK can start a new export.
        JobEnded();
        const QString message = Tr(TText::ExportNotDone, fLanguageNum).arg(why);
        fMessage->setText(message);
        emit NotExported(message);
    });
    connect(fJob.get(), &TExportJob::Cancelled, this, [this] {
        JobEnded();
        const QString message = Tr(TText::ExportCancelled, fLanguageNum);
        fMessage->setText(message);
        emit NotExported(message);
    });
    fProgress->show();
    fJob->Start();
}

// Runs inside the handler of the job's own outcome signal.
void TExportDialog::JobEnded() {
    if (fProgress) {
        fProgress->close();
        // deleteLater rather than delete, so any events still pending for the progress dialog are
        // handled first.
        fProgress->deleteLater();
        fProgress = nullptr;
    }
    // The job's worker has ended; the job itself goes once its signal has returned.
    if (fJob)
        fJob.release()->deleteLater();
}
