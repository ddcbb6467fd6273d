#pragma once
// Reads a capture (docs/capture-format.md) as its bytes arrive, in pieces of any
// size: a capture streamed over the network (a service's live.kvc) that has no end.
// Every check of TCaptureReader holds: the header's and each record's CRC, the header
// size, the record length (never an allocation from a length beyond ChunkBytesMax)
// and times that never go back. At the first damage the parser stops for good and
// Status tells where and why; everything before it has been handed over.
//
// Unlike a file, the stream must be a capture: bytes that do not begin with the
// magic are refused as damage.
//
// Plain C++ (std only); used by one thread at a time.

#include "protocol/CaptureFile.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class TCaptureStreamParser {
public:
    // Called for each whole chunk as soon as its record is whole and checked.
    using TChunkHandler = std::function<void(uint64_t micros, const uint8_t *data, size_t len)>;

    explicit TCaptureStreamParser(TChunkHandler onChunk) : fOnChunk(std::move(onChunk)) {}

    // The next bytes of the stream; false once the stream is damaged (now or before).
    bool Feed(const uint8_t *data, size_t len);
    // The stream ended here: a record or header cut short becomes Truncated. Returns
    // Status().Sound().
    bool Finish();

    bool HeaderRead() const { return fHeaderRead; }
    const TCaptureHeader &Header() const { return fHeader; }
    uint64_t Chunks() const { return fStatus.chunksRead; }
    uint64_t Offset() const { return fOffset; }  // bytes taken whole so far
    const TCaptureStatus &Status() const { return fStatus; }

private:
    bool Fail(TCaptureCondition condition, const std::string &detail);
    // Parses what fPending holds; false on damage.
    bool Parse();

    TChunkHandler fOnChunk;
    std::vector<uint8_t> fPending;  // bytes of the header or record not yet whole
    size_t fUsed = 0;               // of fPending already parsed
    bool fHeaderRead = false;
    TCaptureHeader fHeader;
    uint64_t fLastMicros = 0;
    uint64_t fOffset = 0;
    TCaptureStatus fStatus;
};
