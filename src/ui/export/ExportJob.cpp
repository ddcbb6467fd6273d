/*
 * Runs one export on a worker QThread and carries its results back to the UI thread. The worker
 * calls Run, which opens a format writer and feeds it either the single frame or every replayed
 * frame of the recording. Progress and the final outcome go into the shared fReports under
 * fReportsMutex, and the UI thread is woken to run DeliverReports, which turns them into signals.
 * fCancel is the only other state both threads touch. It is polled before each frame and also
 * handed to the file-writing layer.
 */
#include "ui/export/ExportJob.h"

#include "export/CsvExport.h"
#include "export/DisplaySettings.h"
#include "export/ExportRun.h"
#include "export/ExportUnits.h"
#include "export/NetCdfExport.h"
#include "export/RecordingStream.h"
#include "export/TiffExport.h"
#include "pipeline/WholeFile.h"
#include "timing/ThreadWakeup.h"
#include "ui/render/VideoExport.h"

#include <QFileInfo>
#include <QMetaObject>

// Builds the UI-side half of a request: the export info with unit and correction applied, plus a
// new TMLX90640 that holds only the window's display options. The worker therefore never reads the
// window's own object.
TExportRequest MakeExportRequest(const TMLX90640 &windowObject, TTempUnit unit,
                                 const TTempCorrection &correction) {
    TExportRequest r;
    r.Info = ExportInfoOf(windowObject);
    SetExportUnit(r.Info, unit, correction);
    r.Settings = std::make_shared<TMLX90640>();
    CopyDisplayOptions(windowObject, *r.Settings);
    r.Compose.Absolute = windowObject.GetPixsType() == PXT_Temp;
    return r;
}

TExportJob::TExportJob(TExportRequest request, QObject *parent)
    : QObject(parent), fRequest(std::move(request)), fReportWake(new TThreadWakeup(this)) {
    connect(fReportWake, &TThreadWakeup::Woken, this, &TExportJob::DeliverReports);
}

// Worker: the newest progress, or the outcome, kept for the UI thread, which is woken.
void TExportJob::Report(const std::function<void(TReports &)> &change) {
    {
        std::lock_guard<std::mutex> lock(fReportsMutex);
        // The change edits the shared reports under the lock; the wakeup is sent only after the
        // lock is released.
        change(fReports);
    }
    fReportWake->Wake();
}

// UI thread: the progress first, then the outcome once.
void TExportJob::DeliverReports() {
    TReports r;
    {
        std::lock_guard<std::mutex> lock(fReportsMutex);
        // Reports made between two wakes collapse, so only the newest Done and Total are
        // delivered; steps 5, 6 and 7 arrive as one Progress(7, total). Clearing the flags under
        // the lock means each progress and the outcome are emitted once.
        r = fReports;
        fReports.ProgressNew = false;
        fReports.Outcome = TReports::TOutcome::None;
    }
    // Progress is emitted before the outcome, so the last step reaches the bar before the dialog
    // ends the job.
    if (r.ProgressNew)
        emit Progress(r.Done, r.Total);
    switch (r.Outcome) {
    case TReports::TOutcome::None: break;
    case TReports::TOutcome::Finished: emit Finished(r.Text); break;
    case TReports::TOutcome::Failed: emit Failed(r.Text); break;
    case TReports::TOutcome::Cancelled: emit Cancelled(); break;
    }
}

TExportJob::~TExportJob() {
    // The flag is set before waiting, so a running export stops at its next frame instead of
    // finishing.
    fCancel.store(true);
    if (fThread) {
        fThread->wait();
        delete fThread;
    }
}

bool TExportJob::Running() const {
    return fThread && fThread->isRunning();
}

void TExportJob::Cancel() {
    fCancel.store(true);
}

void TExportJob::Start() {
    // A second Start is ignored; each job runs at most one worker.
    if (fThread)
        return;
    fThread = QThread::create([this] {
        QString why;
        const bool ok = Run(&why);
        // Read after Run returns. A run that succeeded counts as Finished even if Cancel came at
        // the very end; a failed run counts as Cancelled whenever the flag is set.
        const bool cancelled = fCancel.load();
        // Made absolute on the worker, relative to the process's current directory.
        const QString path = QFileInfo(fRequest.OutputPath).absoluteFilePath();
        Report([&](TReports &r) {
            r.Outcome = ok ? TReports::TOutcome::Finished
                           : (cancelled ? TReports::TOutcome::Cancelled : TReports::TOutcome::Failed);
            r.Text = ok ? path : why;
        });
    });
    fThread->start();
}

