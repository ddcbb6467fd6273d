#pragma once
// The "Export…" button (btn_Export): the open recording, or with none the frame on
// screen, written to an open format (temperature TIFF, NetCDF, CSV, MP4 or GIF) with
// the window's display options, markers, regions and isotherm, by the export dialog on
// a worker thread. Where the file went, or why nothing was written, goes out as a notice.

#include "ui/liveview/PictureArea.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>

class QPushButton;
class QWidget;
class TAnalysis;
class TCapturePlayer;
class TMLX90640;
struct TMLX90640Published;

class TExportController : public QObject {
    Q_OBJECT
public:
    using TFrameSource = std::function<std::shared_ptr<const TMLX90640Published>()>;
    // The window's target markers as the picture area draws them.
    using TMarksSource = std::function<TMarkOptions()>;

    // The button goes into `container` at its stored place; the dialog belongs to
    // `window`. `image`, `player` and `analysis` (its regions and isotherm are drawn
    // too) must outlive the controller.
    TExportController(QWidget *container, QWidget *window, const TMLX90640 &image,
                      const TCapturePlayer &player, const TAnalysis &analysis, TFrameSource frame,
                      TMarksSource marks, QObject *parent);

    void UpdateLanguageShow(int32_t lanNum);
    void btn_ExportClick(QObject *Sender);

signals:
    void Notice(const QString &text, int holdMs);

private:
    QWidget *fWindow;
    const TMLX90640 &fImage;
    const TCapturePlayer &fPlayer;
    const TAnalysis &fAnalysis;
    TFrameSource fFrame;
    TMarksSource fMarks;
    QPushButton *btn_Export = nullptr;
    int32_t fLanguageNum = 1;
};
