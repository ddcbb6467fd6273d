// The export writers in-process: numbers under a comma locale, the page description,
// cuts, times, and files that are refused or given up leaving nothing behind.

#include "export/CsvExport.h"
#include "export/ExportCut.h"
#include "export/ExportValues.h"
#include "export/NetCdfExport.h"
#include "export/TiffExport.h"
#include "export/VideoEncoder.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <locale>
#include <sstream>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A published frame whose sensor pixel (x, y) holds 20 + x / 8 + y / 1000 + a third.
TMLX90640Published MakeFrame() {
    // Adding a third makes every pixel a value with no short decimal form. For example, (3, 2) is
    // 20 + 0.375 + 0.002 + 0.3333… = 20.71033…, so the exact comparisons after parsing fail unless
    // all significant digits are written.
    TMLX90640Published p;
    // The grid is indexed [x][y], with 32 columns of 24 sensor rows each.
    p.Pixs_Origin.assign(32, std::vector<TPixel>(24));
    for (int x = 0; x < 32; ++x)
        for (int y = 0; y < 24; ++y)
            p.Pixs_Origin[size_t(x)][size_t(y)].Temperature = 20.0 + x / 8.0 + y / 1000.0 + 1.0 / 3.0;
    // Width * Height must match the length of Temps, which is 512 * 384 = 196608 entries.
    // AFrameWithoutTheGridIsRefused changes only Width to break that match.
    p.Picture.Width = 512;
    p.Picture.Height = 384;
    p.Picture.Temps.assign(512 * 384, 21.25);
    // Ta, Vdd and Subpage are read back from the TIFF page description.
    p.Ta = 25.5;
    p.Vdd = 3.3;
    p.Subpage = 1;
    return p;
}

// Each test gets its own folder named from the process id and the test name, so neither runs nor
// tests share files. SetUp removes the folder first to clear leftovers from an earlier run that
// never reached TearDown.
struct ExportFolder : ::testing::Test {
    fs::path dir;
    void SetUp() override {
        dir = fs::temp_directory_path() / ("korvale_export_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    // This lists only the top level, in directory order. Tests that expect more than one name sort
    // the list first.
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const auto &e : fs::directory_iterator(dir))
            names.push_back(e.path().filename().string());
        return names;
    }
};

using TOpen = std::function<std::unique_ptr<TExportWriter>(const std::string &, std::string *)>;

// The three openers share one signature, so the folder tests loop over every format. TIFF and
// NetCDF get a default TExportInfo and the sensor grid, while CSV takes no info.
std::vector<std::pair<std::string, TOpen>> Writers() {
    TExportInfo info;
    return {{"tiff", [info](const std::string &p,
                            std::string *e) { return OpenTiffExport(p, info, TExportGrid::Sensor, e); }},
            {"nc", [info](const std::string &p,
                          std::string *e) { return OpenNetCdfExport(p, info, TExportGrid::Sensor, e); }},
            {"csv", [](const std::string &p, std::string *e) { return OpenCsvExport(p, e); }}};
}

// Numbers as a comma-decimal locale writes them.
struct CommaDecimals : std::numpunct<char> {
    // Only the decimal point changes, so the locale-formatted 1.5 becomes "1,5".
    char do_decimal_point() const override { return ','; }
};

}  // namespace

