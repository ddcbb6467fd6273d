#pragma once
// The window's export: a dialog that asks for the format (temperature TIFF with its
// grid, NetCDF, CSV, MP4 or GIF with its speed) and the file, then runs the export
// (TExportJob) behind a cancellable progress dialog while the window goes on. What
// it exports is given by the window: the open recording, or the frame on screen, with
// the window's display options and overlays. It reports where the file went
// (Exported, for the status bar) or why nothing was written (NotExported).
//
// Not wired into the main window here: the window makes one when its "Export…"
// button is pressed.

#include "ui/export/ExportJob.h"

#include <QDialog>

#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressDialog;
class QPushButton;

class TExportDialog : public QDialog {
    Q_OBJECT
public:
    // `request` holds the window's settings (MakeExportRequest) and either the
    // recording's path or the frame on screen.
    TExportDialog(TExportRequest request, int32_t languageNum, QWidget *parent = nullptr);
    ~TExportDialog() override;

    // The extension a file of the format gets ("tif", "nc", "csv", "mp4", "gif").
    static QString Extension(TExportFormat format);

    TExportJob *Job() const { return fJob.get(); }

signals:
    void Exported(const QString &path);
    void NotExported(const QString &message);  // failed or cancelled, in the window's language

public slots:
    // OK: checks the file box and starts the export.
    void accept() override;

private:
    void FormatChanged();
    void Browse();
    void JobEnded();

    TExportRequest fRequest;
    int32_t fLanguageNum;
    QComboBox *fFormat = nullptr;
    QComboBox *fGrid = nullptr;
    QComboBox *fSpeed = nullptr;
    QLineEdit *fFile = nullptr;
    QLabel *fMessage = nullptr;
    std::unique_ptr<TExportJob> fJob;
    QProgressDialog *fProgress = nullptr;
};
