// korvale-replay as a program: a noiseless session recorded by korvale-sim comes
// back as the temperatures the virtual module rendered; files, standard input and
// error exits.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Outcome of one command: its exit code, or -1 if it did not exit normally, and the text of both
// output streams.
struct TRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs a shell command line, capturing standard output and standard error.
TRun RunCommand(const std::string &command, const fs::path &dir) {
    const fs::path outFile = dir / "stdout.txt", errFile = dir / "stderr.txt";
    // The shell redirects both streams into files in dir, replaced on each call and read back
    // whole afterwards.
    const std::string line = command + " >" + outFile.string() + " 2>" + errFile.string();
    TRun r;
    const int raw = std::system(line.c_str());
    // A command ended by a signal has no exit code and reports -1.
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::ifstream o(outFile), e(errFile);
    std::stringstream so, se;
    so << o.rdbuf();
    se << e.rdbuf();
    r.out = so.str();
    r.err = se.str();
    return r;
}

// Reads whitespace-separated numbers until the first token that is not one, so a comma-separated
// line would stop after its first field.
std::vector<double> ReadNumbers(const fs::path &file) {
    std::ifstream in(file);
    std::vector<double> v;
    double x;
    while (in >> x)
        v.push_back(x);
    return v;
}

// Splits on newlines; a last line without one is kept, and empty text gives no lines.
std::vector<std::string> Lines(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    return lines;
}

