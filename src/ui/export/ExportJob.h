#pragma once
// One export of the window's, run on a worker thread of its own: a recording replayed
// with the window's display settings (or the single frame on screen) written to one
// file in one format. The job lives on the UI thread and reports there by its signals;
// Cancel stops the worker at the next frame, and a cancelled or failed export leaves
// no file (the file is written beside its name and renamed only when complete).

#include "export/ExportFrame.h"
#include "ui/render/FrameComposer.h"

#include <QObject>
#include <QString>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class TMLX90640;
class TThreadWakeup;

enum class TExportFormat { Tiff, NetCdf, Csv, Mp4, Gif };

// Everything the worker needs, taken on the UI thread when the export starts.
struct TExportRequest {
    QString RecordingPath;                            // empty: the single frame below
    std::shared_ptr<const TMLX90640Published> Frame;  // the frame on screen
    TExportFormat Format = TExportFormat::Tiff;
    TExportGrid Grid = TExportGrid::Sensor;  // TIFF
    int Speed = 1;                           // video: 1, 2, 4 or 8
    QString OutputPath;
    TComposeOptions Compose;              // video: markers, regions, isotherm, language
    TExportInfo Info;                     // emissivity and display settings (unit: SetExportUnit)
    std::shared_ptr<TMLX90640> Settings;  // a sensor image object holding the window's display options
};

// The request's display settings, info and composer options from the window's object,
// its temperatures (TIFF, NetCDF, CSV) corrected and in the unit the window shows, the
// files saying so as korvale-replay --unit's do.
TExportRequest MakeExportRequest(const TMLX90640 &windowObject, TTempUnit unit = TTempUnit::Celsius,
                                 const TTempCorrection &correction = {});

class TExportJob : public QObject {
    Q_OBJECT
public:
    explicit TExportJob(TExportRequest request, QObject *parent = nullptr);
    ~TExportJob() override;  // cancels and waits for the worker

    // Starts the worker; the signals follow.
    void Start();
    // Asks the worker to stop; Cancelled follows once it has cleaned up.
    void Cancel();
    bool Running() const;

signals:
    void Progress(int done, int total);
    void Finished(const QString &path);  // the file is complete under its name
    void Failed(const QString &why);     // nothing was left behind
    void Cancelled();

private:
    // What the worker has to tell, waiting for the UI thread.
    struct TReports {
        bool ProgressNew = false;
        int Done = 0, Total = 0;
        enum class TOutcome { None, Finished, Failed, Cancelled } Outcome = TOutcome::None;
        QString Text;  // the file (finished) or the reason (failed)
    };

    // The worker's whole run; false with a message in *why (cancelled: empty).
    bool Run(QString *why);
    void Report(const std::function<void(TReports &)> &change);
    void DeliverReports();

    TExportRequest fRequest;
    TThreadWakeup *fReportWake;
    std::mutex fReportsMutex;
    TReports fReports;
    std::atomic<bool> fCancel{false};
    QThread *fThread = nullptr;
};