TEST(CsvExport, DotDecimalsAndExactValuesUnderACommaLocale) {
    // Both the C++ global locale and the C locale are switched. The C setting is copied into a
    // std::string because the pointer setlocale returns can be overwritten by its next call.
    const std::locale before = std::locale::global(std::locale(std::locale::classic(), new CommaDecimals));
    const std::string cBefore = std::setlocale(LC_ALL, nullptr);
    // If de_DE is not installed the C locale stays as it was, and the test only relies on the C++
    // locale checked by the probe.
    const bool german = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;  // where installed
    // A newly made stream takes the global locale, which shows the comma setting is in force while
    // the line is built.
    std::ostringstream probe;
    probe << 1.5;
    EXPECT_EQ(probe.str(), "1,5");  // the locale is in force

    const TMLX90640Published p = MakeFrame();
    TExportFrame frame;
    frame.Index = 7;
    frame.TimeSeconds = 0.875;
    frame.Published = &p;
    std::string line;
    ASSERT_TRUE(CsvExportLine(frame, line));
    // Both locales are restored before any parsing, because std::stod reads by the C locale and
    // under de_DE it would stop at the dot.
    std::locale::global(before);
    std::setlocale(LC_ALL, cBefore.c_str());
    (void)german;

    // Splitting on commas works only because each number keeps a dot decimal, so commas only
    // separate cells.
    std::vector<std::string> cells;
    std::istringstream in(line);
    for (std::string cell; std::getline(in, cell, ',');)
        cells.push_back(cell);
    // 770 cells means time and frame plus 32 * 24 = 768 temperatures.
    ASSERT_EQ(cells.size(), 770u);
    EXPECT_EQ(cells[0], "0.875");
    EXPECT_EQ(cells[1], "7");
    // t_ROW_COLUMN, row-major: column 3 of row 2 is cell 2 + 2 * 32 + 3.
    EXPECT_EQ(std::stod(cells[2 + 2 * 32 + 3]), p.Pixs_Origin[3][2].Temperature);
    // The last cell is 2 + 23 * 32 + 31 = 769. EXPECT_EQ on doubles passes only if the text
    // round-trips exactly.
    EXPECT_EQ(std::stod(cells[2 + 23 * 32 + 31]), p.Pixs_Origin[31][23].Temperature);
    const std::string header = CsvExportHeader();
    // "time_s,frame,t_0_0,t_0_1" is exactly 24 characters and ",t_23_30,t_23_31" is 16, so the
    // header starts at row 0 and ends at row 23, column 31.
    EXPECT_EQ(header.substr(0, 24), "time_s,frame,t_0_0,t_0_1");
    EXPECT_EQ(header.substr(header.size() - 16), ",t_23_30,t_23_31");
}

TEST(ExportValues, TimesAndShortestNumbers) {
    // The arguments are microseconds since the epoch and the offset in seconds. Here 0 with +3600
    // shows 01:00 local time.
    EXPECT_EQ(IsoLocalTime(0, 3600), "1970-01-01T01:00:00.000000+01:00");
    // One microsecond before the epoch gives the previous day's last microsecond, so negative
    // times round down rather than toward zero.
    EXPECT_EQ(IsoLocalTime(-1, 0), "1969-12-31T23:59:59.999999+00:00");
    // CfUtcTime on the next line shows this instant is 10:00:00.123456 UTC. An offset of −19800 s
    // (−5:30) gives 04:30 local.
    EXPECT_EQ(IsoLocalTime(1765620000123456, -5 * 3600 - 1800), "2025-12-13T04:30:00.123456-05:30");
    EXPECT_EQ(CfUtcTime(1765620000123456), "2025-12-13 10:00:00.123456 +00:00");
    EXPECT_EQ(ShortestText(23.5), "23.5");
    // Whole values are written without a fraction.
    EXPECT_EQ(ShortestText(-100.0), "-100");
    // For 0.1 + 0.2 only the exact round trip is checked, not the text.
    EXPECT_EQ(std::stod(ShortestText(0.1 + 0.2)), 0.1 + 0.2);
}