struct ReplayCli : ::testing::Test {
    fs::path dir;
    void SetUp() override {
        // The name joins process id and test name, so runs and tests do not share a folder; a
        // leftover one is removed before it is made again.
        dir = fs::temp_directory_path() / ("korvale_replay_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string Replay() const { return std::string(KORVALE_REPLAY_EXE); }
    void Record(const std::string &args, const std::string &name, int frames) {
        // Records with noise off and writes the rendered temperatures of each frame into
        // name.truth, which WorstError reads; extra scene options come last.
        const TRun r = RunCommand(std::string(KORVALE_SIM_EXE) + " --record " + (dir / name).string() +
                                      " --frames " + std::to_string(frames) + " --noise 0 --truth " +
                                      (dir / (name + ".truth")).string() + " " + args,
                                  dir);
        // A fatal assertion here returns only from Record; the calling test carries on.
        ASSERT_EQ(r.status, 0) << r.err;
    }
    // Largest difference from the truth over frames 1.. (frame 0, with only one
    // subpage measured, gives no picture), with the displayed grid mirrored or not.
    double WorstError(const std::string &name, const fs::path &temps, int frames, bool mirrored) {
        double worst = 0;
        for (int n = 1; n < frames; ++n) {
            char file[32];
            std::snprintf(file, sizeof file, "frame_%05d.txt", n);
            const auto shown = ReadNumbers(temps / file);
            const auto truth = ReadNumbers(dir / (name + ".truth") / file);
            EXPECT_EQ(shown.size(), 768u);
            EXPECT_EQ(truth.size(), 768u);
            // A wrong count returns 1e9 so the caller's bound fails plainly instead of reading
            // past the vectors.
            if (shown.size() != 768 || truth.size() != 768)
                return 1e9;
            for (int p = 0; p < 768; ++p) {
                // Mirroring reverses the columns within each 32-pixel row: p = 33, row 1 column 1,
                // maps to q = 32 + 30 = 62.
                const int q = mirrored ? 32 * (p / 32) + 31 - p % 32 : p;
                worst = std::max(worst, std::fabs(shown[q] - truth[p]));
            }
        }
        return worst;
    }
};

}  // namespace

TEST_F(ReplayCli, NoiselessSessionMatchesTheRenderedTemperatures) {
    Record("--scene ramp", "ramp.bin", 8);
    // --mirror 0 keeps the grid as recorded, matching WorstError's false below; every kind of
    // output goes to its own folder.
    const TRun r =
        RunCommand(Replay() + " --header --mirror 0 --emissivity 1 --temps " + (dir / "t").string() +
                       " --picture-temps " + (dir / "p").string() + " --ppm " + (dir / "m").string() +
                       " --jpeg " + (dir / "j").string() + " " + (dir / "ramp.bin").string(),
                   dir);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto lines = Lines(r.out);
    // Frame 0 carries one subpage: half its field was never measured, so it gives no
    // line and no file; the others keep their numbers in the recording.
    ASSERT_EQ(lines.size(), 8u);
    // With --header the first line names the columns, then frames 1 to 7 follow: 8 lines for 8
    // recorded frames.
    EXPECT_EQ(lines[0], "index,type,subpage,vdd,ta,min,max,avg,lower,upper");
    EXPECT_EQ(lines[1].substr(0, 8), "1,FRM,1,");
    EXPECT_EQ(lines[7].substr(0, 8), "7,FRM,1,");
    for (const char *folder : {"t", "p", "m", "j"})
        for (const char *file : {"frame_00000.txt", "frame_00000.ppm", "frame_00000.jpg"})
            EXPECT_FALSE(fs::exists(dir / folder / file)) << folder << "/" << file;
    EXPECT_LT(WorstError("ramp.bin", dir / "t", 8, false), 0.1);

    // Files of every kind, for every frame.
    EXPECT_EQ(fs::file_size(dir / "m" / "frame_00007.ppm"), 15u + 512u * 384u * 3u);
    // Frame 7's PPM holds 15 header bytes plus three per pixel of a 512 by 384 picture; here the
    // P6 magic is checked.
    std::ifstream ppm(dir / "m" / "frame_00001.ppm", std::ios::binary);
    std::string magic, size;
    ppm >> magic;
    EXPECT_EQ(magic, "P6");
    std::ifstream jpg(dir / "j" / "frame_00007.jpg", std::ios::binary);
    unsigned char soi[2] = {};
    jpg.read(reinterpret_cast<char *>(soi), 2);
    EXPECT_EQ(soi[0], 0xFF);
    EXPECT_EQ(soi[1], 0xD8);
    // Picture temperatures give one number per displayed pixel, 384 by 512; 511 spaces on the
    // first line make each line a row of 512.
    const auto picture = ReadNumbers(dir / "p" / "frame_00003.txt");
    EXPECT_EQ(picture.size(), 384u * 512u);
    std::ifstream pt(dir / "p" / "frame_00003.txt");
    std::string firstLine;
    std::getline(pt, firstLine);
    EXPECT_EQ(std::count(firstLine.begin(), firstLine.end(), ' '), 511);
}

TEST_F(ReplayCli, HalfFramesMirroredAndFromStandardInput) {
    // --set 11,1 passes parameter 11, which selects half frames as in the module tests.
    Record("--scene hotspot --set 11,1", "half.bin", 6);
    const TRun file = RunCommand(Replay() + " --emissivity 1 --temps " + (dir / "t").string() + " " +
                                     (dir / "half.bin").string(),
                                 dir);
    ASSERT_EQ(file.status, 0) << file.err;
    const auto lines = Lines(file.out);
    ASSERT_EQ(lines.size(), 5u);  // the first half frame alone measures half the field
    // Without --header the first line is frame 1, an FR1 half frame of subpage 1, then an FR0 of
    // subpage 0.
    EXPECT_EQ(lines[0].substr(0, 8), "1,FR1,1,");
    EXPECT_EQ(lines[1].substr(0, 8), "2,FR0,0,");
    // Without --mirror the displayed grid comes out mirrored, so WorstError is told true.
    EXPECT_LT(WorstError("half.bin", dir / "t", 6, true), 0.1);

    // A dash reads the recording from standard input; its lines must equal those read from the
    // file.
    const TRun piped = RunCommand(Replay() + " --emissivity 1 - < " + (dir / "half.bin").string(), dir);
    ASSERT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.out, file.out);
}

