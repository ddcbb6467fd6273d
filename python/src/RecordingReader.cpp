/*
 * Reads a whole recording into a stream when constructed, then feeds its chunk spans to a frame
 * replay object only as frames are asked for. The frames each span yields are queued with that
 * span's time so that Next hands them out one at a time. The replay object gets its display
 * settings once, before any span is fed. TTiffReader wraps a temperature TIFF page reader,
 * rethrows its file errors as TPyFileError and flattens each page into one vector of floats.
 */
#include "RecordingReader.h"

#include "pipeline/TemperatureTiff.h"

#include <algorithm>

TRecordingReader::TRecordingReader(const std::string &path, TPyGrid grid, double emissivity, bool mirror)
    : fGrid(grid) {
    std::string error;
    if (!ReadRecordingStream(path, fStream, &error))
        throw TPyFileError(error);
    // A capture marked Unsupported is refused outright. Any other unsound status still replays,
    // with the reason kept in fWarning for the caller.
    if (fStream.IsCapture) {
        if (fStream.Status.condition == TCaptureCondition::Unsupported)
            throw TPyFileError(path + ": " + fStream.Status.Text());
        if (!fStream.Status.Sound())
            fWarning = path + ": " + fStream.Status.Text() + "; replaying what comes before";
    }
    // Applied before Next feeds the first span, so every frame is computed with this emissivity
    // and mirroring.
    ApplyPyDisplaySettings(fReplay.Object(), emissivity, mirror);
}

TRecordingReader::~TRecordingReader() = default;

std::optional<int64_t> TRecordingReader::StartUnixMicros() const {
    // A start time exists only for a capture whose header was read; a raw stream gives none.
    if (fStream.IsCapture && fStream.HeaderRead)
        return fStream.Header.startUnixMicros;
    return std::nullopt;
}

std::vector<uint16_t> TRecordingReader::Calibration() {
    TUINT16s words = fReplay.Object().GetEEPROMArr();
    words.resize(std::min<size_t>(words.size(), 832));  // the calibration memory, without what follows
    return words;
}

bool TRecordingReader::Next(TPyFrame &out) {
    // Loops because a span can yield no frame; spans keep being fed until one yields a frame or
    // none are left.
    while (fPending.empty() && fNextSpan < fStream.Spans.size()) {
        const size_t i = fNextSpan++;
        const TChunkSpan &span = fStream.Spans[i];
        // fFed is reused across spans and is cleared so that only this span's frames are queued.
        fFed.clear();
        fReplay.Feed(fStream.Bytes.data() + span.offset, span.length, fFed);
        // A span with no recorded time gets 0.0 seconds.
        const double seconds = i < fStream.SpanSeconds.size() ? fStream.SpanSeconds[i] : 0.0;
        for (TReplayFrame &f : fFed)
            fPending.push_back({std::move(f), seconds});
    }
    if (fPending.empty())
        return false;
    // Frames leave the queue in the order the replay produced them.
    const TPending p = std::move(fPending.front());
    fPending.pop_front();
    FillFrameValues(*p.Frame.published, fGrid, out);
    out.TimeSeconds = p.Seconds;
    out.Index = p.Frame.index;
    return true;
}

TTiffReader::TTiffReader(const std::string &path) {
    try {
        fPages = std::make_unique<TTemperatureTiffPages>(path);
    } catch (const TTemperatureFileError &e) {
        throw TPyFileError(e.what());
    }
}

TTiffReader::~TTiffReader() = default;

int TTiffReader::Count() const {
    return fPages->Count();
}

std::string TTiffReader::Description(int page) const {
    return fPages->Description(page);
}

std::vector<float> TTiffReader::Read(int page) {
    TTemperatureRows rows;
    try {
        rows = fPages->Read(page);
    } catch (const TTemperatureFileError &e) {
        throw TPyFileError(e.what());
    }
    std::vector<float> values;
    values.reserve(24 * 32);
    for (const auto &row : rows)
        for (double v : row)
            values.push_back(float(v));
    return values;
}

bool IsTiffFile(const std::string &path) {
    return LooksLikeTiff(path);
}
