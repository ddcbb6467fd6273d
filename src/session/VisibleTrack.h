#pragma once
// The visible camera's frames recorded beside a capture file: an MJPEG track in a
// Matroska file of the same name ("name.kvc" -> "name.visible.mkv"), each frame with
// its arrival time in microseconds since the capture's start (the time its records
// count from), as the frame's presentation time. The capture file itself is not
// touched: a reader of captures that knows nothing of the camera never sees it, and
// any video player plays the track.

#include "fusion/Alignment.h"
#include "session/VisibleSource.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <utility>
#include <vector>

// "dir/name.kvc" -> "dir/name.visible.mkv" (the last extension replaced; one added to
// a name without one).
QString VisibleTrackPath(const QString &capturePath);

// The alignment the camera's frames were fused with while recording, kept beside the
// track ("name.kvc" -> "name.visible.json") with the time of each change in
// microseconds since the capture's start, so that playback fuses them as live did:
//
//     { "format": "korvale-visible-track-alignment", "version": 1,
//       "alignments": [ { "us": 0, "scale": 0.05, "offsetX": 0, … }, { "us": 5300000, … } ] }
//
// (the keys of one alignment as in the alignment store). The capture and the track
// stay as they were; a recording without this file plays with the alignment of now.
QString VisibleAlignmentPath(const QString &capturePath);

class TVisibleTrackAlignment {
public:
    // False with a message for a file that is missing, damaged or not of this kind
    // (the changes are then left as they were).
    bool Load(const QString &path, QString *error);
    // Written in one step (a new file renamed over the old one).
    bool Save(const QString &path, QString *error) const;
    bool FromJson(const QByteArray &json, QString *error);
    QByteArray ToJson() const;

    // The alignment from `us` on. The same alignment again is no change; a time before
    // the last change's is taken as the last change's (changes never go back in time).
    // False for an alignment that is not valid (nothing is kept).
    bool Add(int64_t us, const fusion::TAlignment &alignment);
    // The alignment in force at `us`: the last change at or before it, the first one
    // before any; false when there is none.
    bool At(int64_t us, fusion::TAlignment &out) const;
    bool Empty() const { return fChanges.empty(); }
    int Changes() const { return static_cast<int>(fChanges.size()); }
    void Clear() { fChanges.clear(); }

private:
    std::vector<std::pair<int64_t, fusion::TAlignment>> fChanges;  // in time order
};

class TVisibleTrackWriter {
public:
    TVisibleTrackWriter() = default;
    ~TVisibleTrackWriter();  // closes a track still open
    TVisibleTrackWriter(const TVisibleTrackWriter &) = delete;
    TVisibleTrackWriter &operator=(const TVisibleTrackWriter &) = delete;

    // Creates the track for frames of width x height whose times count from start.
    bool Open(const QString &path, int width, int height, std::chrono::steady_clock::time_point start,
              QString *error);
    // One frame (its size the track's, its arrival at or after start and after the
    // previous frame's). False with a message for a frame that does not fit or when the
    // writing failed (the track has then ended; what was written before stays readable).
    bool Write(const TVisibleFrame &frame, QString *error);
    // Writes what is pending and closes the file; false with a message when that failed.
    bool Close(QString *error);
    bool IsOpen() const { return fPipeline != nullptr; }
    int Frames() const { return fFrames; }

private:
    bool Fail(const QString &why, QString *error);
    QString BusError();  // empty when the pipeline has reported none

    struct _GstElement *fPipeline = nullptr;
    struct _GstElement *fSource = nullptr;
    int fWidth = 0, fHeight = 0;
    std::chrono::steady_clock::time_point fStart{};
    int64_t fLastUs = -1;
    int fFrames = 0;
};

struct TVisibleTrackFrame {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;  // width * height * 3, rows packed
    int64_t us = 0;            // arrival, microseconds since the capture's start
};

class TVisibleTrackReader {
public:
    TVisibleTrackReader() = default;
    ~TVisibleTrackReader();
    TVisibleTrackReader(const TVisibleTrackReader &) = delete;
    TVisibleTrackReader &operator=(const TVisibleTrackReader &) = delete;

    // False with a message when the file is missing or not a track this program wrote.
    bool Open(const QString &path, QString *error);
    // The next frame in time order; false at the end or on damage (Error says which).
    bool Next(TVisibleTrackFrame &out);
    QString Error() const { return fError; }  // empty at a clean end
    void Close();

private:
    struct _GstElement *fPipeline = nullptr;
    struct _GstElement *fSink = nullptr;
    QString fError;
};