TEST_F(ReplayCli, CaptureFilesAndRawStreamsReplayAlikeAndACutCaptureUpToTheCut) {
    // The same scene as a capture file and as a raw stream must replay to identical lines, 4 for 5
    // frames.
    Record("--scene ramp", "s.kvc", 5);
    Record("--scene ramp --raw", "s.raw", 5);
    const TRun capture = RunCommand(Replay() + " " + (dir / "s.kvc").string(), dir);
    const TRun raw = RunCommand(Replay() + " " + (dir / "s.raw").string(), dir);
    ASSERT_EQ(capture.status, 0) << capture.err;
    ASSERT_EQ(raw.status, 0) << raw.err;
    EXPECT_EQ(Lines(capture.out).size(), 4u);
    EXPECT_EQ(capture.out, raw.out);
    // Only the capture describes its header on standard error, with a count of 7 chunks for this
    // recording.
    EXPECT_NE(capture.err.find("capture started "), std::string::npos) << capture.err;
    EXPECT_NE(capture.err.find(", 7 chunks"), std::string::npos) << capture.err;
    EXPECT_TRUE(raw.err.empty()) << raw.err;  // a raw stream has no header to tell of

    // Cut in the middle of the fourth frame's record: three frames, the first withheld,
    // and where it stopped.
    const auto size = fs::file_size(dir / "s.kvc");
    fs::copy_file(dir / "s.kvc", dir / "cut.kvc");
    // The cut copy still exits 0, yields only the first two lines of the raw replay and reports
    // the truncation after 5 chunks.
    fs::resize_file(dir / "cut.kvc", size - 1748 - 16 - 500);
    const TRun cut = RunCommand(Replay() + " " + (dir / "cut.kvc").string(), dir);
    ASSERT_EQ(cut.status, 0) << cut.err;
    const auto lines = Lines(cut.out);
    ASSERT_EQ(lines.size(), 2u);
    const auto rawLines = Lines(raw.out);
    EXPECT_EQ(lines, std::vector<std::string>(rawLines.begin(), rawLines.begin() + 2));
    EXPECT_NE(cut.err.find("truncated after 5 chunks at byte offset"), std::string::npos) << cut.err;

    // A capture of a later version is refused.
    std::vector<char> bytes(size);
    std::ifstream(dir / "s.kvc", std::ios::binary).read(bytes.data(), long(size));
    // Byte 8 is read as the capture version, as the message naming version 9 shows; the refusal
    // exits 1 with nothing on standard output.
    bytes[8] = 9;
    std::ofstream(dir / "v9.kvc", std::ios::binary).write(bytes.data(), long(size));
    const TRun later = RunCommand(Replay() + " " + (dir / "v9.kvc").string(), dir);
    EXPECT_EQ(later.status, 1);
    EXPECT_NE(later.err.find("version 9 is not supported"), std::string::npos) << later.err;
    EXPECT_TRUE(later.out.empty());
}

TEST_F(ReplayCli, BadOptionsAndUnreadableFilesFailWithAMessage) {
    // A bad option exits 2 and names the option with the usage on standard error; files that
    // cannot be read or written exit 1.
    const TRun bad = RunCommand(Replay() + " --palette 19 x.bin", dir);
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("--palette 19"), std::string::npos) << bad.err;
    EXPECT_NE(bad.err.find("usage:"), std::string::npos);

    const TRun missing = RunCommand(Replay() + " " + (dir / "nothing.bin").string(), dir);
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("nothing.bin"), std::string::npos) << missing.err;
    EXPECT_TRUE(missing.out.empty());

    // A plain file named blocker stands where --ppm needs a folder, so writing pictures fails with
    // a message naming it.
    std::ofstream(dir / "blocker") << "a file where a folder should go";
    Record("--scene ramp", "r.bin", 2);
    const TRun blocked =
        RunCommand(Replay() + " --ppm " + (dir / "blocker").string() + " " + (dir / "r.bin").string(), dir);
    EXPECT_EQ(blocked.status, 1);
    EXPECT_NE(blocked.err.find("blocker"), std::string::npos) << blocked.err;

    // --help exits 0 and prints the usage on standard output.
    const TRun help = RunCommand(Replay() + " --help", dir);
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--picture-temps"), std::string::npos);
}

