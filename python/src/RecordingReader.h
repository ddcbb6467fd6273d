#pragma once
// Reading a recording frame by frame for Python: a capture file or a raw stream
// replayed as korvale-replay replays it (the program's frame intake and a sensor image
// object of its own, RecordingStream + FrameReplay), one frame handed out at a time,
// and the pages of a temperature TIFF.

#include "FrameValues.h"
#include "export/FrameReplay.h"
#include "export/RecordingStream.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

class TTemperatureTiffPages;

// A file that cannot be read as what it claims to be; the message is the command
// line's.
class TPyFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TRecordingReader {
public:
    // Reads the whole file; throws TPyFileError when it cannot be read or is a capture
    // of a later version.
    TRecordingReader(const std::string &path, TPyGrid grid, double emissivity, bool mirror);
    ~TRecordingReader();

    // The damage found in a capture, as korvale-replay reports it ("" when sound).
    const std::string &Warning() const { return fWarning; }
    bool IsCapture() const { return fStream.IsCapture; }
    // Wall-clock start, microseconds since 1970 UTC, and the recorder's UTC offset.
    std::optional<int64_t> StartUnixMicros() const;
    int32_t UtcOffsetSeconds() const { return fStream.Header.utcOffsetSeconds; }
    // Picture frames in the stream (frame 0 never gives a picture).
    int PictureSpans() const { return fStream.PictureSpans(); }

    // The next frame; false after the last. Needs no Python lock.
    bool Next(TPyFrame &out);
    // The calibration memory the frames so far were computed with (empty before one came).
    std::vector<uint16_t> Calibration();
    // Frames that gave no picture so far.
    int Abandoned() const { return fReplay.Abandoned(); }

private:
    struct TPending {
        TReplayFrame Frame;
        double Seconds = 0.0;
    };
    TPyGrid fGrid;
    TRecordingStream fStream;
    TFrameReplay fReplay;
    std::string fWarning;
    size_t fNextSpan = 0;
    std::deque<TPending> fPending;
    std::vector<TReplayFrame> fFed;
};

// The pages of a temperature TIFF (TTemperatureTiffPages); throws TPyFileError.
class TTiffReader {
public:
    explicit TTiffReader(const std::string &path);
    ~TTiffReader();
    int Count() const;
    std::string Description(int page) const;
    // The page's 24 x 32 values, row by row.
    std::vector<float> Read(int page);

private:
    std::unique_ptr<TTemperatureTiffPages> fPages;
};

// Whether the file begins as a TIFF.
bool IsTiffFile(const std::string &path);
