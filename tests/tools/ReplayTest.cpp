// korvale-replay's parts: option parsing, display settings, capture splitting and
// the replay session over synthesised frames.

#include "link/LinkTestSupport.h"
#include "pipeline/PipelineBuffers.h"
#include "replay/ReplayOptions.h"
#include "replay/ReplaySession.h"
#include "replay/ReplaySplit.h"
#include "replay/ReplayWriters.h"
#include "sim/SyntheticSensor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Takes the arguments by value so that brace lists can be passed straight in; the error pointer
// defaults to null for cases that only check the result.
TParseResult Parse(std::vector<std::string> args, TReplayOptions &o, std::string *error = nullptr) {
    return ParseReplayOptions(args, o, error);
}

// Concatenates byte blocks in order, which is how each test builds a capture from separate frame
// pieces.
void Append(TBytes &to, const TBytes &from) {
    to.insert(to.end(), from.begin(), from.end());
}

}  // namespace

// A lone positional argument is enough to get Run, and every display setting keeps its default;
// ApplyDisplayOptions then turns those defaults into settings on a fresh sensor object.
TEST(ReplayOptions, DefaultsAreTheWindowStartUpValues) {
    TReplayOptions o;
    ASSERT_EQ(Parse({"capture.bin"}, o), TParseResult::Run);
    EXPECT_EQ(o.input, "capture.bin");
    EXPECT_TRUE(o.mirror);
    EXPECT_DOUBLE_EQ(o.emissivity, 0.95);
    EXPECT_EQ(o.interpFirst, 0);
    EXPECT_EQ(o.interpSecond, 0);
    EXPECT_FALSE(o.filter);
    EXPECT_EQ(o.filterPixsCount, 9);
    EXPECT_EQ(o.palette, 1);
    EXPECT_FALSE(o.autoRange);
    EXPECT_DOUBLE_EQ(o.lowerLimit, 0.0);
    EXPECT_DOUBLE_EQ(o.upperLimit, 35.0);
    EXPECT_TRUE(o.correction);
    EXPECT_FALSE(o.slugg);
    EXPECT_FALSE(o.image);

    TMLX90640 object;
    // Palette 1 comes out as grey colouring with the Pseudo2 sub-method, and interpolation value 0
    // comes out as IM_Poly1 for both passes.
    ApplyDisplayOptions(o, object);
    EXPECT_EQ(object.GetPixsType(), PXT_Temp);
    EXPECT_TRUE(object.GetMirror_LR());
    EXPECT_EQ(object.GetInterMethodFirst(), IM_Poly1);
    EXPECT_EQ(object.GetInterMethodSecond(), IM_Poly1);
    EXPECT_FALSE(object.GetTemperature_UpLowAuto());
    EXPECT_EQ(object.GetTempToColorConverMeth(), CM_GrayColor);
    EXPECT_EQ(object.GetGrayColor_SubMeth(), GCM_Pseudo2);
    EXPECT_EQ(object.GetFilterPixsCount(), 9);
    EXPECT_DOUBLE_EQ(object.GetEmissivity(), 0.95);
}

