#pragma once
// Clips on alarm. Each module keeps what it sent over the last `pre_s` seconds, as
// the serial line delivered it (TChunkRing). When an alarm turns on, a clip takes
// those chunks and what follows for `post_s` seconds (TClipCapture); it is then
// written as a capture file, with the module's calibration and parameter block
// first so it plays on its own, through the whole-file writer: a clip file is either
// whole or absent. When the disk cannot take all of it, the clip is cut to fewer
// chunks (still whole) and the cut is reported. The folder is kept under its size
// by deleting the oldest clips with their pictures and temperature files.
//
// Plain C++; one thread at a time (the service's), the writing on a worker.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

struct TClipChunk {
    int64_t Micros = 0;  // steady-clock time it arrived
    std::vector<uint8_t> Bytes;
};

class TChunkRing {
public:
    // Keeps chunks not older than `keepMicros` before the newest, and never more than
    // `maxBytes` in all (the oldest go first).
    TChunkRing(int64_t keepMicros, size_t maxBytes) : fKeepMicros(keepMicros), fMaxBytes(maxBytes) {}
    void Append(int64_t micros, const uint8_t *data, size_t len);
    void Clear();
    const std::deque<TClipChunk> &Chunks() const { return fChunks; }
    size_t Bytes() const { return fBytes; }

private:
    int64_t fKeepMicros;
    size_t fMaxBytes;
    std::deque<TClipChunk> fChunks;
    size_t fBytes = 0;
};

// A clip being gathered.
struct TClipCapture {
    std::string Alarm;
    std::string Path;  // the .kvc file to write
    int64_t TriggerMicros = 0;
    int64_t EndMicros = 0;        // gathering stops at this steady-clock time
    int64_t StartUnixMicros = 0;  // wall-clock time of the first chunk
    std::vector<uint16_t> Calibration;
    std::vector<uint16_t> Parameters;
    std::vector<TClipChunk> Chunks;
    size_t MaxBytes = 64u << 20;  // a flood ends the clip early
    size_t Bytes = 0;

    // Starts from the ring's chunks; `nowUnixMicros` pairs with `nowMicros`.
    void Begin(const TChunkRing &ring, int64_t nowMicros, int64_t nowUnixMicros, double postSeconds);
    // Adds a chunk; false once the clip is complete (its time is over or it is full).
    bool Add(int64_t micros, const uint8_t *data, size_t len);
    bool Complete(int64_t nowMicros) const { return nowMicros >= EndMicros || Bytes >= MaxBytes; }
    double DurationSeconds() const;
};

struct TClipResult {
    bool Written = false;  // a whole file is there (possibly cut)
    size_t ChunksWritten = 0;
    size_t ChunksGathered = 0;
    double DurationSeconds = 0.0;  // of what was written
    std::string Error;             // why it is missing or cut; empty when whole
};

// The capture file's bytes for the first `chunkCount` chunks of the clip.
std::vector<uint8_t> ClipFileBytes(const TClipCapture &clip, size_t chunkCount);
// Writes the clip whole; when that fails, fewer chunks, halving, until a file fits.
TClipResult WriteClip(const TClipCapture &clip);

// "<dir>/<module>-<alarm>-YYYYMMDD-HHMMSS[-N]" (local time), not yet taken by a .kvc.
std::string ClipStem(const std::string &dir, const std::string &module, const std::string &alarm,
                     int64_t unixMicros);

// Deletes the oldest clips (a .kvc with the .jpg and .txt of the same name) in `dir`
// until the folder's clip files take at most maxBytes; `keep` is never deleted.
// Returns the files deleted.
std::vector<std::string> PruneClips(const std::string &dir, uint64_t maxBytes, const std::string &keep = {});
