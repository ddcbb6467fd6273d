/*
 * Drives a recording through a TFrameReplay one span at a time and hands each decoded frame within
 * the cut to a callback. WriteToAll fans a single frame out to several writers, and FinishAll
 * completes them all at the end.
 */
#include "export/ExportRun.h"

#include <algorithm>

bool ReplayForExport(const TRecordingStream &stream, TFrameReplay &replay, const TExportCut &cut,
                     const TExportFrameFn &fn) {
    std::vector<TReplayFrame> frames;
    std::optional<TSysParsBlock> parameters;
    for (size_t i = 0; i < stream.Spans.size(); ++i) {
        const TChunkSpan &span = stream.Spans[i];
        const uint8_t *data = stream.Bytes.data() + span.offset;
        // The most recent parameter block stays in force for every later frame until another block
        // replaces it.
        if (auto block = SpanParameters(data, span.length))
            parameters = block;
        frames.clear();
        replay.Feed(data, span.length, frames);
        // Every frame decoded from one span takes that span's time, and a span without a recorded
        // time counts as 0 s.
        const double seconds = i < stream.SpanSeconds.size() ? stream.SpanSeconds[i] : 0.0;
        for (const TReplayFrame &f : frames) {
            // Stopping early relies on frame numbers and times only growing; it returns true,
            // because the export is complete.
            if (cut.Past(f.index, seconds))
                return true;
            if (!cut.Contains(f.index, seconds))
                continue;
            TExportFrame frame;
            frame.Index = f.index;
            frame.TimeSeconds = seconds;
            // This points into the replayed frame, so it is valid only during the call to fn.
            frame.Published = f.published.get();
            frame.Parameters = parameters;
            if (!fn(frame, f))
                return false;
        }
    }
    return true;
}

int ExpectedExportFrames(const TRecordingStream &stream, const TExportCut &cut) {
    const int pictures = stream.PictureSpans();
    // Example: a stream with 500 picture spans and a cut of 100:1000 gives min(500, 1000) - 100 =
    // 400.
    const int end = std::min(pictures, cut.EndFrame);
    return std::max(0, end - cut.FirstFrame);
}

bool WriteToAll(const std::vector<TExportWriter *> &writers, const TExportFrame &frame, std::string *error) {
    for (TExportWriter *w : writers)
        if (!w->Write(frame, error))
            return false;
    return true;
}

bool FinishAll(const std::vector<TExportWriter *> &writers, std::string *error) {
    bool ok = true;
    for (TExportWriter *w : writers) {
        std::string why;
        // Every writer is finished even after one fails, and only the first failure's message is
        // kept.
        if (!w->Finish(&why) && ok) {
            ok = false;
            if (error)
                *error = why;
        }
    }
    return ok;
}
