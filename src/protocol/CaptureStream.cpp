/*
 * Validates a capture as it arrives: Feed appends bytes to fPending and Parse takes as many whole,
 * checked units from it as it holds, first the header and then records, leaving any partial unit
 * for the next Feed. Any failed check goes through Fail, after which Feed and Finish refuse at
 * once. Finish judges whether bytes left over mean the stream was cut.
 */
#include "protocol/CaptureStream.h"

#include <cstring>
#include <string>

using namespace CaptureFormat;

namespace {

// Reads n bytes at p as a little-endian number, starting from the last byte: bytes 34 12 with n =
// 2 give 0x1234.
uint64_t Le(const uint8_t *p, size_t n) {
    uint64_t v = 0;
    for (size_t i = n; i-- > 0;)
        v = (v << 8) | p[i];
    return v;
}

}  // namespace

// The offset is fOffset, the start of the unit that failed, since fOffset only moves past units
// taken whole; clearing the buffer drops every byte from that point on.
bool TCaptureStreamParser::Fail(TCaptureCondition condition, const std::string &detail) {
    fStatus.condition = condition;
    fStatus.offset = fOffset;
    fStatus.detail = detail;
    fPending.clear();
    fUsed = 0;
    return false;
}

bool TCaptureStreamParser::Feed(const uint8_t *data, size_t len) {
    if (!fStatus.Sound())
        return false;
    if (len == 0)
        return true;
    fPending.insert(fPending.end(), data, data + len);
    const bool sound = Parse();
    if (sound) {
        // Keep only what is not parsed yet.
        fPending.erase(fPending.begin(), fPending.begin() + std::ptrdiff_t(fUsed));
        fUsed = 0;
    }
    return sound;
}

bool TCaptureStreamParser::Parse() {
    for (;;) {
        // p is taken again on each pass because it points into fPending; chunk data handed to the
        // handler is valid only during that call.
        const uint8_t *p = fPending.data() + fUsed;
        const size_t have = fPending.size() - fUsed;
        if (!fHeaderRead) {
            // Comparing only the bytes present lets a stream that is not a capture fail on its
            // first bytes, instead of waiting for the rest of the header.
            const size_t magicHave = std::min(have, sizeof Magic);
            if (std::memcmp(p, Magic, magicHave) != 0)
                return Fail(TCaptureCondition::Damaged, "the stream is not a capture (no capture magic)");
            if (have < 12)
                return true;
            const auto version = static_cast<uint16_t>(Le(p + 8, 2));
            const auto headerSize = static_cast<uint16_t>(Le(p + 10, 2));
            if (version != Version)
                return Fail(TCaptureCondition::Unsupported, "capture version " + std::to_string(version) +
                                                                " is not supported (this reader knows " +
                                                                std::to_string(Version) + ")");
            if (headerSize < HeaderBytes || headerSize > HeaderBytesMax)
                return Fail(TCaptureCondition::Damaged,
                            "header size " + std::to_string(headerSize) + " is impossible");
            if (have < headerSize)
                return true;
            if (Crc32(p, headerSize - 4u) != Le(p + headerSize - 4, 4))
                return Fail(TCaptureCondition::Damaged, "header check does not match");
            fHeader.version = version;
            fHeader.startUnixMicros = static_cast<int64_t>(Le(p + 12, 8));
            fHeader.utcOffsetSeconds = static_cast<int32_t>(static_cast<uint32_t>(Le(p + 20, 4)));
            fHeaderRead = true;
            fUsed += headerSize;
            fOffset += headerSize;
            continue;
        }
        if (have < RecordHeadBytes)
            return true;
        const uint64_t micros = Le(p, 8);
        const uint64_t length = Le(p + 8, 4);
        // The length is checked before waiting for the record, so a damaged length fails at once
        // and never makes the parser wait for more than a ChunkBytesMax record.
        if (length > ChunkBytesMax)
            return Fail(TCaptureCondition::Damaged, "record length " + std::to_string(length) +
                                                        " is beyond the largest chunk of " +
                                                        std::to_string(ChunkBytesMax) + " bytes");
        const size_t whole = RecordHeadBytes + size_t(length) + RecordTailBytes;
        if (have < whole)
            return true;
        if (Crc32(p, RecordHeadBytes + size_t(length)) != Le(p + RecordHeadBytes + length, 4))
            return Fail(TCaptureCondition::Damaged, "record check does not match");
        // Equal times pass; only a step back is damage.
        if (micros < fLastMicros)
            return Fail(TCaptureCondition::Damaged, "time goes back from " + std::to_string(fLastMicros) +
                                                        " to " + std::to_string(micros) + " us");
        fLastMicros = micros;
        fUsed += whole;
        fOffset += whole;
        ++fStatus.chunksRead;
        // A zero-length record counts in chunksRead but is not handed over; the handler runs after
        // fOffset has moved past the record.
        if (fOnChunk && length > 0)
            fOnChunk(micros, p + RecordHeadBytes, size_t(length));
    }
}

bool TCaptureStreamParser::Finish() {
    if (!fStatus.Sound())
        return false;
    const size_t have = fPending.size() - fUsed;
    // Before the header even an empty stream is Truncated: with 5 header bytes fed, the detail
    // reports 5 present.
    if (!fHeaderRead)
        return Fail(TCaptureCondition::Truncated, "header of " + std::to_string(HeaderBytes) + " bytes, " +
                                                      std::to_string(have) + " present");
    if (have > 0)
        return Fail(TCaptureCondition::Truncated, "record cut after " + std::to_string(have) + " bytes");
    return true;
}
