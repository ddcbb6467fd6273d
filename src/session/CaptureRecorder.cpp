/*
 * Records one session into a capture file through TCaptureWriter, each chunk stamped with the
 * microseconds since Start. Start closes any running recording, writes a header with the
 * wall-clock start and UTC offset, then writes the calibration and parameter frames at time 0.
 * AppendAt writes each chunk, then counts frame starts, carrying up to two trailing bytes in fTail
 * so a start split across chunks is found once. A failed write goes through Fail, which closes the
 * writer and cuts the file back to its whole records; fBytes and fEnd keep the final size and end
 * time once the writer is closed.
 */
#include "session/CaptureRecorder.h"

#include "protocol/FrameBuild.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

// The three-byte sequence counted as one frame start.
constexpr uint8_t kFrameStart[3] = {'M', 'L', 'X'};

}  // namespace

TCaptureRecorder::~TCaptureRecorder() {
    std::string ignored;
    Stop(&ignored);
}

bool TCaptureRecorder::Start(const std::string &path, const std::vector<uint16_t> &calibration,
                             const std::vector<uint16_t> &parameters, std::string *error) {
    std::string ignored;
    // The recording that is still running is closed before its fields are reset, since Stop stores
    // into fBytes and fEnd.
    Stop(&ignored);
    fPath = path;
    fFrames = 0;
    fBytes = 0;
    fTail.clear();
    TCaptureHeader header;
    header.startUnixMicros = CaptureNowUnixMicros();
    header.utcOffsetSeconds = LocalUtcOffsetSeconds(header.startUnixMicros);
    if (!fWriter.Open(path, header, error))
        return false;
    // Set only after Open succeeds; every record's time counts from here.
    fStart = TClock::now();
    fEnd = fStart;
    // Shorter vectors are skipped silently: the recording then starts without that frame.
    if (calibration.size() >= 832) {
        const TBytes eem = BuildEemFrame(calibration);
        // On failure, Fail gets an empty reason, so the writer's own message stays in error.
        if (!fWriter.Append(0, eem.data(), eem.size(), error))
            return Fail(error, std::string());
    }
    if (parameters.size() >= 32) {
        const TBytes sys = BuildSysFrame(parameters);
        if (!fWriter.Append(0, sys.data(), sys.size(), error))
            return Fail(error, std::string());
    }
    return true;
}

bool TCaptureRecorder::Append(const uint8_t *data, size_t len, std::string *error) {
    return AppendAt(TClock::now(), data, len, error);
}

bool TCaptureRecorder::AppendAt(TClock::time_point arrived, const uint8_t *data, size_t len,
                                std::string *error) {
    if (!fWriter.IsOpen()) {
        if (error)
            *error = "not recording";
        return false;
    }
    if (!data || len == 0)
        return true;
    // Negative when a test passes a time before fStart; it is clamped to 0 below.
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(arrived - fStart).count();
    if (!fWriter.Append(uint64_t(std::max<int64_t>(micros, 0)), data, len, error))
        return Fail(error, std::string());
    // Counted only after the write succeeded, so Frames never includes a chunk the file lacks.
    CountFrameStarts(data, len);
    return true;
}

bool TCaptureRecorder::Stop(std::string *error) {
    if (!fWriter.IsOpen())
        return true;
    fEnd = TClock::now();
    // Saved before Close because Bytes() reads fBytes once the writer is closed.
    fBytes = fWriter.BytesWritten();
    return fWriter.Close(error);
}

double TCaptureRecorder::ElapsedSeconds() const {
    const TClock::time_point end = fWriter.IsOpen() ? TClock::now() : fEnd;
    return std::chrono::duration<double>(end - fStart).count();
}

bool TCaptureRecorder::Fail(std::string *error, const std::string &why) {
    if (error && !why.empty())
        *error = why;
    // The writer counts only the records it wrote whole: cut off whatever part of the
    // failed one reached the file, so the file reads back to its end.
    const uint64_t whole = fWriter.BytesWritten();
    fEnd = TClock::now();
    std::string ignored;
    fWriter.Close(&ignored);
    fBytes = whole;
    std::error_code ec;
    if (std::filesystem::is_regular_file(fPath, ec) && std::filesystem::file_size(fPath, ec) > whole)
        std::filesystem::resize_file(fPath, whole, ec);
    return false;
}

void TCaptureRecorder::CountFrameStarts(const uint8_t *data, size_t len) {
    // The tail (at most two bytes) joined with the chunk's first bytes, then the chunk.
    std::vector<uint8_t> joined(fTail);
    joined.insert(joined.end(), data, data + std::min<size_t>(len, 2));
    // Each window here holds at least one tail byte, so no match repeats the chunk scan below:
    // tail "ML" with a chunk starting "X" gives "MLX", counted once.
    for (size_t i = 0; i + 3 <= joined.size(); ++i)
        if (std::memcmp(joined.data() + i, kFrameStart, 3) == 0)
            ++fFrames;
    for (size_t i = 0; i + 3 <= len; ++i)
        if (std::memcmp(data + i, kFrameStart, 3) == 0)
            ++fFrames;
    // Keep the last two bytes (a start cut after "M" or "ML").
    const size_t keep = std::min<size_t>(len, 2);
    if (len >= 2) {
        fTail.assign(data + len - keep, data + len);
    } else {
        // A one-byte chunk extends the tail instead of replacing it: tail "M", then chunk "L",
        // gives "ML".
        fTail.insert(fTail.end(), data, data + len);
        if (fTail.size() > 2)
            fTail.erase(fTail.begin(), fTail.end() - 2);
    }
}