TEST(ReplayOptions, EveryOptionInBothSpellings) {
    TReplayOptions o;
    // Mixes the "--name value" and "--name=value" spellings, ending with "-" as the input, so that
    // both forms reach the same fields.
    ASSERT_EQ(Parse({"--mirror",
                     "0",
                     "--emissivity=0.5",
                     "--interp",
                     "2,1",
                     "--filter=2,6,0.75",
                     "--palette",
                     "11",
                     "--range",
                     "-5.5,40",
                     "--correction=0",
                     "--slugg",
                     "1",
                     "--temps",
                     "t",
                     "--picture-temps=p",
                     "--ppm",
                     "m",
                     "--jpeg",
                     "j",
                     "--header",
                     "-"},
                    o),
              TParseResult::Run);
    EXPECT_EQ(o.input, "-");
    EXPECT_FALSE(o.mirror);
    EXPECT_DOUBLE_EQ(o.emissivity, 0.5);
    // The filter triple is method, pixel count, sigma: "2,6,0.75" gives method 2, six pixels and
    // sigma 0.75.
    EXPECT_TRUE(o.filter);
    EXPECT_EQ(o.filterMethod, 2);
    EXPECT_EQ(o.filterPixsCount, 7);  // even sizes are raised by one, as in the window
    EXPECT_DOUBLE_EQ(o.gaussSigma, 0.75);
    EXPECT_DOUBLE_EQ(o.lowerLimit, -5.5);
    EXPECT_TRUE(o.rangeGiven);
    EXPECT_FALSE(o.autoRange);
    EXPECT_FALSE(o.correction);
    EXPECT_TRUE(o.slugg);
    EXPECT_TRUE(o.header);
    // Joins the four folder options into one string so that a single comparison checks each of
    // them.
    EXPECT_EQ(o.tempsDir + o.pictureTempsDir + o.ppmDir + o.jpegDir, "tpmj");

    TMLX90640 object;
    ApplyDisplayOptions(o, object);
    // Interpolation values map one step up, as these checks show: 2 becomes IM_Poly3 and 1 becomes
    // IM_Poly2, just as 0 became IM_Poly1 above.
    EXPECT_EQ(object.GetInterMethodFirst(), IM_Poly3);
    EXPECT_EQ(object.GetInterMethodSecond(), IM_Poly2);
    EXPECT_EQ(object.GetTempToColorConverMeth(), CM_ContinuColor);
    EXPECT_EQ(object.GetGrayColor_SubMeth(), GCM_Pseudo2);
    // Palette 11 selects continuous colour and also writes the process-wide atomic class number,
    // here 2.
    EXPECT_EQ(GrayToContinuColor_ClassNum.load(), 2);
    EXPECT_DOUBLE_EQ(object.GetTemperature_LowerLimit(), -5.5);
    EXPECT_FALSE(object.GetBrokenPixsCorr());
    EXPECT_TRUE(object.GetSlugg());
    // Puts the shared atomic back to 1 so that the 2 written by this test does not carry into
    // later tests in the same process.
    GrayToContinuColor_ClassNum.store(1);

    TReplayOptions g;
    ASSERT_EQ(Parse({"--palette", "9", "--auto", "x"}, g), TParseResult::Run);
    // Reuses the same object, which shows that applying new options overwrites the earlier ones:
    // palette 9 gives plain grey, and --auto turns the automatic limits on.
    ApplyDisplayOptions(g, object);
    EXPECT_EQ(object.GetTempToColorConverMeth(), CM_GrayColor);
    EXPECT_EQ(object.GetGrayColor_SubMeth(), GCM_Gray);
    EXPECT_TRUE(object.GetTemperature_UpLowAuto());

    // The image mode turns the automatic range on, as the window's selector does,
    // unless a range is given.
    TReplayOptions i;
    ASSERT_EQ(Parse({"--image", "x"}, i), TParseResult::Run);
    EXPECT_TRUE(i.autoRange);
    TReplayOptions r;
    ASSERT_EQ(Parse({"--image", "--range", "1,2", "x"}, r), TParseResult::Run);
    EXPECT_FALSE(r.autoRange);

    TReplayOptions h;
    // --help needs no input name.
    EXPECT_EQ(Parse({"--help"}, h), TParseResult::Help);
    // --version answers alone, wherever it stands.
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"--version"}, {"x", "--version"}, {"--version", "--mirror", "7"}}) {
        // Each iteration uses fresh options. "--mirror 7" would be an error on its own (compare
        // "--mirror 2" below), yet Version still wins.
        TReplayOptions v;
        EXPECT_EQ(Parse(args, v), TParseResult::Version) << args.back();
    }
}

