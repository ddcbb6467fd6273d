/*
 * Turns a file's bytes into a TRecordingStream. For a capture, the non-empty chunks are joined and
 * each frame span is timed by when the chunk holding its last byte arrived. A raw stream is kept
 * as it is, and its spans are timed by counting picture frames at a fixed period, which
 * SpanParameters and FramePeriodSeconds take from the first span that carries a parameter block.
 * ReadRecordingStream reads a path or standard input and passes the bytes to MakeRecordingStream,
 * which rebuilds the stream from scratch each time.
 */
#include "export/RecordingStream.h"

#include "protocol/FrameFormat.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>

namespace {

constexpr double kDefaultPeriod = 0.125;

bool IsPicture(TFrameType type) {
    return type == TFrameType::FRM || type == TFrameType::FR0 || type == TFrameType::FR1 ||
           type == TFrameType::PHT;
}

// The times of a raw stream's spans: picture frames one period apart, anything else
// with the frame before.
void TimeRawSpans(TRecordingStream &s) {
    // The first span that yields a parameter block sets the period for the whole stream; later
    // blocks are never looked at.
    double period = kDefaultPeriod;
    for (const TChunkSpan &span : s.Spans)
        if (const auto block = SpanParameters(s.Bytes.data() + span.offset, span.length)) {
            period = FramePeriodSeconds(block->RefreshRate);
            break;
        }
    s.SpanSeconds.clear();
    // pictures counts the picture spans up to and including the current one, so each span takes
    // the time of the picture at or before it, and spans ahead of the first picture get 0. With
    // spans SYS, FRM, FRM and a period of 0.125 s, the times are 0, 0 and 0.125.
    int pictures = 0;
    for (const TChunkSpan &span : s.Spans) {
        if (IsPicture(FrameTypeOf(s.Bytes.data() + span.offset, span.length)))
            ++pictures;
        s.SpanSeconds.push_back(pictures > 0 ? (pictures - 1) * period : 0.0);
    }
}

}  // namespace

int TRecordingStream::PictureSpans() const {
    int n = 0;
    for (const TChunkSpan &span : Spans)
        n += IsPicture(FrameTypeOf(Bytes.data() + span.offset, span.length)) ? 1 : 0;
    return n;
}

double FramePeriodSeconds(uint16_t rateCode) {
    if (rateCode > 7)
        return kDefaultPeriod;
    // Each code step halves the period: code 0 gives 2 s, code 4 gives 2 / 16 = 0.125 s, and code
    // 7 gives 2 / 128 s.
    return 2.0 / double(1u << rateCode);
}

std::optional<TSysParsBlock> SpanParameters(const uint8_t *data, size_t len) {
    // A block is decoded only when the span is long enough to reach its position; a short span or
    // any other type gives nothing.
    switch (FrameTypeOf(data, len)) {
    case TFrameType::SYS:
        if (len >= size_t(FrameLayout::SysMinLen))
            return DecodeSysParsBlockAt(data, FrameLayout::PayloadPos);
        break;
    case TFrameType::FRM:
        if (len >= size_t(FrameLayout::FrmBlockLen))
            return DecodeSysParsBlockAt(data, FrameLayout::FrmBlockPos);
        break;
    case TFrameType::FR0:
    case TFrameType::FR1:
        if (len >= size_t(FrameLayout::HalfBlockLen))
            return DecodeSysParsBlockAt(data, FrameLayout::HalfBlockPos);
        break;
    default: break;
    }
    return std::nullopt;
}

void MakeRecordingStream(std::vector<uint8_t> fileBytes, TRecordingStream &s) {
    // Reset so that no field survives from an earlier stream.
    s = TRecordingStream();
    TCaptureReader reader;
    reader.OpenMemory(fileBytes.data(), fileBytes.size());
    s.IsCapture = reader.IsCapture();
    if (!s.IsCapture) {
        s.Bytes = std::move(fileBytes);
        s.Spans = SplitAtFrameStarts(s.Bytes.data(), s.Bytes.size(), 0);
        TimeRawSpans(s);
        return;
    }
    // Where each chunk begins in the joined stream, and when it arrived.
    std::vector<size_t> starts;
    std::vector<uint64_t> micros;
    TCaptureChunk chunk;
    while (reader.Next(chunk)) {
        // Empty chunks are skipped so that no two recorded starts are equal, and the search below
        // lands on the chunk that holds the byte.
        if (chunk.bytes.empty())
            continue;
        starts.push_back(s.Bytes.size());
        micros.push_back(chunk.micros);
        s.Bytes.insert(s.Bytes.end(), chunk.bytes.begin(), chunk.bytes.end());
        ++s.Chunks;
    }
    s.Status = reader.Status();
    s.HeaderRead = reader.HeaderRead();
    s.Header = reader.Header();
    s.Spans = SplitAtFrameStarts(s.Bytes.data(), s.Bytes.size(), 0);
    // A span is whole when the chunk holding its last byte has arrived.
    for (const TChunkSpan &span : s.Spans) {
        const size_t last = span.offset + span.length - 1;
        // Finds the last chunk starting at or before the span's last byte. With starts 0, 100 and
        // 250 and a last byte at 120, upper_bound points at 250, so the chunk starting at 100
        // gives the time.
        const auto it = std::upper_bound(starts.begin(), starts.end(), last);
        const size_t chunkIndex = it == starts.begin() ? 0 : size_t(it - starts.begin()) - 1;
        s.SpanSeconds.push_back(micros.empty() ? 0.0 : double(micros[chunkIndex]) / 1e6);
    }
}

bool ReadRecordingStream(const std::string &path, TRecordingStream &stream, std::string *error) {
    std::vector<uint8_t> bytes;
    if (path == "-") {
        bytes.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
        if (std::cin.bad()) {
            if (error)
                *error = "cannot read standard input";
            return false;
        }
    } else {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            if (error)
                *error = "cannot open " + path + ": " + std::strerror(errno);
            return false;
        }
        // The file buffer throws when the system fails a read (a folder opens, but reading
        // it fails): that is a file that cannot be read, not the end of the program.
        std::string why;
        try {
            bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        } catch (const std::ios_base::failure &e) {
            // A failure that carries no system error code is reported as a plain read error.
            why = e.code().value() != 0 ? e.code().message() : std::string("read error");
        }
        // in.bad() also catches a failed read that threw nothing.
        if (!why.empty() || in.bad()) {
            if (error)
                *error = "cannot read " + path + (why.empty() ? "" : ": " + why);
            return false;
        }
    }
    MakeRecordingStream(std::move(bytes), stream);
    return true;
}
