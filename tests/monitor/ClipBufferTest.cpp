// Clips: the ring keeps the last seconds, a clip file plays on its own (calibration
// and parameters first, then the chunks with their times), a disk that cannot take
// the clip leaves a shorter whole one and says so, and the folder keeps its size.

#include "monitor/module/ClipBuffer.h"

#include "protocol/CaptureFile.h"
#include "protocol/FrameBuild.h"
#include "protocol/FrameFormat.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include <sys/resource.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The fill value carries the chunk's index, so a reader can check each chunk's contents and its
// place in the order.
std::vector<uint8_t> Bytes(size_t n, uint8_t value) {
    return std::vector<uint8_t>(n, value);
}

// The process id is in the name so that two runs of the test binary use different folders. The
// folder is emptied first so that files left by an earlier run do not count in the file checks
// below.
fs::path FreshDir(const std::string &name) {
    const fs::path dir = fs::path(testing::TempDir()) / ("monitor-" + name + "-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// Builds a clip whose first half comes from the ring's history and whose second half is added
// live, with chunks 100 ms apart. With 20 chunks, the ring holds 0 to 0.9 s, all inside its 1 s
// window. Begin then comes at 1.0 s, and Add takes 1.0 to 1.9 s.
TClipCapture SampleClip(const fs::path &dir, size_t chunks, size_t chunkBytes) {
    TChunkRing ring(1'000'000, 1u << 30);
    TClipCapture clip;
    clip.Alarm = "hot";
    clip.Path = (dir / "clip.kvc").string();
    // These become the clip's first two frames, which PlaysOnItsOwn rebuilds with BuildEemFrame
    // and BuildSysFrame to compare.
    clip.Calibration.assign(832, 0x1234);
    clip.Parameters.assign(32, 7);
    for (size_t i = 0; i < chunks / 2; ++i) {
        const auto b = Bytes(chunkBytes, uint8_t(i));
        ring.Append(int64_t(i) * 100'000, b.data(), b.size());
    }
    // The stream time given to Begin is that of the first live chunk. The 10 s after it outlast
    // every chunk added below.
    clip.Begin(ring, int64_t(chunks / 2) * 100'000, 1'700'000'000'000'000, 10.0);
    for (size_t i = chunks / 2; i < chunks; ++i) {
        const auto b = Bytes(chunkBytes, uint8_t(i));
        // Each of these chunks is well within the 10 s after Begin, so each one must be taken.
        EXPECT_TRUE(clip.Add(int64_t(i) * 100'000, b.data(), b.size()));
    }
    return clip;
}

}  // namespace

TEST(ChunkRing, KeepsTheLastSecondsAndABoundedSize) {
    TChunkRing ring(2'000'000, 1000);
    const auto b = Bytes(100, 1);
    for (int i = 0; i <= 50; ++i)
        ring.Append(int64_t(i) * 100'000, b.data(), b.size());
    // 10 chunks of 100 bytes fit the byte bound; 2 s would be 21 chunks.
    EXPECT_EQ(ring.Chunks().size(), 10u);
    // The total equals the bound exactly, so a ring filled to its bound keeps that last chunk.
    EXPECT_EQ(ring.Bytes(), 1000u);
    // Here only time limits the ring: 51 chunks of 100 bytes are far below 1 MiB.
    TChunkRing timed(1'000'000, 1u << 20);
    for (int i = 0; i <= 50; ++i)
        timed.Append(int64_t(i) * 100'000, b.data(), b.size());
    EXPECT_EQ(timed.Chunks().size(), 11u);  // 4.0 s .. 5.0 s
    // The newest chunk is at 5.0 s, so the oldest one kept is exactly 1 s older: the window
    // includes its edge.
    EXPECT_EQ(timed.Chunks().front().Micros, 4'000'000);
}

TEST(ClipCapture, GathersUntilItsTimeIsOver) {
    TChunkRing ring(1'000'000, 1u << 20);
    const auto b = Bytes(10, 1);
    ring.Append(0, b.data(), b.size());
    TClipCapture clip;
    // The ring's only chunk is at stream time 0, Begin comes at 500,000 µs, and the clip runs for
    // 1 s after that.
    clip.Begin(ring, 500'000, 2'000'000'000, 1.0);
    // The clip starts with the ring's chunk at stream time 0, so its wall-clock start lies 500,000
    // µs before the wall-clock time given to Begin.
    EXPECT_EQ(clip.StartUnixMicros, 2'000'000'000 - 500'000);
    EXPECT_TRUE(clip.Add(1'000'000, b.data(), b.size()));
    // The clip ends at 500,000 + 1,000,000 = 1,500,000 µs: 100 ms short of that it is still open,
    // and at that exact time it is done.
    EXPECT_FALSE(clip.Complete(1'400'000));
    EXPECT_TRUE(clip.Complete(1'500'000));
    // Once the time is over, chunks are refused even if they are offered.
    EXPECT_FALSE(clip.Add(1'600'000, b.data(), b.size()));
    // The chunk from the ring at 0 plus the one added at 1,000,000.
    EXPECT_EQ(clip.Chunks.size(), 2u);
    // The duration runs from the first chunk to the last, 0 to 1,000,000 µs, not to the end of the
    // window.
    EXPECT_DOUBLE_EQ(clip.DurationSeconds(), 1.0);
}

TEST(ClipFile, PlaysOnItsOwn) {
    const fs::path dir = FreshDir("clipfile");
    const TClipCapture clip = SampleClip(dir, 20, 64);
    const TClipResult result = WriteClip(clip);
    ASSERT_TRUE(result.Written) << result.Error;
    EXPECT_TRUE(result.Error.empty());
    // 10 chunks from the ring plus 10 added live.
    EXPECT_EQ(result.ChunksWritten, 20u);
    // The first chunk is at 0 and the last at 1,900,000 µs.
    EXPECT_NEAR(result.DurationSeconds, 1.9, 1e-9);

    TCaptureReader reader;
    std::string why;
    ASSERT_TRUE(reader.Open(clip.Path, &why)) << why;
    ASSERT_TRUE(reader.IsCapture());
    EXPECT_EQ(reader.Header().startUnixMicros, clip.StartUnixMicros);
    TCaptureChunk chunk;
    // The two frames needed for playback come before any picture, so the file can be played
    // without the live stream.
    ASSERT_TRUE(reader.Next(chunk));
    EXPECT_EQ(chunk.bytes, BuildEemFrame(clip.Calibration));
    ASSERT_TRUE(reader.Next(chunk));
    EXPECT_EQ(chunk.bytes, BuildSysFrame(clip.Parameters));
    for (size_t i = 0; i < 20; ++i) {
        ASSERT_TRUE(reader.Next(chunk)) << i;
        // Chunk times are kept as they were given, starting from the ring's first chunk at 0.
        EXPECT_EQ(chunk.micros, i * 100'000);
        EXPECT_EQ(chunk.bytes, Bytes(64, uint8_t(i)));
    }
    EXPECT_FALSE(reader.Next(chunk));
    EXPECT_TRUE(reader.Status().Sound()) << reader.Status().Text();
    fs::remove_all(dir);
}

TEST(ClipFile, AFullDiskLeavesAShorterWholeClipAndSaysSo) {
    const fs::path dir = FreshDir("fulldisk");
    const TClipCapture clip = SampleClip(dir, 64, 4000);  // about 260 kB
    // The process may write files of 100 kB at most: the disk is "full" beyond.
    struct rlimit old {};
    // The old limit is saved so that it can be put back once the write is done.
    getrlimit(RLIMIT_FSIZE, &old);
    // Ignoring SIGXFSZ makes a write past the limit fail with an error instead of ending the test
    // process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 100'000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const TClipResult result = WriteClip(clip);
    // The limit and the handler are put back before any ASSERT, so a failure here cannot leave
    // later tests writing under the small limit.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    ASSERT_TRUE(result.Written) << result.Error;
    // The clip is cut short but not lost: some chunks are in the file, not all of them.
    EXPECT_LT(result.ChunksWritten, 64u);
    EXPECT_GT(result.ChunksWritten, 0u);
    EXPECT_NE(result.Error.find("clip cut to"), std::string::npos) << result.Error;
    TCaptureReader reader;
    std::string why;
    ASSERT_TRUE(reader.Open(clip.Path, &why)) << why;
    // Index reads the whole file, so the file must stay well-formed right up to its end.
    ASSERT_TRUE(reader.Index());
    EXPECT_TRUE(reader.Status().Sound()) << reader.Status().Text();
    // Two more entries than chunks: the calibration frame and the parameter frame.
    EXPECT_EQ(reader.Entries().size(), result.ChunksWritten + 2);
    // Nothing half-written is left beside it.
    size_t files = 0;
    // Only the clip itself may be in the folder, so any temporary or partial file would make this
    // count higher.
    for ([[maybe_unused]] const auto &e : fs::directory_iterator(dir))
        ++files;
    EXPECT_EQ(files, 1u);
    fs::remove_all(dir);
}

// An empty clip, never begun, sent to a folder that does not exist: the failure must come back as
// an error, not end the process.
TEST(ClipFile, AFolderThatCannotBeWrittenIsReported) {
    TClipCapture clip;
    clip.Path = "/nonexistent-folder/clip.kvc";
    const TClipResult result = WriteClip(clip);
    EXPECT_FALSE(result.Written);
    EXPECT_NE(result.Error.find("not written"), std::string::npos) << result.Error;
}

TEST(ClipFolder, OldestClipsGoWithTheirPictures) {
    const fs::path dir = FreshDir("prune");
    // Each clip has three files. The .kvc file gets kvcBytes and the picture and text get 100
    // bytes each, all dated age hours back.
    const auto make = [&](const std::string &stem, size_t kvcBytes, int age) {
        for (const char *ext : {".kvc", ".jpg", ".txt"}) {
            const fs::path p = dir / (stem + ext);
            std::ofstream(p) << std::string(std::string(ext) == ".kvc" ? kvcBytes : 100, 'x');
            fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::hours(age));
        }
    };
    make("m-a-1", 1000, 3);
    make("m-a-2", 1000, 2);
    make("m-a-3", 1000, 1);
    std::ofstream(dir / "notes.md") << std::string(5000, 'n');  // not a clip: never counted or deleted
    // The third argument is a clip that must not be deleted, even though it is the oldest.
    const auto deleted = PruneClips(dir.string(), 2500, (dir / "m-a-1.kvc").string());
    // 3 x 1200 bytes; down to 2500 takes one clip: the oldest that may go.
    EXPECT_EQ(deleted.size(), 3u);
    EXPECT_TRUE(fs::exists(dir / "m-a-1.kvc"));
    EXPECT_FALSE(fs::exists(dir / "m-a-2.kvc"));
    EXPECT_FALSE(fs::exists(dir / "m-a-2.jpg"));
    EXPECT_TRUE(fs::exists(dir / "m-a-3.txt"));
    EXPECT_TRUE(fs::exists(dir / "notes.md"));
    // With a 1 MiB limit the remaining 2400 bytes already fit, so nothing is deleted when no clip
    // is spared.
    EXPECT_TRUE(PruneClips(dir.string(), 1u << 20).empty());
    fs::remove_all(dir);
}

TEST(ClipFolder, NamesDoNotOverwriteEachOther) {
    const fs::path dir = FreshDir("names");
    // The stem is built from the folder, module, alarm and start time. Only an existing .kvc file
    // makes a name taken.
    const std::string first = ClipStem(dir.string(), "kiln", "hot", 1'700'000'000'000'000);
    std::ofstream(first + ".kvc") << "x";
    const std::string second = ClipStem(dir.string(), "kiln", "hot", 1'700'000'000'000'000);
    EXPECT_NE(first, second);
    // A taken name gets a counter added, starting at -2.
    EXPECT_EQ(second, first + "-2");
    fs::remove_all(dir);
}
