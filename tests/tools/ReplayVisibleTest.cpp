// korvale-replay --visible: a recording with a visible track beside it has the track's
// frame of each moment fused into its pictures (never into its temperatures); one
// without a track is refused with status 2 before anything is written.

#include "session/VisibleTrack.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct TRun {
    int status = -1;
    std::string out;
    std::string err;
};

TRun RunCommand(const std::string &command, const fs::path &dir) {
    const fs::path outFile = dir / "stdout.txt", errFile = dir / "stderr.txt";
    TRun r;
    const int raw = std::system((command + " >" + outFile.string() + " 2>" + errFile.string()).c_str());
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::ifstream o(outFile), e(errFile);
    std::stringstream so, se;
    so << o.rdbuf();
    se << e.rdbuf();
    r.out = so.str();
    r.err = se.str();
    return r;
}

std::string ReadAll(const fs::path &file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The colour at the centre of a binary PPM.
struct TRgb {
    int r = -1, g = -1, b = -1;
};
TRgb PpmCentre(const fs::path &file) {
    std::ifstream in(file, std::ios::binary);
    std::string magic;
    int w = 0, h = 0, max = 0;
    in >> magic >> w >> h >> max;
    in.get();
    std::vector<unsigned char> data(size_t(w) * h * 3);
    in.read(reinterpret_cast<char *>(data.data()), std::streamsize(data.size()));
    if (magic != "P6" || !in)
        return {};
    const size_t at = (size_t(h / 2) * w + w / 2) * 3;
    return {data[at], data[at + 1], data[at + 2]};
}

// The frame times of a --csv export (time_s,frame,...) by frame number.
std::map<int, double> CsvTimes(const fs::path &file) {
    std::ifstream in(file);
    std::map<int, double> times;
    std::string line;
    std::getline(in, line);  // the header
    while (std::getline(in, line)) {
        const size_t comma = line.find(',');
        times[std::stoi(line.substr(comma + 1))] = std::stod(line.substr(0, comma));
    }
    return times;
}

constexpr int64_t kFirstUs = 300000;   // the camera's first frame
constexpr int64_t kSwitchUs = 700000;  // the camera turns from blue to green here

struct ReplayVisible : ::testing::Test {
    fs::path dir;
    void SetUp() override {
        dir = fs::temp_directory_path() / ("korvale_replay_visible_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        const TRun r = RunCommand(std::string(KORVALE_SIM_EXE) + " --record " + (dir / "rec.kvc").string() +
                                      " --frames 12 --noise 0",
                                  dir);
        ASSERT_EQ(r.status, 0) << r.err;
    }
    void TearDown() override { fs::remove_all(dir); }

    // A camera beside the recording: blue, then green from kSwitchUs, ten frames a
    // second for 30 s from kFirstUs on.
    void WriteTrack() {
        TVisibleTrackWriter writer;
        QString error;
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(writer.Open(VisibleTrackPath(QString::fromStdString((dir / "rec.kvc").string())), 64, 48,
                                start, &error))
            << error.toStdString();
        for (int64_t us = kFirstUs; us < 30000000; us += 100000) {
            TVisibleFrame f;
            f.width = 64;
            f.height = 48;
            f.rgb.resize(64 * 48 * 3);
            for (size_t i = 0; i < f.rgb.size(); i += 3) {
                f.rgb[i + 1] = us < kSwitchUs ? 0 : 220;
                f.rgb[i + 2] = us < kSwitchUs ? 220 : 0;
            }
            f.arrival = start + std::chrono::microseconds(us);
            ASSERT_TRUE(writer.Write(f, &error)) << error.toStdString();
        }
        ASSERT_TRUE(writer.Close(&error)) << error.toStdString();
    }
    TRun Replay(const std::string &args) {
        return RunCommand(std::string(KORVALE_REPLAY_EXE) + " " + args + " " + (dir / "rec.kvc").string(),
                          dir);
    }
};

}  // namespace