TEST(TiffExport, PageDescriptionIsAJsonObjectWithTheFrameAndTheModule) {
    const TMLX90640Published p = MakeFrame();
    TExportInfo info;
    info.Emissivity = 0.9;
    // As the checks below show, a true second field gives the text as a JSON string, and false
    // gives the number.
    info.Display = {{"palette", true, 0.0, "Gray"}, {"lower_limit", false, 15.0, ""}};
    TExportFrame frame;
    frame.Index = 3;
    frame.TimeSeconds = 0.375;
    frame.Published = &p;
    QJsonObject o =
        QJsonDocument::fromJson(QByteArray::fromStdString(TiffPageDescription(info, frame))).object();
    EXPECT_EQ(o["frame"].toInt(), 3);
    EXPECT_EQ(o["time_s"].toDouble(), 0.375);
    EXPECT_FALSE(o.contains("time"));  // no start known
    // "module" appears only once frame.Parameters is set.
    EXPECT_FALSE(o.contains("module"));
    EXPECT_EQ(o["emissivity"].toDouble(), 0.9);
    EXPECT_EQ(o["ta"].toDouble(), 25.5);
    EXPECT_EQ(o["vdd"].toDouble(), 3.3);
    EXPECT_EQ(o["subpage"].toInt(), 1);
    EXPECT_EQ(o["display"].toObject()["palette"].toString(), "Gray");
    EXPECT_EQ(o["display"].toObject()["lower_limit"].toDouble(), 15.0);

    // This start is 10:00:00 UTC. With +3600 and TimeSeconds 0.375, the "time" field becomes
    // 11:00:00.375000+01:00.
    info.StartUnixMicros = 1765620000000000;
    info.UtcOffsetSeconds = 3600;
    TSysParsBlock block;
    block.RefreshRate = 4;
    // The boolean FrmHalf is written as the integer 1 under "half_frames".
    block.FrmHalf = true;
    frame.Parameters = block;
    o = QJsonDocument::fromJson(QByteArray::fromStdString(TiffPageDescription(info, frame))).object();
    EXPECT_EQ(o["time"].toString(), "2025-12-13T11:00:00.375000+01:00");
    EXPECT_EQ(o["module"].toObject()["refresh_rate"].toInt(), 4);
    EXPECT_EQ(o["module"].toObject()["half_frames"].toInt(), 1);
}

TEST(ExportCut, FramesAndTimesHalfOpenEitherEndLeftOut) {
    TExportCut cut;
    ASSERT_TRUE(ParseFrameCut("5:12", cut));
    // Frame cuts are half-open: "5:12" keeps frames 5 to 11, and Past reports frame 12 onward.
    EXPECT_FALSE(cut.Contains(4, 0));
    EXPECT_TRUE(cut.Contains(5, 0));
    EXPECT_TRUE(cut.Contains(11, 0));
    EXPECT_FALSE(cut.Contains(12, 0));
    EXPECT_TRUE(cut.Past(12, 0));
    ASSERT_TRUE(ParseFrameCut("3:", cut));
    // When the end is left out, no frame is past it.
    EXPECT_TRUE(cut.Contains(1000000, 0));
    ASSERT_TRUE(ParseTimeCut(":2.5", cut));
    // When the start is left out, even negative times are included. Contains takes the frame index
    // first and the seconds second.
    EXPECT_TRUE(cut.Contains(3, -1.0));
    EXPECT_FALSE(cut.Contains(3, 2.5));
    EXPECT_TRUE(cut.Past(0, 2.5));
    // Refused frame cuts include an empty range, a reversed range, a negative frame, fractions,
    // three parts and a leading space.
    for (const char *bad : {"", ":", "5", "5:5", "9:3", "-1:4", "a:b", "1:2:3", "1.5:3", " 1:3"})
        EXPECT_FALSE(ParseFrameCut(bad, cut)) << bad;
    // Time cuts refuse NaN, infinity and empty ranges such as "1:1".
    for (const char *bad : {"", ":", "2:1", "1:1", "x:3", "nan:3", "0:inf", "1:2:3"})
        EXPECT_FALSE(ParseTimeCut(bad, cut)) << bad;
}

TEST_F(ExportFolder, AMissingFolderOrAFolderAsTargetIsRefusedWithTheName) {
    fs::create_directories(dir / "sub.out");
    for (const auto &[ext, open] : Writers()) {
        std::string error;
        // The folder "no" is never created. The error must name the full path that was asked for.
        const std::string missing = (dir / "no" / ("x." + ext)).string();
        EXPECT_EQ(open(missing, &error), nullptr);
        EXPECT_NE(error.find(missing), std::string::npos) << error;
        error.clear();
        EXPECT_EQ(open((dir / "sub.out").string(), &error), nullptr) << ext;
        EXPECT_NE(error.find("is a folder"), std::string::npos) << error;
    }
    // Neither kind of refusal leaves a file behind.
    EXPECT_EQ(Files(), std::vector<std::string>{"sub.out"});
}

