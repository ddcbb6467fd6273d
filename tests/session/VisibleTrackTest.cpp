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