// Each case must give Error, and its message must contain the fragment, which is mostly the option
// together with the value it rejected. An empty list reports no capture, and a second positional
// is quoted.
TEST(ReplayOptions, BadArgumentsAreNamedInTheMessage) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{}, "no capture"},
        {{"a", "b"}, "\"b\""},
        {{"--mirror", "2", "x"}, "--mirror 2"},
        {{"--emissivity", "0", "x"}, "--emissivity 0"},
        {{"--emissivity", "1.5", "x"}, "--emissivity 1.5"},
        {{"--emissivity", "0.9x", "x"}, "--emissivity 0.9x"},
        {{"--emissivity", "nan", "x"}, "--emissivity nan"},
        {{"--interp", "3,0", "x"}, "--interp 3,0"},
        {{"--interp", "1", "x"}, "--interp 1"},
        {{"--filter", "1,5", "x"}, "--filter 1,5"},
        {{"--filter", "3,5,1", "x"}, "--filter 3,5,1"},
        {{"--filter", "0,5,0", "x"}, "--filter 0,5,0"},
        {{"--filter", "0,0,1", "x"}, "--filter 0,0,1"},
        {{"--palette", "19", "x"}, "--palette 19"},
        {{"--palette", "Ironbowl", "x"}, "--palette Ironbowl"},
        {{"--range", "histo", "x"}, "--range histo"},
        {{"--unit", "R", "x"}, "--unit R"},
        {{"--gain", "0", "x"}, "--gain 0"},
        {{"--clip", "2", "x"}, "--clip needs --range histogram"},
        {{"--range", "histogram", "--auto", "x"}, "exclude"},
        {{"--image", "--unit", "F", "x"}, "not to --image"},
        {{"--palette", "-1", "x"}, "--palette -1"},
        {{"--range", "40,5", "x"}, "--range 40,5"},
        {{"--range", "1,2,3", "x"}, "--range 1,2,3"},
        {{"--range", "1,2", "--auto", "x"}, "exclude"},
        {{"--slugg", "x"}, "--slugg x"},
        {{"--auto=1", "x"}, "--auto takes no value"},
        {{"--temps"}, "--temps needs a value"},
        {{"--temps=", "x"}, "--temps needs a folder"},
        {{"--colour", "1", "x"}, "unknown option --colour"},
    };
    // The expected fragment is printed on failure, which shows which case went wrong.
    for (const auto &[args, expected] : cases) {
        TReplayOptions o;
        std::string error;
        EXPECT_EQ(Parse(args, o, &error), TParseResult::Error) << expected;
        EXPECT_NE(error.find(expected), std::string::npos) << "message: " << error;
    }
}

// Plants "MLX" byte sequences inside frame words to check that SplitCapture does not cut a frame
// at them. The chunks should be the 6-byte text header, the EEPROM frame, the RAM frame, the
// 9-byte odd block and the trailing 3 bytes.
TEST(ReplaySplit, OneChunkPerFrameEvenWithMLXInsideTheWords) {
    TUINT16s ram = RamWords(1, 0);
    ram[10] = 0x4D4C;  // "ML" ...
    ram[11] = 0x5846;  // "XF": an "MLX" inside the frame's words
    TBytes capture = {'T', 'Y', 'P', 'E', '\r', '\n'};
    const TBytes eem = EemFrame(PatternWords(832, 0x4D4C));  // words full of "ML"
    Append(capture, eem);
    const TBytes frm = FrmFrame(ram);
    Append(capture, frm);
    const TBytes odd = {'M', 'L', 'X', 0, 'Z', 'Z', 'Z', 1, 2};
    Append(capture, odd);
    Append(capture, {'M', 'L', 'X'});
    const auto chunks = SplitCapture(capture.data(), capture.size());
    ASSERT_EQ(chunks.size(), 5u);
    EXPECT_EQ(chunks[0].offset, 0u);
    EXPECT_EQ(chunks[0].length, 6u);
    EXPECT_EQ(chunks[1].length, eem.size());
    EXPECT_EQ(chunks[2].length, frm.size());
    EXPECT_EQ(chunks[3].length, odd.size());
    EXPECT_EQ(chunks[4].length, 3u);
    // The last chunk ending exactly at the capture's size shows that no trailing bytes are
    // dropped.
    EXPECT_EQ(chunks[4].offset + chunks[4].length, capture.size());

    // An empty input gives no chunks. Four bytes holding no frame marker still come back as one
    // chunk covering all of them.
    EXPECT_TRUE(SplitCapture(capture.data(), 0).empty());
    const auto junk = SplitCapture(capture.data(), 4);
    ASSERT_EQ(junk.size(), 1u);
    EXPECT_EQ(junk[0].length, 4u);
}