TEST_F(ExportFolder, AnExportGivenUpOrWithoutFramesLeavesNothingAndKeepsAnOlderFile) {
    const TMLX90640Published p = MakeFrame();
    TExportFrame frame;
    frame.Published = &p;
    for (const auto &[ext, open] : Writers()) {
        const std::string path = (dir / ("x." + ext)).string();
        std::string error;
        {
            auto w = open(path, &error);
            ASSERT_NE(w, nullptr) << error;
            ASSERT_TRUE(w->Write(frame, &error)) << error;
            // Destroyed here: a cancelled export.
        }
        // Destroying a writer without Finish leaves no file, not even a partial one.
        EXPECT_TRUE(Files().empty()) << ext;
        auto w = open(path, &error);
        ASSERT_NE(w, nullptr);
        // Finishing with no frames fails with "No frame" and also leaves no file.
        EXPECT_FALSE(w->Finish(&error));
        EXPECT_NE(error.find("No frame"), std::string::npos) << error;
        w.reset();
        EXPECT_TRUE(Files().empty()) << ext;

        // A finished file replaces the older one only when complete.
        std::ofstream(path) << "older";
        // Reopening reuses the error string left by the earlier failure.
        w = open(path, &error);
        ASSERT_TRUE(w->Write(frame, &error) && w->Write(frame, &error)) << error;
        // After two writes the older 5-byte file is still untouched, so output does not reach the
        // path until Finish.
        EXPECT_EQ(fs::file_size(path), 5u);
        ASSERT_TRUE(w->Finish(&error)) << error;
        w.reset();
        EXPECT_GT(fs::file_size(path), 5u);
        // After Finish only the target name remains in the folder.
        EXPECT_EQ(Files(), std::vector<std::string>{"x." + ext});
        fs::remove(path);
    }
}

TEST_F(ExportFolder, AFrameWithoutTheGridIsRefused) {
    TMLX90640Published empty;
    TExportFrame frame;
    frame.Index = 4;
    frame.Published = &empty;
    for (const auto &[ext, open] : Writers()) {
        std::string error;
        auto w = open((dir / ("x." + ext)).string(), &error);
        ASSERT_NE(w, nullptr) << error;
        EXPECT_FALSE(w->Write(frame, &error));
        EXPECT_NE(error.find("Frame 4"), std::string::npos) << error;
    }
    std::string error;
    // The picture grid checks the frame's Picture instead of the sensor grid.
    auto picture = OpenTiffExport((dir / "p.tif").string(), TExportInfo(), TExportGrid::Picture, &error);
    const TMLX90640Published p = MakeFrame();
    // Width 256 with 512 * 384 temperatures no longer matches, so the write is refused.
    TMLX90640Published wrongSize = p;
    wrongSize.Picture.Width = 256;
    frame.Published = &wrongSize;
    EXPECT_FALSE(picture->Write(frame, &error));
    frame.Published = &p;
    EXPECT_TRUE(picture->Write(frame, &error)) << error;
    EXPECT_TRUE(picture->Finish(&error)) << error;
}

TEST(CsvExport, AFullDiskFailsTheFinishWithItsReason) {
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    std::string error;
    // The open succeeds because nothing is flushed yet. The disk-full error shows up at a later
    // write or at Finish.
    auto w = OpenCsvExport("/dev/full", &error);
    ASSERT_NE(w, nullptr) << error;  // the header waits in the buffer
    const TMLX90640Published p = MakeFrame();
    TExportFrame frame;
    frame.Published = &p;
    bool written = true;
    // The loop stops at the first failed write.
    for (int i = 0; i < 200 && written; ++i)
        written = w->Write(frame, &error);
    // If a write already failed, Finish is never called and the error comes from that write.
    EXPECT_FALSE(written && w->Finish(&error));
    // The message must name both the path and the system's text for ENOSPC.
    EXPECT_NE(error.find("/dev/full"), std::string::npos) << error;
    EXPECT_NE(error.find(std::strerror(ENOSPC)), std::string::npos) << error;
}