namespace {

// Whole file as bytes, empty if it cannot be opened.
std::string FileText(const fs::path &file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

// The same recording replayed at every vector target KORVALE_SIMD names gives the
// same lines, temperatures and pictures, byte for byte; a value
// the program does not know is refused on stderr and the replay still runs (at the
// best target).
TEST_F(ReplayCli, EveryVectorTargetGivesTheSameFilesAndAnUnknownOneIsRefused) {
    Record("--scene hotspot", "s.bin", 3);
    // baseline comes first, so want holds its outputs before any other target is compared; widest
    // is a value the program does not know.
    const std::string values[] = {"baseline", "sse4", "avx2", "avx512", "widest"};
    std::string want[3];
    for (const std::string &value : values) {
        SCOPED_TRACE("KORVALE_SIMD=" + value);
        const fs::path out = dir / value;
        const TRun r = RunCommand("KORVALE_SIMD=" + value + " " + Replay() + " --header --temps " +
                                      (out / "t").string() + " --ppm " + (out / "m").string() + " " +
                                      (dir / "s.bin").string(),
                                  dir);
        ASSERT_EQ(r.status, 0) << r.err;
        // An unknown value is reported with the accepted list, and the replay still exits 0.
        if (value == "widest") {
            EXPECT_NE(r.err.find("KORVALE_SIMD=widest is not one of baseline, sse4, avx2, avx512; using"),
                      std::string::npos)
                << r.err;
        } else if (r.err.find("more than this processor runs") == std::string::npos) {
            EXPECT_EQ(r.err.find("KORVALE_SIMD="), std::string::npos) << r.err;
        }
        const std::string got[3] = {r.out, FileText(out / "t" / "frame_00002.txt"),
                                    FileText(out / "m" / "frame_00002.ppm")};
        // Both files must be non-empty, so two missing outputs cannot pass as equal.
        EXPECT_EQ(got[1].empty() || got[2].empty(), false);
        if (value == "baseline") {
            for (int k = 0; k < 3; ++k)
                want[k] = got[k];
        } else {
            for (int k = 0; k < 3; ++k)
                EXPECT_TRUE(got[k] == want[k]) << "output " << k << " differs from the baseline's";
        }
    }
}

// The same recording in °C, °F and K, with and without a correction: every printed
// and written temperature agrees, the files say their unit and the correction, and
// the named palettes and the histogram range are taken by name.
TEST_F(ReplayCli, UnitsCorrectionPalettesAndTheHistogramRange) {
    Record("--scene hotspot", "h.bin", 4);
    struct TOut {
        std::vector<std::vector<double>> lines;  // the printed numbers from vdd on
        std::vector<double> temps, csv;
        std::string tiff, csvHeader;
    };
    // Runs one replay writing temperatures, CSV and TIFF under tag, then gathers the printed
    // numbers, frame 2's temperatures, the CSV header and first data row, and the TIFF bytes.
    const auto run = [&](const std::string &opts, const std::string &tag) {
        TOut o;
        const fs::path t = dir / ("t" + tag);
        const TRun r = RunCommand(Replay() + " " + opts + " --temps " + t.string() + " --csv " +
                                      (dir / (tag + ".csv")).string() + " --tiff " +
                                      (dir / (tag + ".tif")).string() + " " + (dir / "h.bin").string(),
                                  dir);
        EXPECT_EQ(r.status, 0) << opts << ": " << r.err;
        for (const std::string &l : Lines(r.out)) {
            std::vector<double> v;
            std::istringstream in(l);
            std::string field;
            // Fields 0 to 2 (index, type, subpage) are skipped; the rest are vdd, ta, min, max,
            // avg, lower, upper.
            for (int i = 0; std::getline(in, field, ','); ++i)
                if (i >= 3)
                    v.push_back(std::stod(field));
            o.lines.push_back(v);
        }
        o.temps = ReadNumbers(t / "frame_00002.txt");
        std::ifstream csv(dir / (tag + ".csv"));
        std::getline(csv, o.csvHeader);
        std::string line;
        std::getline(csv, line);
        // Commas become spaces so every field is read: time, frame and 768 temperatures, 770
        // numbers in all.
        std::replace(line.begin(), line.end(), ',', ' ');
        std::istringstream in(line);
        for (double x; in >> x;)
            o.csv.push_back(x);
        std::ifstream tif(dir / (tag + ".tif"), std::ios::binary);
        std::stringstream bytes;
        bytes << tif.rdbuf();
        o.tiff = bytes.str();
        return o;
    };
    const TOut c = run("--palette iron", "c");
    // The palette is given as iron, Iron and 13; the temperatures compared below do not depend on
    // it, and only c's TIFF is checked for the name Iron.
    const TOut f = run("--palette Iron --unit F", "f");
    const TOut k = run("--palette 13 --unit K", "k");
    const TOut corr = run("--palette iron --unit F --offset 1.5 --gain 1.02", "o");
    ASSERT_EQ(c.lines.size(), 3u);
    ASSERT_EQ(f.lines.size(), c.lines.size());
    ASSERT_EQ(c.temps.size(), 768u);
    ASSERT_EQ(c.csv.size(), 770u);
    ASSERT_EQ(f.temps.size(), 768u);
    ASSERT_EQ(k.csv.size(), 770u);
    ASSERT_EQ(corr.csv.size(), 770u);
    // 20 °C gives 20 × 1.8 + 32 = 68 °F.
    const auto toF = [](double v) { return v * 1.8 + 32.0; };
    for (size_t i = 0; i < c.lines.size(); ++i) {
        // vdd stays; ta, min, max, avg, lower, upper in the unit.
        EXPECT_DOUBLE_EQ(f.lines[i][0], c.lines[i][0]);
        for (size_t j = 1; j < c.lines[i].size(); ++j) {
            EXPECT_NEAR(f.lines[i][j], toF(c.lines[i][j]), 1e-9) << i << "," << j;
            EXPECT_NEAR(k.lines[i][j], c.lines[i][j] + 273.15, 1e-9) << i << "," << j;
            // The correction applies in Celsius before the unit: 20 °C becomes 1.02 × 20 + 1.5 =
            // 21.9 °C, printed as 71.42 °F.
            EXPECT_NEAR(corr.lines[i][j], toF(1.02 * c.lines[i][j] + 1.5), 1e-9) << i << "," << j;
        }
    }
    for (size_t p = 0; p < 768; ++p) {
        EXPECT_NEAR(f.temps[p], toF(c.temps[p]), 1e-9);
        // CSV fields 0 and 1 are time and frame, so pixel p is field p + 2.
        EXPECT_NEAR(k.csv[p + 2], c.csv[p + 2] + 273.15, 1e-9);
        EXPECT_NEAR(corr.csv[p + 2], toF(1.02 * c.csv[p + 2] + 1.5), 1e-9);
    }
    // Column names carry a unit suffix only for °F and K.
    EXPECT_EQ(c.csvHeader.substr(0, 19), "time_s,frame,t_0_0,");
    EXPECT_EQ(f.csvHeader.substr(0, 24), "time_s,frame,t_0_0_degF,");
    EXPECT_EQ(k.csvHeader.substr(0, 21), "time_s,frame,t_0_0_K,");
    EXPECT_NE(c.tiff.find("\"unit\":\"degree_Celsius\""), std::string::npos);
    EXPECT_NE(f.tiff.find("\"unit\":\"degree_Fahrenheit\""), std::string::npos);
    EXPECT_NE(k.tiff.find("\"unit\":\"K\""), std::string::npos);
    EXPECT_NE(c.tiff.find("\"palette\":\"Iron\""), std::string::npos);
    EXPECT_NE(corr.tiff.find("\"correction_offset\":1.5"), std::string::npos);
    EXPECT_NE(corr.tiff.find("\"correction_gain\":1.02"), std::string::npos);
    // Without a correction the TIFF still records an offset of 0.
    EXPECT_NE(c.tiff.find("\"correction_offset\":0"), std::string::npos);

    // The histogram range: inside min .. max and narrower than the automatic one;
    // LO:HI in the unit chosen.
    const TOut h = run("--range histogram --clip 2", "hist");
    const TOut a = run("--auto", "auto");
    const TOut fixedF = run("--unit F --range 50:95", "fixed");
    ASSERT_EQ(h.lines.size(), 3u);
    for (size_t i = 0; i < h.lines.size(); ++i) {
        const auto &l = h.lines[i];  // vdd, ta, min, max, avg, lower, upper
        // Fields 5 and 6 are lower and upper, 2 and 3 min and max: histogram bounds lie within a
        // degree of min..max and span less than the automatic ones.
        EXPECT_LT(l[6] - l[5], a.lines[i][6] - a.lines[i][5]);
        EXPECT_GE(l[5], l[2] - 1.0);
        EXPECT_LE(l[6], l[3] + 1.0);
        // A fixed range given in °F is printed exactly as given, 50 and 95.
        EXPECT_NEAR(fixedF.lines[i][5], 50.0, 1e-9);
        EXPECT_NEAR(fixedF.lines[i][6], 95.0, 1e-9);
    }
    EXPECT_NE(h.tiff.find("\"range\":\"histogram\""), std::string::npos);
}