// A round trip: the frames are synthesised from a known scene using calibration parameters, then
// fed through the session, which must return the scene's temperatures.
TEST(ReplaySession, SynthesisedFramesComeBackAsTheirTemperatures) {
    const TUINT16s eeprom = RealisticCalibration();
    TParamsMLX90640 params{};
    MLX90640_ExtractParameters(eeprom.data(), params);
    const TFrameSynthesizer synth(params);
    double scene[768];
    for (int p = 0; p < 768; ++p)
        scene[p] = 20.0 + 0.05 * p;  // 20 .. 58.35 °C along the pixel numbers

    // The capture opens with the calibration frame, then a system block, so that the intake has
    // its calibration before any pixel frame arrives.
    TBytes capture = EemFrame(eeprom);
    Append(capture, SysFrame(SysBlock(3000, 0, 0, 0, 0)));
    const char *types[] = {"FRM", "FRM", "FR0", "FR1", "PHT"};
    for (int n = 0; n < 5; ++n) {
        TFrameConditions c;
        // The subpage alternates 0,1,0,1,0, and emissivity 1.0 matches the "--emissivity 1" parsed
        // below.
        c.subpage = n % 2;
        c.emissivity = 1.0;
        const TUINT16s words = synth.Render(scene, c);
        if (n < 2) {
            Append(capture, FrmFrame(words));
        } else if (n < 4) {
            // Words 0..767 are the pixels and 768..833 are the 66 auxiliary words. A half frame
            // keeps only the pixels where (row + column) % 2 equals its subpage, a chessboard of
            // 384 pixels.
            TUINT16s pixels, aux(words.begin() + 768, words.begin() + 834);
            for (int p = 0; p < 768; ++p)
                if (((p / 32) + (p % 32)) % 2 == c.subpage)
                    pixels.push_back(words[p]);
            Append(capture, HalfFrame(types[n], pixels, aux));
        } else {
            Append(capture, PhtFrame(words));
        }
    }

    TReplayOptions o;
    // "x" only satisfies the required input name; the capture bytes are fed straight into the
    // session.
    ASSERT_EQ(ParseReplayOptions({"--emissivity", "1", "x"}, o, nullptr), TParseResult::Run);
    TReplaySession session(o);
    std::vector<TReplayFrame> frames;
    // Each chunk is fed on its own, and the session appends every frame it finishes to `frames`.
    for (const TChunkSpan &c : SplitCapture(capture.data(), capture.size()))
        session.Feed(capture.data() + c.offset, c.length, frames);
    EXPECT_EQ(session.Abandoned(), 0);
    EXPECT_TRUE(session.Intake().CalibrationReceived());
    // The first frame measures half the field: it gives no picture and keeps its
    // number; from the second on both subpages are fresh.
    ASSERT_EQ(frames.size(), 4u);
    // frames[n - 1] belongs to synthesised frame n, because frame 0 published nothing.
    for (int n = 1; n < 5; ++n) {
        const TReplayFrame &f = frames[n - 1];
        EXPECT_EQ(f.index, n);
        EXPECT_STREQ(FrameTypeName(f.type), types[n]);
        EXPECT_EQ(f.published->Subpage, n % 2);
        EXPECT_NEAR(f.published->Vdd, 3.3, 0.01);
        EXPECT_NEAR(f.published->Ta, 25.0, 0.05);
    }
    // The display is mirrored.
    for (int n = 1; n < 5; ++n) {
        // Because the display is mirrored, scene pixel p at row p/32, column p%32 is found at [31
        // - column][row]. For example, p = 33 is read from [30][1].
        const TPixels &grid = frames[n - 1].published->Pixs_Origin;
        double worst = 0;
        for (int p = 0; p < 768; ++p)
            worst = std::max(worst, std::fabs(grid[31 - p % 32][p / 32].Temperature - scene[p]));
        EXPECT_LT(worst, 0.1) << "frame " << n;
    }
    // The CSV line begins with the frame index, the type name and the subpage, which for the
    // second published frame are 2, FR0 and 0.
    EXPECT_EQ(CsvLine(frames[1]).substr(0, 8), "2,FR0,0,");
}