TEST_F(ExportFolder, VideoRefusesWhatItCannotEncodeAndMovesTimesThatGoBack) {
    // The extension is matched without regard to case.
    EXPECT_EQ(VideoFormatOfPath("a/b.MP4"), TVideoFormat::Mp4);
    EXPECT_EQ(VideoFormatOfPath("b.gif"), TVideoFormat::Gif);
    EXPECT_FALSE(VideoFormatOfPath("b.avi"));
    // Only the last path component counts, so a folder named .mp4 does not make a video.
    EXPECT_FALSE(VideoFormatOfPath("dir.mp4/b"));

    std::string error;
    TVideoEncoder odd;
    // 611 x 400 is refused as MP4, and the message repeats the size.
    EXPECT_FALSE(odd.Open((dir / "odd.mp4").string(), TVideoFormat::Mp4, 611, 400, &error));
    EXPECT_NE(error.find("611 x 400"), std::string::npos) << error;
    TVideoEncoder none;
    ASSERT_TRUE(none.Open((dir / "none.gif").string(), TVideoFormat::Gif, 64, 48, &error)) << error;
    // Finishing with no frames added fails.
    EXPECT_FALSE(none.Finish(&error));

    for (const char *name : {"v.mp4", "v.gif"}) {
        TVideoEncoder video;
        const auto format = *VideoFormatOfPath(name);
        ASSERT_TRUE(video.Open((dir / name).string(), format, 64, 48, &error)) << error;
        std::vector<uint8_t> rgb(64 * 48 * 3);
        for (int i = 0; i < 10; ++i) {
            // Each frame gets its own fill value, from 0 to 225, so every picture differs.
            std::fill(rgb.begin(), rgb.end(), uint8_t(i * 25));
            // Frames 5 and 6 share a time: the second is left out.
            ASSERT_TRUE(video.AddFrame(rgb.data(), 64 * 3, i == 6 ? 0.625 : i * 0.125, &error)) << error;
        }
        EXPECT_EQ(fs::exists(dir / name), false);  // not before Finish
        ASSERT_TRUE(video.Finish(&error)) << error;
        // Ten frames were given and the one repeating frame 5's time is dropped, leaving 9.
        EXPECT_EQ(video.Frames(), 9);
        // More than 100 bytes shows real frames were encoded, not just an empty container.
        EXPECT_GT(fs::file_size(dir / name), 100u);
    }
    std::vector<std::string> names = Files();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"v.gif", "v.mp4"}));
}

// Frames come evenly spaced over one second at the given rate, and the encoder thins them to what
// each format can show.
TEST_F(ExportFolder, VideoKeepsAtMostWhatPlayersShowEvenly) {
    struct TCase {
        const char *name;
        double rate;  // pictures a second handed over, for one second
        int kept;
    };
    // A GIF shows at most 50 a second (delays of 2/100 s), an MP4 at most 60.
    for (const TCase &c : {TCase{"fast.gif", 512, 50}, TCase{"fast.mp4", 512, 60}, TCase{"64.gif", 64, 50},
                           TCase{"64.mp4", 64, 60}, TCase{"8.gif", 8, 8}, TCase{"8.mp4", 8, 8}}) {
        std::string error;
        TVideoEncoder video;
        ASSERT_TRUE(video.Open((dir / c.name).string(), *VideoFormatOfPath(c.name), 64, 48, &error)) << error;
        std::vector<uint8_t> rgb(64 * 48 * 3);
        for (int i = 0; i < int(c.rate); ++i) {
            std::fill(rgb.begin(), rgb.end(), uint8_t(i));
            // The time of frame i is i / rate. For example, at rate 8 the times are 0, 0.125, …,
            // 0.875, all kept.
            ASSERT_TRUE(video.AddFrame(rgb.data(), 64 * 3, i / c.rate, &error)) << error;
        }
        ASSERT_TRUE(video.Finish(&error)) << error;
        // A tolerance of one frame allows for how even thinning rounds.
        EXPECT_NEAR(video.Frames(), c.kept, 1) << c.name;
    }
}
