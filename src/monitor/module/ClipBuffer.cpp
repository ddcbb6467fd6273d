/*
 * Keeps a rolling window of serial chunks, copies it into a clip when an alarm starts, turns the
 * clip into capture-file bytes, writes it, and names and prunes clip files on disk. TChunkRing
 * trims by age and total bytes after each append. TClipCapture::Begin copies the ring, and Add
 * extends the clip until Complete. ClipFileBytes lays out the header, the calibration and
 * parameter frames, then the chunks with times relative to the first. WriteClip retries with half
 * the chunks after each failure.
 */
#include "monitor/module/ClipBuffer.h"

#include "pipeline/WholeFile.h"
#include "protocol/CaptureFile.h"
#include "protocol/FrameBuild.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <map>
#include <system_error>

namespace fs = std::filesystem;

void TChunkRing::Append(int64_t micros, const uint8_t *data, size_t len) {
    if (!data || len == 0)
        return;
    fChunks.push_back({micros, std::vector<uint8_t>(data, data + len)});
    fBytes += len;
    // Trimming runs after the push, so the chunk just added can itself be dropped when it alone
    // exceeds fMaxBytes. With keepMicros at 10 s, a chunk stamped 3 s goes as soon as one arrives
    // after 13 s.
    while (!fChunks.empty() && (fChunks.front().Micros < micros - fKeepMicros || fBytes > fMaxBytes)) {
        fBytes -= fChunks.front().Bytes.size();
        fChunks.pop_front();
    }
}

void TChunkRing::Clear() {
    fChunks.clear();
    fBytes = 0;
}

void TClipCapture::Begin(const TChunkRing &ring, int64_t nowMicros, int64_t nowUnixMicros,
                         double postSeconds) {
    TriggerMicros = nowMicros;
    EndMicros = nowMicros + int64_t(postSeconds * 1e6);
    Chunks.assign(ring.Chunks().begin(), ring.Chunks().end());
    Bytes = ring.Bytes();
    // The wall-clock start is the trigger's wall time less the age of the oldest chunk. Triggered
    // at steady 50 s with the first chunk at 47 s, StartUnixMicros is 3 s before nowUnixMicros; an
    // empty ring puts it at the trigger.
    const int64_t first = Chunks.empty() ? nowMicros : Chunks.front().Micros;
    StartUnixMicros = nowUnixMicros - (nowMicros - first);
}

bool TClipCapture::Add(int64_t micros, const uint8_t *data, size_t len) {
    // Once a chunk arrives at or after EndMicros, or Bytes has reached MaxBytes, nothing more is
    // taken. A null or empty chunk before then still reports true.
    if (Complete(micros))
        return false;
    if (data && len > 0) {
        Chunks.push_back({micros, std::vector<uint8_t>(data, data + len)});
        Bytes += len;
    }
    return true;
}

double TClipCapture::DurationSeconds() const {
    if (Chunks.size() < 2)
        return 0.0;
    return double(Chunks.back().Micros - Chunks.front().Micros) / 1e6;
}

std::vector<uint8_t> ClipFileBytes(const TClipCapture &clip, size_t chunkCount) {
    std::vector<uint8_t> out;
    TCaptureHeader header;
    header.startUnixMicros = clip.StartUnixMicros;
    header.utcOffsetSeconds = LocalUtcOffsetSeconds(clip.StartUnixMicros);
    AppendCaptureHeader(out, header);
    // What the module told at the start of its session, so the clip plays on its own.
    if (!clip.Calibration.empty()) {
        const TBytes eem = BuildEemFrame(clip.Calibration);
        AppendCaptureRecord(out, 0, eem.data(), eem.size());
    }
    if (!clip.Parameters.empty()) {
        const TBytes sys = BuildSysFrame(clip.Parameters);
        AppendCaptureRecord(out, 0, sys.data(), sys.size());
    }
    const int64_t first = clip.Chunks.empty() ? 0 : clip.Chunks.front().Micros;
    chunkCount = std::min(chunkCount, clip.Chunks.size());
    for (size_t i = 0; i < chunkCount; ++i) {
        const TClipChunk &c = clip.Chunks[i];
        // A capture's record holds at most ChunkBytesMax bytes; serial chunks are far smaller.
        for (size_t at = 0; at < c.Bytes.size(); at += CaptureFormat::ChunkBytesMax) {
            const size_t n = std::min<size_t>(CaptureFormat::ChunkBytesMax, c.Bytes.size() - at);
            // Record times are offsets from the first chunk, clamped at zero; a chunk split into
            // several records repeats its time in each.
            AppendCaptureRecord(out, uint64_t(std::max<int64_t>(0, c.Micros - first)), c.Bytes.data() + at,
                                n);
        }
    }
    return out;
}