bool TExportJob::Run(QString *why) {
    // Cancel reaches into the file being written: a long write gives up within a
    // piece, and a file being finished never takes its name.
    const TWholeFileCancelScope cancelScope(fCancel);
    const TExportRequest &r = fRequest;
    std::string error;
    const std::string path = r.OutputPath.toStdString();
    // Copies the last error text into *why. After a cancel it may be empty.
    auto fail = [&] {
        *why = QString::fromStdString(error);
        return false;
    };

    TRecordingStream stream;
    TExportInfo info = r.Info;
    if (!r.RecordingPath.isEmpty()) {
        if (!ReadRecordingStream(r.RecordingPath.toStdString(), stream, &error))
            return fail();
        // A recording that reads but whose capture condition is Unsupported fails with the status
        // text.
        if (stream.Status.condition == TCaptureCondition::Unsupported) {
            error = stream.Status.Text();
            return fail();
        }
        // With a header, the recording's start time and UTC offset replace the window's values.
        // The source name is the file name without its folder.
        if (stream.HeaderRead) {
            info.StartUnixMicros = stream.Header.startUnixMicros;
            info.UtcOffsetSeconds = stream.Header.utcOffsetSeconds;
        }
        info.Source = QFileInfo(r.RecordingPath).fileName().toStdString();
    } else if (!r.Frame) {
        error = "No frame to export";
        return fail();
    }

    std::unique_ptr<TExportWriter> writer;
    switch (r.Format) {
    case TExportFormat::Tiff: writer = OpenTiffExport(path, info, r.Grid, &error); break;
    // NetCDF is always written on the sensor grid. Only TIFF takes the chosen grid, and only video
    // takes the composer options and the speed.
    case TExportFormat::NetCdf: writer = OpenNetCdfExport(path, info, TExportGrid::Sensor, &error); break;
    case TExportFormat::Csv: writer = OpenCsvExport(path, &error, info.Unit); break;
    case TExportFormat::Mp4:
    case TExportFormat::Gif: writer = OpenVideoExport(path, r.Compose, r.Speed, &error); break;
    }
    if (!writer)
        return fail();

    // The temperature files' values corrected and in the unit (the video shows the
    // picture as composed).
    const bool video = r.Format == TExportFormat::Mp4 || r.Format == TExportFormat::Gif;
    const auto inUnit = [&](const std::shared_ptr<const TMLX90640Published> &published) {
        // Video frames keep the picture as published, while the temperature formats get a
        // converted copy. That shared_ptr must outlive the Write that points into it.
        return video ? published : FrameInUnit(published, info.Correction, info.Unit);
    };
    if (r.RecordingPath.isEmpty()) {
        const std::shared_ptr<const TMLX90640Published> shown = inUnit(r.Frame);
        TExportFrame frame;
        frame.Published = shown.get();
        if (!writer->Write(frame, &error) || !writer->Finish(&error))
            return fail();
        // Progress 1 of 1 is reported only after the file is finished.
        Report([](TReports &r) {
            r.Done = r.Total = 1;
            r.ProgressNew = true;
        });
        return true;
    }

    TFrameReplay replay;
    // The replay object takes the window's display options, so the replayed pictures are computed
    // with the same settings as the window's.
    if (r.Settings)
        CopyDisplayOptions(*r.Settings, replay.Object());
    const int total = ExpectedExportFrames(stream, TExportCut());
    int done = 0;
    const bool whole = ReplayForExport(
        stream, replay, TExportCut(), [&](const TExportFrame &measured, const TReplayFrame &replayed) {
            const std::shared_ptr<const TMLX90640Published> shown = inUnit(replayed.published);
            TExportFrame frame = measured;
            frame.Published = shown.get();
            // Returning false stops the replay. A cancel is noticed here before each frame is
            // written.
            if (fCancel.load() || !writer->Write(frame, &error))
                return false;
            ++done;
            Report([&](TReports &r) {
                r.Done = done;
                r.Total = total;
                r.ProgressNew = true;
            });
            return true;
        });
    if (!whole || fCancel.load())
        return fail();  // the writer goes with its file
    // A replay that ran through without writing anything fails with its own message.
    if (done == 0) {
        error = "The recording holds no frame with a picture";
        return fail();
    }
    // When Finish succeeds its true passes through; when it fails, fail() puts the error into *why
    // and returns false.
    return writer->Finish(&error) || fail();
}