TEST_F(ReplayVisible, TheTracksFrameOfEachMomentIsFusedIntoThePicturesOnly) {
    WriteTrack();
    const TRun plain = Replay("--ppm " + (dir / "plain").string() + " --temps " + (dir / "plainT").string());
    ASSERT_EQ(plain.status, 0) << plain.err;
    const TRun fused = Replay("--visible --fusion visible --ppm " + (dir / "fused").string() + " --temps " +
                              (dir / "fusedT").string() + " --csv " + (dir / "times.csv").string());
    ASSERT_EQ(fused.status, 0) << fused.err;
    EXPECT_EQ(fused.out, plain.out);  // the same CSV lines: readings are the thermal ones

    const std::map<int, double> times = CsvTimes(dir / "times.csv");
    ASSERT_GE(times.size(), 4u);
    int blue = 0, green = 0, thermal = 0;
    for (const auto &entry : fs::directory_iterator(dir / "fused")) {
        const std::string name = entry.path().filename().string();
        const int index = std::stoi(name.substr(6, 5));  // frame_00042.ppm
        // Temperatures bit for bit the same with the camera fused in.
        EXPECT_EQ(ReadAll(dir / "fusedT" / (name.substr(0, 11) + ".txt")),
                  ReadAll(dir / "plainT" / (name.substr(0, 11) + ".txt")));
        ASSERT_TRUE(times.count(index)) << name;
        const TRgb c = PpmCentre(entry.path());
        const int64_t us = int64_t(times.at(index) * 1e6 + 0.5);
        SCOPED_TRACE(name + " at " + std::to_string(us) + " us");
        if (us < kFirstUs) {
            // Before the camera's first frame: the thermal picture as without it.
            EXPECT_EQ(ReadAll(entry.path()), ReadAll(dir / "plain" / name));
            ++thermal;
        } else if (us < kSwitchUs) {
            EXPECT_TRUE(c.b > 180 && c.g < 50 && c.r < 50) << c.r << "," << c.g << "," << c.b;
            ++blue;
        } else {
            EXPECT_TRUE(c.g > 180 && c.b < 50 && c.r < 50) << c.r << "," << c.g << "," << c.b;
            ++green;
        }
    }
    // The video too: the camera's frames change it.
    const TRun video = Replay("--visible --fusion visible --video " + (dir / "fused.gif").string());
    ASSERT_EQ(video.status, 0) << video.err;
    const TRun thermalVideo = Replay("--video " + (dir / "plain.gif").string());
    ASSERT_EQ(thermalVideo.status, 0) << thermalVideo.err;
    EXPECT_GT(fs::file_size(dir / "fused.gif"), 0u);
    EXPECT_NE(ReadAll(dir / "fused.gif"), ReadAll(dir / "plain.gif"));
    // korvale-sim records 8 frames a second: each part of the track is met.
    EXPECT_GT(thermal, 0);
    EXPECT_GT(blue, 0);
    EXPECT_GT(green, 0);
}

TEST_F(ReplayVisible, ARecordingWithoutATrackIsRefusedBeforeAnythingIsWritten) {
    const TRun r = Replay("--visible --jpeg " + (dir / "pictures").string());
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("has no visible track"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("rec.visible.mkv"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "pictures"));
    EXPECT_TRUE(r.out.empty());

    // Options that make no sense: refused as a bad command line.
    for (const std::string &bad : {std::string("--visible"), std::string("--fusion blend --jpeg x"),
                                   std::string("--visible --jpeg x --fusion sepia"),
                                   std::string("--visible --jpeg x --fusion-amount 101")}) {
        const TRun b = Replay(bad);
        EXPECT_EQ(b.status, 2) << bad;
        EXPECT_FALSE(b.err.empty()) << bad;
    }
}

// A recording whose alignment was kept beside its track is fused with the alignment of
// each moment (here the camera first covers only the field's upper right, then its
// middle), not stretched over the whole field; a damaged alignment file is refused.
TEST_F(ReplayVisible, TheRecordedAlignmentOfEachMomentPlacesTheCamera) {
    WriteTrack();
    TVisibleTrackAlignment recorded;
    fusion::TAlignment corner = fusion::FitWholeField(64, 48);
    corner.scale = 0.25;  // 16 x 12 sensor pixels
    corner.offsetX = 20;
    fusion::TAlignment middle = corner;
    middle.offsetX = 14;
    middle.offsetY = 10;
    ASSERT_TRUE(recorded.Add(0, corner));
    ASSERT_TRUE(recorded.Add(kSwitchUs, middle));
    const QString side = VisibleAlignmentPath(QString::fromStdString((dir / "rec.kvc").string()));
    EXPECT_EQ(side.toStdString(), (dir / "rec.visible.json").string());
    QString error;
    ASSERT_TRUE(recorded.Save(side, &error)) << error.toStdString();
    const std::string capture = ReadAll(dir / "rec.kvc");

    const TRun fused = Replay("--visible --fusion visible --ppm " + (dir / "fused").string() + " --csv " +
                              (dir / "times.csv").string());
    ASSERT_EQ(fused.status, 0) << fused.err;
    EXPECT_EQ(ReadAll(dir / "rec.kvc"), capture);  // the recording's bytes as they were
    const std::map<int, double> times = CsvTimes(dir / "times.csv");
    int outside = 0, inside = 0;
    for (const auto &entry : fs::directory_iterator(dir / "fused")) {
        const std::string name = entry.path().filename().string();
        const int64_t us = int64_t(times.at(std::stoi(name.substr(6, 5))) * 1e6 + 0.5);
        if (us < kFirstUs)
            continue;
        const TRgb c = PpmCentre(entry.path());
        SCOPED_TRACE(name + " at " + std::to_string(us) + " us");
        if (us < kSwitchUs) {
            // The centre lies outside the camera's picture: nothing of it there.
            EXPECT_TRUE(c.r == 0 && c.g == 0 && c.b == 0) << c.r << "," << c.g << "," << c.b;
            ++outside;
        } else {
            EXPECT_TRUE(c.g > 180 && c.b < 50 && c.r < 50) << c.r << "," << c.g << "," << c.b;
            ++inside;
        }
    }
    EXPECT_GT(outside, 0);
    EXPECT_GT(inside, 0);

    // A damaged alignment file: refused with a message before anything is written.
    {
        std::ofstream damaged(side.toStdString(), std::ios::trunc);
        damaged << "{\"format\": \"korvale-visible-track-alignment\", \"version\": 1, \"alignments\": "
                   "[{\"us\": 0}]}";
    }
    const TRun bad = Replay("--visible --jpeg " + (dir / "pictures").string());
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("alignment"), std::string::npos) << bad.err;
    EXPECT_FALSE(fs::exists(dir / "pictures"));
}
