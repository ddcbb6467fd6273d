// The visible track beside a recording: written through GStreamer, read back with the
// frames' times, and apart from the capture file.
#include "session/VisibleTrack.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

namespace {

TVisibleFrame MakeFrame(int w, int h, int shade, std::chrono::steady_clock::time_point at) {
    TVisibleFrame f;
    f.width = w;
    f.height = h;
    f.arrival = at;
    f.rgb.resize(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t *p = f.rgb.data() + 3 * (y * w + x);
            p[0] = static_cast<uint8_t>(shade);
            p[1] = static_cast<uint8_t>(x < w / 2 ? 30 : 220);
            p[2] = 100;
        }
    return f;
}

}  // namespace

TEST(VisibleTrack, PathBesideTheCapture) {
    EXPECT_EQ(VisibleTrackPath("/r/name.kvc"), "/r/name.visible.mkv");
    EXPECT_EQ(VisibleTrackPath("/r/a.b/name"), "/r/a.b/name.visible.mkv");
    EXPECT_EQ(VisibleTrackPath("rec.2026.kvc"), "rec.2026.visible.mkv");
}

// Frames at irregular arrival times come back in order with those times (to the
// millisecond Matroska keeps) and their pictures (through JPEG, so nearly).
TEST(VisibleTrack, FramesComeBackWithTheirArrivalTimes) {
    QTemporaryDir dir;
    const QString path = VisibleTrackPath(dir.filePath("session.kvc"));
    const auto start = std::chrono::steady_clock::now();
    const int64_t times[] = {137000, 201500, 266000, 400000, 1250000};
    TVisibleTrackWriter writer;
    QString error;
    ASSERT_TRUE(writer.Open(path, 96, 64, start, &error)) << error.toStdString();
    for (int k = 0; k < 5; ++k)
        ASSERT_TRUE(
            writer.Write(MakeFrame(96, 64, 40 * k, start + std::chrono::microseconds(times[k])), &error))
            << error.toStdString();
    // A frame of another size, or one earlier than the last, is refused; the track goes on.
    EXPECT_FALSE(writer.Write(MakeFrame(64, 64, 0, start + std::chrono::seconds(2)), &error));
    EXPECT_FALSE(writer.Write(MakeFrame(96, 64, 0, start + std::chrono::microseconds(300000)), &error));
    ASSERT_TRUE(writer.Close(&error)) << error.toStdString();
    EXPECT_EQ(writer.Frames(), 5);
    EXPECT_FALSE(QFile::exists(dir.filePath("session.kvc")));  // the capture itself is not touched

    TVisibleTrackReader reader;
    ASSERT_TRUE(reader.Open(path, &error)) << error.toStdString();
    TVisibleTrackFrame f;
    int n = 0;
    while (reader.Next(f)) {
        ASSERT_LT(n, 5);
        EXPECT_NEAR(f.us, times[n], 1000) << n;
        EXPECT_EQ(f.width, 96);
        EXPECT_EQ(f.height, 64);
        EXPECT_NEAR(f.rgb[3 * (32 * 96 + 10)], 40 * n, 12) << n;
        EXPECT_NEAR(f.rgb[3 * (32 * 96 + 10) + 1], 30, 12);
        EXPECT_NEAR(f.rgb[3 * (32 * 96 + 80) + 1], 220, 12);
        ++n;
    }
    EXPECT_EQ(n, 5);
    EXPECT_TRUE(reader.Error().isEmpty()) << reader.Error().toStdString();
}

TEST(VisibleTrack, RefusesWhatIsNotATrack) {
    QTemporaryDir dir;
    TVisibleTrackReader reader;
    QString error;
    EXPECT_FALSE(reader.Open(dir.filePath("missing.visible.mkv"), &error));
    EXPECT_FALSE(error.isEmpty());
    QFile junk(dir.filePath("junk.visible.mkv"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(4096, 'x'));
    junk.close();
    error.clear();
    EXPECT_FALSE(reader.Open(junk.fileName(), &error));
    EXPECT_FALSE(error.isEmpty());
    TVisibleTrackWriter writer;
    EXPECT_FALSE(writer.Open(dir.filePath("no/such/dir/x.visible.mkv"), 64, 48,
                             std::chrono::steady_clock::now(), &error));
    EXPECT_FALSE(error.isEmpty());
}

// The alignments beside a track: each change from its time on, the first one before
// any, read back as written; a file with times out of order, a negative or fractional
// time, an invalid alignment or of another kind is refused whole.
TEST(VisibleTrack, AlignmentsHoldFromTheirTimeOnAndComeBackAsWritten) {
    EXPECT_EQ(VisibleAlignmentPath(QStringLiteral("/d/MLX_REC_1.kvc")),
              QStringLiteral("/d/MLX_REC_1.visible.json"));
    fusion::TAlignment a = fusion::FitWholeField(640, 480), b = a, c = a;
    b.offsetX = 3.25;
    b.mirror = true;
    c.fineDegrees = -12.5;
    c.quarterTurns = 3;
    TVisibleTrackAlignment kept;
    fusion::TAlignment at;
    EXPECT_FALSE(kept.At(0, at));
    ASSERT_TRUE(kept.Add(0, a));
    ASSERT_TRUE(kept.Add(1000, b));
    ASSERT_TRUE(kept.Add(1000, c));  // the same moment: the later one stands
    ASSERT_TRUE(kept.Add(5000, c));  // no change
    ASSERT_TRUE(kept.Add(9000, a));
    fusion::TAlignment bad = a;
    bad.scale = 0;
    EXPECT_FALSE(kept.Add(9500, bad));
    EXPECT_EQ(kept.Changes(), 3);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("rec.visible.json"));
    QString error;
    ASSERT_TRUE(kept.Save(path, &error)) << error.toStdString();
    TVisibleTrackAlignment read;
    ASSERT_TRUE(read.Load(path, &error)) << error.toStdString();
    for (const auto &[us, want] : std::vector<std::pair<int64_t, fusion::TAlignment>>{
             {-5, a}, {0, a}, {999, a}, {1000, c}, {8999, c}, {9000, a}, {1LL << 40, a}}) {
        ASSERT_TRUE(read.At(us, at));
        EXPECT_TRUE(at == want) << us;
    }
    const std::string head = R"({"format": "korvale-visible-track-alignment", "version": 1, "alignments": )";
    const std::string one = R"("scale": 0.05, "offsetX": 0, "offsetY": 0, "quarterTurns": 0, "fineDegrees": 0,
                               "mirror": false, "visibleWidth": 640, "visibleHeight": 480})";
    for (const std::string &json :
         {head + "[{\"us\": 5, " + one + ", {\"us\": 4, " + one + "]}", head + "[{\"us\": -1, " + one + "]}",
          head + "[{\"us\": 1.5, " + one + "]}", head + "[{" + one.substr(1) + "]}", head + "[]}",
          head + "[{\"us\": 0, \"scale\": -1" + one.substr(one.find(',')) + "]}",
          std::string(R"({"format": "korvale-visible-alignments", "version": 1, "alignments": []})"),
          std::string("{\"format\": ")}) {
        TVisibleTrackAlignment t = kept;
        EXPECT_FALSE(t.FromJson(QByteArray::fromStdString(json), &error)) << json;
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(t.Changes(), 3) << json;  // left as it was
    }
}
