// A recording made ready for export: each frame's time from a capture's chunks or, in
// a raw stream, from the module's frame period; the parameters a frame carries; and
// the replay handing over only the frames of a cut.

#include "export/RecordingStream.h"

#include "export/ExportRun.h"
#include "protocol/CaptureFile.h"
#include "sim/SimRecord.h"

#include <gtest/gtest.h>

namespace {

std::vector<TRecordedMessage> Session(int frames, int rateCode) {
    TSimOptions o;
    o.noise = 0;
    o.presetParams = {{5, rateCode}};
    std::vector<TRecordedMessage> messages;
    std::string error;
    EXPECT_TRUE(RecordSessionMessages(o, frames, messages, &error)) << error;
    return messages;
}

std::vector<uint8_t> RawOf(const std::vector<TRecordedMessage> &messages) {
    std::vector<uint8_t> raw;
    for (const auto &m : messages)
        raw.insert(raw.end(), m.bytes.begin(), m.bytes.end());
    return raw;
}

}  // namespace

TEST(RecordingStream, ARawStreamIsTimedByTheModulesRate) {
    EXPECT_EQ(FramePeriodSeconds(0), 2.0);
    EXPECT_EQ(FramePeriodSeconds(4), 0.125);
    EXPECT_EQ(FramePeriodSeconds(7), 2.0 / 128);
    EXPECT_EQ(FramePeriodSeconds(8), 0.125);  // beyond the list: the factory rate

    TRecordingStream s;
    MakeRecordingStream(RawOf(Session(5, 3)), s);  // 4 Hz
    EXPECT_FALSE(s.IsCapture);
    ASSERT_EQ(s.Spans.size(), 7u);  // calibration, parameters, five frames
    EXPECT_EQ(s.PictureSpans(), 5);
    const std::vector<double> want = {0, 0, 0, 0.25, 0.5, 0.75, 1.0};
    EXPECT_EQ(s.SpanSeconds, want);
    const auto block = SpanParameters(s.Bytes.data() + s.Spans[1].offset, s.Spans[1].length);
    ASSERT_TRUE(block);
    EXPECT_EQ(block->RefreshRate, 3);
    EXPECT_FALSE(SpanParameters(s.Bytes.data() + s.Spans[0].offset, s.Spans[0].length));  // calibration
}

TEST(RecordingStream, ACaptureTimesEachFrameByTheChunkThatCompletedIt) {
    std::vector<uint8_t> file;
    TCaptureHeader header;
    header.startUnixMicros = 1765620000000000;
    AppendCaptureHeader(file, header);
    const auto messages = Session(3, 4);
    // The last frame arrives in two chunks, the second 40 ms after the first.
    for (size_t i = 0; i + 1 < messages.size(); ++i)
        AppendCaptureRecord(file, messages[i].micros, messages[i].bytes.data(), messages[i].bytes.size());
    const TBytes &last = messages.back().bytes;
    AppendCaptureRecord(file, messages.back().micros, last.data(), 100);
    AppendCaptureRecord(file, messages.back().micros + 40000, last.data() + 100, last.size() - 100);

    TRecordingStream s;
    MakeRecordingStream(file, s);
    EXPECT_TRUE(s.IsCapture && s.HeaderRead);
    EXPECT_EQ(s.Header.startUnixMicros, header.startUnixMicros);
    EXPECT_EQ(s.Chunks, 6u);
    ASSERT_EQ(s.Spans.size(), 5u);
    EXPECT_DOUBLE_EQ(s.SpanSeconds[2], messages[2].micros / 1e6);
    EXPECT_DOUBLE_EQ(s.SpanSeconds[4], messages.back().micros / 1e6 + 0.04);
}

TEST(RecordingStream, TheReplayHandsOverTheFramesOfTheCutWithTheirParameters) {
    TRecordingStream s;
    MakeRecordingStream(RawOf(Session(8, 4)), s);
    TExportCut cut;
    ASSERT_TRUE(ParseFrameCut("2:6", cut));
    EXPECT_EQ(ExpectedExportFrames(s, cut), 4);
    TFrameReplay replay;
    std::vector<int> indices;
    std::vector<double> times;
    ASSERT_TRUE(ReplayForExport(s, replay, cut, [&](const TExportFrame &f, const TReplayFrame &r) {
        EXPECT_EQ(f.Published, r.published.get());
        EXPECT_TRUE(f.Parameters && f.Parameters->RefreshRate == 4);
        indices.push_back(f.Index);
        times.push_back(f.TimeSeconds);
        return true;
    }));
    EXPECT_EQ(indices, (std::vector<int>{2, 3, 4, 5}));
    EXPECT_EQ(times, (std::vector<double>{0.25, 0.375, 0.5, 0.625}));

    // A callback that fails stops the replay.
    TFrameReplay again;
    int calls = 0;
    EXPECT_FALSE(ReplayForExport(s, again, TExportCut(),
                                 [&](const TExportFrame &, const TReplayFrame &) { return ++calls < 3; }));
    EXPECT_EQ(calls, 3);
}

// Files that cannot be read give a message naming them, not the end of the program (a
// folder opens as a stream, and its first read fails).
TEST(RecordingStream, AFileThatCannotBeReadIsReported) {
    const std::string folder = ::testing::TempDir();
    const std::string missing = folder + "/no-such-recording.kvc";
    const struct {
        std::string path;
        std::string message;
    } cases[] = {
        {folder, "cannot read " + folder + ": Is a directory"},
        {missing, "cannot open " + missing + ": No such file or directory"},
    };
    for (const auto &c : cases) {
        TRecordingStream stream;
        std::string error;
        EXPECT_FALSE(ReadRecordingStream(c.path, stream, &error)) << c.path;
        EXPECT_EQ(error, c.message);
    }
}