TEST(ReplayOptions, ExportsAndCutsAndTheirRules) {
    TReplayOptions o;
    // An upper-case ".GIF" is accepted as a video name, and "10:" leaves the frame range open at
    // its end.
    ASSERT_EQ(Parse({"--tiff", "a.tif", "--tiff-grid=picture", "--netcdf", "a.nc", "--csv", "a.csv",
                     "--video", "a.GIF", "--video-speed", "8", "--marks", "--mark-names", "--frames",
                     "10:", "--time", "1.5:30", "c.kvc"},
                    o),
              TParseResult::Run);
    EXPECT_EQ(o.tiffFile, "a.tif");
    EXPECT_EQ(o.tiffGrid, TExportGrid::Picture);
    EXPECT_EQ(o.netcdfFile, "a.nc");
    EXPECT_EQ(o.csvFile, "a.csv");
    EXPECT_EQ(o.videoFile, "a.GIF");
    EXPECT_EQ(o.videoSpeed, 8);
    EXPECT_TRUE(o.videoMarks && o.videoMarkNames);
    EXPECT_EQ(o.cut.FirstFrame, 10);
    EXPECT_EQ(o.cut.StartSeconds, 1.5);
    EXPECT_EQ(o.cut.EndSeconds, 30.0);
    EXPECT_TRUE(o.Exports());

    // Dependent options must come with the option they refine, two exports may not share a file
    // name, and ranges must rise strictly, so both "7:7" and "3:1" are refused.
    const std::vector<std::pair<std::vector<std::string>, std::string>> bad = {
        {{"--tiff-grid", "sensor", "c"}, "--tiff-grid needs --tiff"},
        {{"--tiff", "a.tif", "--tiff-grid", "both", "c"}, "--tiff-grid both: expected sensor or picture"},
        {{"--video-speed", "2", "c"}, "--video-speed needs --video"},
        {{"--video", "a.mp4", "--video-speed", "3", "c"}, "--video-speed 3: expected 1, 2, 4 or 8"},
        {{"--video", "a.avi", "c"}, "--video a.avi: expected a file name ending in .mp4 or .gif"},
        {{"--video", "a.mp4", "--mark-names", "c"}, "--mark-names needs --marks"},
        {{"--marks", "c"}, "--marks needs --video"},
        {{"--csv", "x", "--netcdf", "x", "c"}, "two exports name the same file x"},
        {{"--csv", "", "c"}, "--csv needs a file name"},
        {{"--frames", "7:7", "c"}, "--frames 7:7: expected A:B"},
        {{"--time", "3:1", "c"}, "--time 3:1: expected T0:T1"},
    };
    for (const auto &[args, message] : bad) {
        TReplayOptions r;
        std::string error;
        EXPECT_EQ(Parse(args, r, &error), TParseResult::Error) << message;
        EXPECT_NE(error.find(message), std::string::npos) << error;
    }
}
