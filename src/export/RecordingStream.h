#pragma once
// A recording made ready to replay: a capture file's chunks joined up to any damage
// (or a raw stream as it is), cut at its frame starts, with the time at which each
// piece had arrived whole, in seconds from the recording's start. A raw stream has no
// times: its picture frames follow one another at the module's frame period (from the
// first parameter block it holds, else 8 Hz).

#include "protocol/CaptureFile.h"
#include "protocol/ChunkSplit.h"
#include "protocol/SysParsBlock.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct TRecordingStream {
    std::vector<uint8_t> Bytes;       // the stream
    std::vector<TChunkSpan> Spans;    // cut at frame starts
    std::vector<double> SpanSeconds;  // one per span
    bool IsCapture = false;
    bool HeaderRead = false;  // a capture whose header is whole: Header holds its start
    TCaptureHeader Header;
    TCaptureStatus Status;  // where reading stopped, for a capture
    uint64_t Chunks = 0;    // chunks of a capture

    // Spans that carry a picture frame (FRM, FR0, FR1, PHT).
    int PictureSpans() const;
};

// The module's frame period of a rate code (parameter 5: 0.5 Hz * 2^code); 8 Hz for
// a code beyond 7.
double FramePeriodSeconds(uint16_t rateCode);

// Makes the stream of a file's bytes (a capture or a raw stream).
void MakeRecordingStream(std::vector<uint8_t> fileBytes, TRecordingStream &stream);

// Reads a file ("-": standard input) and makes its stream; false with a message when
// it cannot be read.
bool ReadRecordingStream(const std::string &path, TRecordingStream &stream, std::string *error);

// The parameter block a span carries: a "SYS" frame, or a whole or half frame with
// its optional block; nothing for any other span.
std::optional<TSysParsBlock> SpanParameters(const uint8_t *data, size_t len);