namespace {

bool WriteWhole(const std::string &path, const std::vector<uint8_t> &bytes, std::string &why) {
    TWholeFile file(path);
    if (!file.File()) {
        why = file.Error();
        return false;
    }
    if (std::fwrite(bytes.data(), 1, bytes.size(), file.File()) != bytes.size()) {
        // Commit sees the stream's error and says why.
    }
    if (!file.Commit()) {
        why = file.Error();
        return false;
    }
    return true;
}

}  // namespace

TClipResult WriteClip(const TClipCapture &clip) {
    TClipResult result;
    result.ChunksGathered = clip.Chunks.size();
    size_t count = clip.Chunks.size();
    std::string firstError;
    for (;;) {
        std::string why;
        // Each failure halves the count: 100 chunks, then 50, 25, 12, 6, 3, 1 and finally 0, which
        // is a file with only the header and session frames. firstError keeps the first failure's
        // reason for the report.
        if (WriteWhole(clip.Path, ClipFileBytes(clip, count), why)) {
            result.Written = true;
            result.ChunksWritten = count;
            if (count > 0)
                result.DurationSeconds =
                    double(clip.Chunks[count - 1].Micros - clip.Chunks.front().Micros) / 1e6;
            if (count < clip.Chunks.size())
                result.Error = "clip cut to " + std::to_string(count) + " of " +
                               std::to_string(clip.Chunks.size()) + " chunks: " + firstError;
            return result;
        }
        if (firstError.empty())
            firstError = why;
        if (count == 0) {
            result.Error = "clip not written: " + firstError;
            return result;
        }
        count /= 2;
    }
}

std::string ClipStem(const std::string &dir, const std::string &module, const std::string &alarm,
                     int64_t unixMicros) {
    const std::time_t seconds = std::time_t(unixMicros / 1000000);
    std::tm local{};
    localtime_r(&seconds, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    const std::string base = (fs::path(dir) / (module + "-" + alarm + "-" + stamp)).string();
    std::string stem = base;
    std::error_code ec;
    // The stamp has one-second resolution, so a second clip of the same module and alarm in that
    // second gets a suffix, tried from -2 up to -999 while a .kvc of that stem exists.
    for (int n = 2; fs::exists(stem + ".kvc", ec) && n < 1000; ++n)
        stem = base + "-" + std::to_string(n);
    return stem;
}

std::vector<std::string> PruneClips(const std::string &dir, uint64_t maxBytes, const std::string &keep) {
    struct TClipFiles {
        fs::file_time_type Time = fs::file_time_type::max();
        uint64_t Bytes = 0;
        std::vector<fs::path> Files;
    };
    std::map<std::string, TClipFiles> clips;  // by stem
    uint64_t total = 0;
    std::error_code ec;
    for (const fs::directory_entry &e : fs::directory_iterator(dir, ec)) {
        const std::string ext = e.path().extension().string();
        if (!e.is_regular_file(ec) || (ext != ".kvc" && ext != ".jpg" && ext != ".txt"))
            continue;
        const uint64_t size = e.file_size(ec);
        if (ec)
            continue;
        // Files are grouped by their path without extension, so a .kvc, .jpg and .txt of one name
        // count as one clip, dated by the oldest of their write times.
        TClipFiles &c = clips[(e.path().parent_path() / e.path().stem()).string()];
        c.Bytes += size;
        c.Files.push_back(e.path());
        c.Time = std::min(c.Time, e.last_write_time(ec));
        total += size;
    }
    std::vector<std::pair<fs::file_time_type, std::string>> order;
    for (const auto &[stem, c] : clips)
        order.emplace_back(c.Time, stem);
    // Pairs sort by time first, so the oldest clip comes first; equal times fall back to the stem.
    std::sort(order.begin(), order.end());
    const std::string keepStem =
        keep.empty() ? std::string() : (fs::path(keep).parent_path() / fs::path(keep).stem()).string();
    std::vector<std::string> deleted;
    for (const auto &[time, stem] : order) {
        if (total <= maxBytes)
            break;
        // The kept clip is skipped even when it is the oldest, and deletion moves on to newer
        // clips while its bytes stay in total.
        if (stem == keepStem)
            continue;
        for (const fs::path &p : clips[stem].Files)
            if (fs::remove(p, ec))
                deleted.push_back(p.string());
        // total drops by the clip's full size whether or not every remove succeeded; deleted lists
        // only the files actually removed.
        total -= clips[stem].Bytes;
    }
    return deleted;
}
