// The configuration file and the command line: a sound file read whole, every
// mistake refused with its line, the quick-start options over the file.

#include "monitor/config/MonitorCommandLine.h"
#include "monitor/config/MonitorConfig.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <tuple>

namespace {

// A file using every section. It has two modules: the first with all three plain region kinds and
// both alarm directions, the second simulated and naming only a port and a scene, so its defaults
// can be checked.
constexpr char kSound[] = R"(# a kiln and a cabinet
[mqtt]
url = "mqtt://10.0.0.5:1884"
site = "plant-a"
[http]
listen = "0.0.0.0:8090"
token = "s3cret"
[record]
dir = "/tmp/clips"
pre_s = 5
post_s = 7.5
max_mb = 100
[[module]]
name = "kiln"
port = "/dev/ttyUSB0"
baud = 921600
emissivity = 0.9
range = "auto"
[[module.region]]
name = "door"
box = [120, 80, 260, 200]
emissivity = 0.7
reflected = 18.5
[[module.region]]
name = "edge"
line = [0, 0, 511, 383]
[[module.region]]
name = "probe"
spot = [10, 20]
[[module.alarm]]
name = "overheat"
watch = "door.max"
above = 80.0
for_s = 3
[[module.alarm]]
name = "cold"
watch = "min"
below = 5
[[module]]
name = "cabinet"
port = "SIM"
scene = "hotspot"
)";

// The errors of a text, as "LINE: reason" for readable failures.
std::vector<TConfigError> ErrorsOf(const std::string &text) {
    const TConfigResult r = ParseMonitorConfig(text);
    // A config comes back exactly when there are no errors. This is checked on every text that
    // goes through here.
    EXPECT_EQ(r.Config.has_value(), r.Errors.empty());
    return r.Errors;
}

// The one error of a text is on `line` and its reason contains `words`.
void ExpectError(const std::string &text, int line, const std::string &words) {
    const auto errors = ErrorsOf(text);
    ASSERT_FALSE(errors.empty()) << "accepted:\n" << text;
    // Any error may match, not only the first, since several mistakes can be reported together.
    // Empty words match any reason on the given line.
    bool found = false;
    for (const TConfigError &e : errors)
        found = found || (e.Line == line && e.Reason.find(words) != std::string::npos);
    EXPECT_TRUE(found) << FormatConfigErrors("cfg", errors) << "wanted line " << line << ": " << words;
}

}  // namespace

TEST(MonitorConfig, SoundFileIsReadWhole) {
    const TConfigResult r = ParseMonitorConfig(kSound);
    ASSERT_TRUE(r.Config) << FormatConfigErrors("cfg", r.Errors);
    const TMonitorConfig &c = *r.Config;
    EXPECT_TRUE(c.Mqtt.Enabled);
    EXPECT_EQ(c.Mqtt.Host, "10.0.0.5");
    EXPECT_EQ(c.Mqtt.Port, 1884);
    // The site from the file becomes the last level of the topic base.
    EXPECT_EQ(c.Mqtt.TopicBase(), "korvale/plant-a");
    EXPECT_EQ(c.Http.Host, "0.0.0.0");
    EXPECT_EQ(c.Http.Port, 8090);
    EXPECT_EQ(c.Http.Token, "s3cret");
    EXPECT_DOUBLE_EQ(c.Record.PostSeconds, 7.5);
    ASSERT_EQ(c.Modules.size(), 2u);
    const TModuleConfig &kiln = c.Modules[0];
    EXPECT_EQ(kiln.Baud, 921600u);
    EXPECT_DOUBLE_EQ(kiln.Emissivity, 0.9);
    // range = "auto" sets AutoRange.
    EXPECT_TRUE(kiln.AutoRange);
    ASSERT_EQ(kiln.Regions.size(), 3u);
    EXPECT_EQ(kiln.Regions[0].Kind, RK_Box);
    // B is the box's second corner, taken as given.
    EXPECT_EQ(kiln.Regions[0].B, (TRegionPoint{260, 200}));
    EXPECT_EQ(kiln.Regions[0].Emissivity, 0.7);
    EXPECT_EQ(kiln.Regions[0].Reflected, 18.5);
    // Both are unset optionals. An unset region value means the module's value is used.
    EXPECT_FALSE(kiln.Regions[1].Emissivity);  // the module's emissivity holds
    EXPECT_FALSE(kiln.Regions[1].Reflected);
    EXPECT_EQ(kiln.Regions[1].Kind, RK_Line);
    EXPECT_EQ(kiln.Regions[2].Kind, RK_Spot);
    EXPECT_EQ(kiln.Regions[2].B, (TRegionPoint{10, 20}));
    ASSERT_EQ(kiln.Alarms.size(), 2u);
    EXPECT_EQ(kiln.Alarms[0].Watch.Region, "door");
    EXPECT_EQ(kiln.Alarms[0].Watch.Stat, TStatKind::Max);
    // above = sets Above. The second alarm uses below =, so its Above is false and the number
    // becomes its Threshold.
    EXPECT_TRUE(kiln.Alarms[0].Above);
    EXPECT_DOUBLE_EQ(kiln.Alarms[0].ForSeconds, 3);
    EXPECT_FALSE(kiln.Alarms[1].Above);
    EXPECT_DOUBLE_EQ(kiln.Alarms[1].Threshold, 5);
    // A watch with no region prefix, here "min", leaves the region empty, which stands for the
    // whole picture.
    EXPECT_TRUE(kiln.Alarms[1].Watch.Region.empty());
    // The second module names no baud, so it gets the default.
    EXPECT_EQ(c.Modules[1].Baud, 460800u);  // the factory speed
    EXPECT_EQ(c.Modules[1].Scene, "hotspot");
}

// Each text has one mistake, with lines counted from 1. A mistake about a whole table, such as a
// missing key, is reported on the table's header line.
TEST(MonitorConfig, EveryMistakeIsRefusedWithItsLine) {
    ExpectError("[mqtt]\nurl = \"mqtt://a\"\nbogus = 1\n", 3, "unknown key 'bogus'");
    ExpectError("[[module]]\nname = \"k\"\nport = \"SIM\"\nbaud = \"fast\"\n", 4, "whole number");
    ExpectError("[[module]]\nname = \"k\"\nport = \"SIM\"\nbaud = 12\n", 4, "between 1200");
    ExpectError("[[module]]\nname = \"bad name\"\nport = \"SIM\"\n", 2, "letters, digits");
    ExpectError("[[module]]\nname = \"k\"\n", 1, "needs a port");
    ExpectError("[[module]]\nname = \"k\"\nport = \"SIM\"\nemissivity = 1.5\n", 4, "between");
    ExpectError(
        "[[module]]\nname = \"k\"\nport = \"SIM\"\n[[module.region]]\nname = \"r\"\nbox = [0, 0, 600, 10]\n",
        6, "outside the 512 x 384 picture");
    ExpectError(
        "[[module]]\nname = \"k\"\nport = \"SIM\"\n[[module.region]]\nname = \"r\"\nbox = [0, 0, 6]\n", 6,
        "array of 4 whole numbers");
    ExpectError("[[module]]\nname = \"k\"\nport = \"SIM\"\n[[module.region]]\nname = \"r\"\n", 4,
                "exactly one of box, line or spot");
    ExpectError("[[module]]\nname = \"k\"\nport = \"SIM\"\n[[module.region]]\nname = \"r\"\nspot = [1, 2]\n"
                "emissivity = 0\n",
                7, "emissivity must lie between 0.01 and 1");
    ExpectError("[[module]]\nname = \"k\"\nport = \"SIM\"\n[[module.region]]\nname = \"r\"\nspot = [1, 2]\n"
                "reflected = \"warm\"\n",
                7, "must be a number");
    ExpectError(
        "[[module]]\nname = \"k\"\nport = \"SIM\"\n[[module.alarm]]\nname = \"a\"\nwatch = \"door.max\"\n"
        "above = 3\n",
        6, "names no region");
    ExpectError("[[module]]\nname = \"k\"\nport = \"SIM\"\n[[module.alarm]]\nname = \"a\"\nwatch = \"hot\"\n"
                "above = 3\n",
                6, "is not \"max\"");
    ExpectError("[[module]]\nname = \"k\"\nport = \"SIM\"\n[[module.alarm]]\nname = \"a\"\nwatch = \"max\"\n"
                "above = 3\nbelow = 1\n",
                4, "exactly one of above");
    // A repeated module name is reported on the second module's header.
    ExpectError("[[module]]\nname = \"k\"\nport = \"SIM\"\n[[module]]\nname = \"k\"\nport = \"SIM\"\n", 4,
                "second module named 'k'");
    // Listening on all interfaces needs a token. A loopback address does not, as LoopbackAndTokens
    // shows.
    ExpectError("[http]\nlisten = \"0.0.0.0:8090\"\n", 2, "needs token");
    ExpectError("[http]\nlisten = \"127.0.0.1\"\n", 2, "no port");
    ExpectError("[http]\nlisten = \"example.org:80\"\n", 2, "is not an address");
    ExpectError("[mqtt]\nurl = \"http://broker\"\n", 2, "mqtt://");
    ExpectError("[mqtt]\nurl = \"mqtt://broker:99999\"\n", 2, "port from 1 to 65535");
    ExpectError("[mqtt]\nurl = \"mqtt://a\"\nprefix = \"a/#\"\n", 3, "topic levels");
    ExpectError("[record]\npre_s = -1\n", 2, "between 0 and 600");
    // An RTSP listener off loopback needs both credentials.
    ExpectError("[rtsp]\nlisten = \"0.0.0.0:8554\"\n", 2, "needs user and password_file");
    ExpectError("[rtsp]\nlisten = \"127.0.0.1:8554\"\nuser = \"v\"\n", 1, "go together");
    ExpectError("[rtsp]\nmax_rate = 60\n", 2, "between 1 and 30");
    ExpectError("[rtsp]\nlisten = \"127.0.0.1\"\n", 2, "no port");
    // The file's own syntax: the line the parser stopped at.
    ExpectError("[mqtt]\nurl = \"mqtt://a\"\n\n[[module]\nname = \"k\"\n", 4, "");
    // A key repeated in one table is also refused as a syntax error, on the second name.
    ExpectError("[[module]]\nname = \"k\"\nport = \"SIM\"\nname = \"again\"\n", 4, "");
}

TEST(MonitorConfig, EllipseAndPolygonRegions) {
    const std::string head = "[[module]]\nname = \"k\"\nport = \"SIM\"\n[[module.region]]\nname = \"r\"\n";
    const TConfigResult ok =
        ParseMonitorConfig(head + "shape = \"ellipse\"\nbox = [300, 200, 200, 100]\n"
                                  "emissivity = 0.8\n"
                                  "[[module.region]]\nname = \"p\"\nshape = \"polygon\"\n"
                                  "points = [[10, 10], [100, 20], [100, 20], [60, 383], [10, 10]]\n"
                                  "[[module.region]]\nname = \"b\"\nshape = \"box\"\nbox = [1, 2, 3, 4]\n"
                                  "[[module.alarm]]\nname = \"d\"\nwatch = \"p.max - r.avg\"\n"
                                  "above = 5\n");
    ASSERT_TRUE(ok.Config) << FormatConfigErrors("cfg", ok.Errors);
    const std::vector<TRegion> &regions = ok.Config->Modules[0].Regions;
    ASSERT_EQ(regions.size(), 3u);
    EXPECT_EQ(regions[0].Kind, RK_Ellipse);
    // An ellipse keeps its box corners as written, even when the second corner is above and to the
    // left of the first.
    EXPECT_EQ(regions[0].A, (TRegionPoint{300, 200}));
    EXPECT_EQ(regions[0].B, (TRegionPoint{200, 100}));
    EXPECT_EQ(regions[0].Emissivity, 0.8);
    EXPECT_EQ(regions[1].Kind, RK_Polygon);
    // The repeated corner and the closing one are dropped.
    EXPECT_EQ(regions[1].Points, (std::vector<TRegionPoint>{{10, 10}, {100, 20}, {60, 383}}));
    // A polygon's A and B are its bounding box: x from 10 to 100, y from 10 to 383.
    EXPECT_EQ(regions[1].A, (TRegionPoint{10, 10}));
    EXPECT_EQ(regions[1].B, (TRegionPoint{100, 383}));
    EXPECT_EQ(regions[2].Kind, RK_Box);
    // Two region readouts joined by a minus sign are parsed as a difference.
    ASSERT_TRUE(ok.Config->Modules[0].Alarms[0].Watch.Difference);

    // Malformed shapes, each refused on its line with what is wrong.
    const std::vector<std::tuple<std::string, int, std::string>> mistakes = {
        {"shape = \"circle\"\nbox = [1, 2, 3, 4]\n", 6,
         "shape must be \"box\", \"line\", \"spot\", \"ellipse\" or \"polygon\", not 'circle'"},
        {"shape = \"ellipse\"\n", 4, "with shape = \"ellipse\" needs box = [x0, y0, x1, y1]"},
        {"shape = \"ellipse\"\nline = [1, 2, 3, 4]\n", 7, "shape = \"ellipse\" is not given by line"},
        {"shape = \"ellipse\"\nbox = [0, 0, 512, 10]\n", 7, "box lies outside the 512 x 384 picture"},
        {"shape = \"line\"\nbox = [1, 2, 3, 4]\n", 7, "shape = \"line\" is not given by box"},
        {"shape = \"polygon\"\n", 4, "with shape = \"polygon\" needs points = [[x, y], ...]"},
        {"shape = \"polygon\"\npoints = [[1, 2], [3, 4]]\n", 7,
         "points must be an array of 3 to 16 corners [x, y] in whole numbers"},
        {"shape = \"polygon\"\npoints = [[1, 2], [3, 4], [5]]\n", 7, "corners [x, y] in whole numbers"},
        {"shape = \"polygon\"\npoints = [[1, 2], [3, 4], [5, 6.5]]\n", 7, "corners [x, y] in whole numbers"},
        {"shape = \"polygon\"\npoints = [1, 2, 3, 4, 5, 6]\n", 7, "corners [x, y] in whole numbers"},
        {"shape = \"polygon\"\npoints = [[1, 2], [3, 4], [5, 6], [7, 8], [9, 10], [11, 12], [13, 14], [15, "
         "16], "
         "[17, 18], [19, 20], [21, 22], [23, 24], [25, 26], [27, 28], [29, 30], [31, 32], [33, 34]]\n",
         7, "array of 3 to 16 corners"},
        {"shape = \"polygon\"\npoints = [[1, 2], [3, 400], [5, 6]]\n", 7,
         "points: corner 2 lies outside the 512 x 384 picture"},
        {"shape = \"polygon\"\npoints = [[1, 2], [1, 2], [5, 6], [1, 2]]\n", 7, "repeats corners"},
        {"shape = \"polygon\"\nbox = [1, 2, 3, 4]\npoints = [[1, 2], [3, 4], [5, 6]]\n", 4,
         "a polygon is given by its points = [[x, y], ...] alone"},
        {"box = [1, 2, 3, 4]\npoints = [[1, 2], [3, 4], [5, 6]]\n", 7, "points go with shape = \"polygon\""},
        {"shape = 3\nspot = [1, 2]\n", 6, "shape must be a text in quotes"},
    };
    // The 17-corner case goes over the 16-corner limit. The corner at y 400 lies below the 384-row
    // picture, and corners are counted from 1.
    for (const auto &[tail, line, words] : mistakes) {
        SCOPED_TRACE(tail);
        // Each reason also names the region by its place in the module, so both checks must match
        // the same line.
        ExpectError(head + tail, line, "[[module.region]] 1 of 'k'");
        ExpectError(head + tail, line, words);
    }
}

TEST(MonitorConfig, VisibleCameraFusionAndAlignment) {
    const TConfigResult r =
        ParseMonitorConfig("[[module]]\nname = \"k\"\nport = \"SIM\"\n"
                           "visible = \"videotestsrc ! video/x-raw,width=320,height=240\"\n"
                           "fusion = \"blend\"\nfusion_amount = 0.25\nscale = 0.1\n"
                           "offset_x = -2.5\noffset_y = 3\nrotation = 90\nmirror = true\n"
                           "[[module]]\nname = \"plain\"\nport = \"SIM\"\n");
    ASSERT_TRUE(r.Config) << FormatConfigErrors("cfg", r.Errors);
    const TModuleConfig &m = r.Config->Modules[0];
    EXPECT_EQ(m.Visible, "videotestsrc ! video/x-raw,width=320,height=240");
    EXPECT_EQ(m.Fusion, "blend");
    EXPECT_DOUBLE_EQ(m.FusionAmount, 0.25);
    EXPECT_DOUBLE_EQ(m.AlignScale, 0.1);
    EXPECT_DOUBLE_EQ(m.AlignOffsetX, -2.5);
    EXPECT_DOUBLE_EQ(m.AlignOffsetY, 3.0);
    EXPECT_DOUBLE_EQ(m.AlignRotation, 90.0);
    EXPECT_TRUE(m.AlignMirror);
    // Without the keys: no camera, the thermal picture alone.
    const TModuleConfig &plain = r.Config->Modules[1];
    EXPECT_TRUE(plain.Visible.empty());
    // With no visible key, the fusion mode is "thermal".
    EXPECT_EQ(plain.Fusion, "thermal");

    // This head names a camera, so the fusion keys are allowed. Only the case without it tests the
    // rule that a fusion mode needs a camera.
    const std::string head = "[[module]]\nname = \"k\"\nport = \"SIM\"\nvisible = \"/dev/video0\"\n";
    struct TCase {
        std::string Text;
        int Line;
        const char *Words;
    };
    // The misspelled "visbile" is refused as an unknown key, and a visible value of only a blank
    // is refused as naming no camera.
    const TCase cases[] = {
        {head + "fusion = \"overlay\"\n", 5, "must be \"thermal\""},
        {"[[module]]\nname = \"k\"\nport = \"SIM\"\nfusion = \"edges\"\n", 4, "needs a visible camera"},
        {head + "fusion_amount = 1.5\n", 5, "between 0 and 1"},
        {head + "fusion_amount = \"half\"\n", 5, "must be a number"},
        {head + "scale = 0\n", 5, "between 0.001 and 10"},
        {head + "scale = -1\n", 5, "between 0.001 and 10"},
        {head + "rotation = 400\n", 5, "between -360 and 360"},
        {head + "offset_x = 1e6\n", 5, "between -1000 and 1000"},
        {head + "mirror = 1\n", 5, "true or false"},
        {head + "visbile = 1\n", 5, "unknown key 'visbile'"},
        {"[[module]]\nname = \"k\"\nport = \"SIM\"\nvisible = \" \"\n", 4, "must name a camera"},
    };
    for (const TCase &c : cases)
        ExpectError(c.Text, c.Line, c.Words);
}

TEST(MonitorConfig, RtspStreamsOnLoopbackOrWithAPasswordFileOnlyItsOwnerReads) {
    // An empty [rtsp] section is enough: the stream is on, on loopback, with the default port and
    // rate.
    const TConfigResult plain = ParseMonitorConfig("[rtsp]\n");
    ASSERT_TRUE(plain.Config) << FormatConfigErrors("cfg", plain.Errors);
    EXPECT_TRUE(plain.Config->Rtsp.Enabled);
    EXPECT_EQ(plain.Config->Rtsp.Host, "127.0.0.1");
    EXPECT_EQ(plain.Config->Rtsp.Port, 8554);
    EXPECT_EQ(plain.Config->Rtsp.MaxRate, 30);

    const std::string dir = ::testing::TempDir();
    const std::string secret = dir + "korvale-rtsp-secret";
    { std::ofstream(secret) << "s3cret\n"; }
    // Parsing accepts a non-loopback listener once user and password_file are both given. The file
    // itself is checked only by CheckMonitorFiles.
    const TConfigResult open = ParseMonitorConfig("[rtsp]\nlisten = \"0.0.0.0:9554\"\nuser = \"viewer\"\n"
                                                  "password_file = \"" +
                                                  secret + "\"\nmax_rate = 15\n");
    ASSERT_TRUE(open.Config) << FormatConfigErrors("cfg", open.Errors);
    EXPECT_EQ(open.Config->Rtsp.Port, 9554);
    EXPECT_EQ(open.Config->Rtsp.MaxRate, 15);
    // At start (and in --check-config) the file must be the owner's alone, and not empty.
    for (const auto &[mode, content, reason] :
         std::vector<std::tuple<std::filesystem::perms, std::string, std::string>>{
             {std::filesystem::perms::owner_read | std::filesystem::perms::group_read, "s3cret\n",
              "group or others"},
             {std::filesystem::perms::owner_read | std::filesystem::perms::owner_write, "", "is empty"},
             {std::filesystem::perms::owner_read, "s3cret\n", ""}}) {
        // Full owner rights come first so that the file can be rewritten even after an earlier
        // case made it read-only.
        std::filesystem::permissions(secret, std::filesystem::perms::owner_all);
        std::ofstream(secret, std::ios::trunc) << content;
        std::filesystem::permissions(secret, mode);
        std::vector<TConfigError> errors;
        CheckMonitorFiles(*open.Config, errors);
        if (reason.empty()) {
            EXPECT_TRUE(errors.empty()) << FormatConfigErrors("cfg", errors);
        } else {
            ASSERT_EQ(errors.size(), 1u) << reason;
            EXPECT_NE(errors[0].Reason.find("rtsp.password_file"), std::string::npos) << errors[0].Reason;
            EXPECT_NE(errors[0].Reason.find(reason), std::string::npos) << errors[0].Reason;
            // A refusal must never repeat what the password file holds.
            EXPECT_EQ(errors[0].Reason.find("s3cret"), std::string::npos);
        }
    }
    std::filesystem::permissions(secret, std::filesystem::perms::owner_all);
    std::filesystem::remove(secret);
    // Once the file is removed, the check reports that it cannot be read.
    std::vector<TConfigError> missing;
    CheckMonitorFiles(*open.Config, missing);
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_NE(missing[0].Reason.find("cannot be read"), std::string::npos);
}

TEST(MonitorConfig, AllMistakesOfAFileAreReportedAtOnce) {
    const auto errors =
        ErrorsOf("[[module]]\nname = \"k\"\nport = \"SIM\"\nbaud = 1\nemissivity = 0\nnoize = 1\n");
    ASSERT_EQ(errors.size(), 3u) << FormatConfigErrors("cfg", errors);
    EXPECT_EQ(errors[0].Line, 6);  // unknown keys are found first
    EXPECT_EQ(FormatConfigErrors("m.toml", {{4, "why"}, {0, "file"}}), "m.toml:4: why\nm.toml: file\n");
}

TEST(MonitorConfig, LoopbackAndTokens) {
    EXPECT_TRUE(IsLoopbackHost("127.0.0.1"));
    // Any address in the 127 block counts as loopback.
    EXPECT_TRUE(IsLoopbackHost("127.8.9.10"));
    EXPECT_TRUE(IsLoopbackHost("::1"));
    EXPECT_TRUE(IsLoopbackHost("localhost"));
    // The all-interfaces addresses, IPv4 and IPv6, are not loopback.
    EXPECT_FALSE(IsLoopbackHost("0.0.0.0"));
    EXPECT_FALSE(IsLoopbackHost("128.0.0.1"));
    EXPECT_FALSE(IsLoopbackHost("::"));
    THttpConfig http;
    std::string why;
    // An IPv6 host is given in brackets before its port. The brackets are dropped from Host.
    ASSERT_TRUE(ParseListenAddress("[::]:9000", http, why)) << why;
    EXPECT_EQ(http.Host, "::");
    // A listener on all interfaces needs a token until one is set.
    EXPECT_TRUE(HttpNeedsToken(http));
    http.Token = "t";
    EXPECT_FALSE(HttpNeedsToken(http));
}

namespace {

TMonitorCommandLine Parse(const QStringList &args, TCommandLineVerdict expected = TCommandLineVerdict::Run,
                          int expectedCode = 0) {
    TMonitorCommandLine cl;
    std::string message;
    // The code starts at -1, so a parse that leaves it unset fails the check for an exit code.
    int code = -1;
    // The program name is put in front, as the first argument of a real command line.
    EXPECT_EQ(ParseMonitorCommandLine(QStringList{"korvale-monitor"} + args, cl, message, code), expected)
        << message;
    if (expected == TCommandLineVerdict::Exit) {
        EXPECT_EQ(code, expectedCode) << message;
    }
    return cl;
}

}  // namespace

TEST(MonitorCommandLine, QuickStartWithoutAFile) {
    // A module is given as name=port, with an optional @baud.
    const TMonitorCommandLine cl = Parse({"--module", "kiln=/dev/ttyUSB0@921600", "--module", "sim=SIM",
                                          "--mqtt", "mqtt://127.0.0.1:1999", "--http", "127.0.0.1:8091"});
    const TConfigResult r = BuildMonitorConfig(cl);
    ASSERT_TRUE(r.Config) << FormatConfigErrors("cl", r.Errors);
    ASSERT_EQ(r.Config->Modules.size(), 2u);
    EXPECT_EQ(r.Config->Modules[0].Port, "/dev/ttyUSB0");
    EXPECT_EQ(r.Config->Modules[0].Baud, 921600u);
    // The module given without @ gets the default baud.
    EXPECT_EQ(r.Config->Modules[1].Baud, 460800u);
    EXPECT_EQ(r.Config->Mqtt.Port, 1999);
    EXPECT_EQ(r.Config->Http.Port, 8091);

    // An unknown option exits with 2, help exits with 0, and --config together with --check-config
    // exits with 2.
    Parse({"--bogus"}, TCommandLineVerdict::Exit, 2);
    Parse({"--help"}, TCommandLineVerdict::Exit, 0);
    Parse({"--config", "a", "--check-config", "b"}, TCommandLineVerdict::Exit, 2);
    EXPECT_FALSE(BuildMonitorConfig(Parse({})).Config);  // nothing to watch
    // The command line goes through the same rules as the file: a baud that is not a number, a
    // repeated name, and all interfaces without a token are each refused.
    EXPECT_FALSE(BuildMonitorConfig(Parse({"--module", "k=SIM@fast"})).Config);
    EXPECT_FALSE(BuildMonitorConfig(Parse({"--module", "k=SIM", "--module", "k=SIM"})).Config);
    EXPECT_FALSE(BuildMonitorConfig(Parse({"--module", "k=SIM", "--http", "0.0.0.0:80"})).Config);
}

TEST(MonitorCommandLine, OptionsGoOverTheFile) {
    const std::string path = testing::TempDir() + "/monitor-config-test.toml";
    {
        std::ofstream out(path);
        out << "[mqtt]\nurl = \"mqtt://10.1.1.1\"\n[[module]]\nname = \"a\"\nport = \"SIM\"\n";
    }
    const TConfigResult r = BuildMonitorConfig(Parse({"--config", QString::fromStdString(path), "--module",
                                                      "b=/dev/ttyACM0", "--mqtt", "mqtt://127.0.0.1"}));
    ASSERT_TRUE(r.Config) << FormatConfigErrors(path, r.Errors);
    // The module from the file and the one from the command line are both kept.
    EXPECT_EQ(r.Config->Modules.size(), 2u);
    // The command line's broker replaces the one in the file.
    EXPECT_EQ(r.Config->Mqtt.Host, "127.0.0.1");
    // A file that is not there is refused before anything else.
    const TConfigResult missing = BuildMonitorConfig(Parse({"--config", "/nonexistent/monitor.toml"}));
    ASSERT_FALSE(missing.Config);
    EXPECT_EQ(missing.Errors[0].Line, 0);
    std::remove(path.c_str());
}

TEST(MonitorConfig, HistogramRangeAndItsClipShare) {
    const std::string head = "[[module]]\nname = \"k\"\nport = \"SIM\"\n";
    const TConfigResult r =
        ParseMonitorConfig(head + "range = \"histogram\"\nhistogram_clip = 0.05\n" +
                           "[[module]]\nname = \"d\"\nport = \"SIM\"\nrange = \"histogram\"\n" +
                           "[[module]]\nname = \"f\"\nport = \"SIM\"\nrange = [10, 40]\n");
    ASSERT_TRUE(r.Config) << FormatConfigErrors("cfg", r.Errors);
    const auto &m = r.Config->Modules;
    EXPECT_TRUE(m[0].HistogramRange);
    // Histogram and auto are different modes: choosing histogram leaves AutoRange off.
    EXPECT_FALSE(m[0].AutoRange);
    EXPECT_DOUBLE_EQ(m[0].HistogramClip, 0.05);
    EXPECT_TRUE(m[1].HistogramRange);
    EXPECT_DOUBLE_EQ(m[1].HistogramClip, 0.01);  // 1 % at each end, as the window
    EXPECT_FALSE(m[2].HistogramRange);
    // A fixed range [lower, upper] sets its bounds and turns off the histogram mode.
    EXPECT_DOUBLE_EQ(m[2].RangeHigh, 40.0);

    // The share lies strictly between 0 and a quarter; the refusal says so and what was given.
    struct TCase {
        std::string Text;
        int Line;
        const char *Words;
    };
    const std::string histogram = head + "range = \"histogram\"\n";
    // Both ends are excluded, so 0 and 0.25 are refused. nan is refused as not a number, and
    // histogram_clip without range = "histogram" is refused on its own line.
    const TCase cases[] = {
        {histogram + "histogram_clip = 0\n", 5, "histogram_clip must lie above 0 and below 0.25"},
        {histogram + "histogram_clip = 0.25\n", 5, "not 0.25"},
        {histogram + "histogram_clip = -0.01\n", 5, "not -0.01"},
        {histogram + "histogram_clip = 1\n", 5, "below 0.25"},
        {histogram + "histogram_clip = nan\n", 5, "must be a number"},
        {histogram + "histogram_clip = \"1%\"\n", 5, "must be a number"},
        {head + "histogram_clip = 0.02\n", 4, "goes with range = \"histogram\""},
        {head + "range = \"auto\"\nhistogram_clip = 0.02\n", 5, "goes with range = \"histogram\""},
        {head + "range = \"histo\"\n", 4, "\"auto\", \"histogram\" or [lower, upper]"},
    };
    for (const TCase &c : cases)
        ExpectError(c.Text, c.Line, c.Words);
}

TEST(MonitorConfig, AlarmsWatchDifferencesOfTheModulesRegions) {
    const std::string head = "[[module]]\nname = \"k\"\nport = \"SIM\"\n"
                             "[[module.region]]\nname = \"hot\"\nbox = [0, 0, 100, 100]\n"
                             "[[module.region]]\nname = \"bay-2\"\nspot = [200, 200]\n";
    const auto alarm = [](const std::string &name, const std::string &watch) {
        return "[[module.alarm]]\nname = \"" + name + "\"\nwatch = \"" + watch + "\"\nabove = 5\n";
    };
    const TConfigResult r =
        ParseMonitorConfig(head + alarm("a", "hot.max - bay-2.avg") + alarm("b", "hot.max-bay-2.avg") +
                           alarm("c", "frame.max - hot.min") + alarm("d", "bay-2.max"));
    ASSERT_TRUE(r.Config) << FormatConfigErrors("cfg", r.Errors);
    const TModuleConfig &m = r.Config->Modules[0];
    ASSERT_TRUE(m.Alarms[0].Watch.Difference);
    EXPECT_EQ(m.Alarms[0].Watch.Difference->Text(), "hot.max - bay-2.avg");
    EXPECT_EQ(m.Alarms[0].WatchText, "hot.max - bay-2.avg");
    EXPECT_EQ(m.Alarms[2].Watch.Difference->A.Region, "frame");
    // bay-2.max contains a hyphen but is a single readout.
    EXPECT_FALSE(m.Alarms[3].Watch.Difference);  // a plain readout of a region with '-'
    EXPECT_EQ(m.Alarms[3].Watch.Region, "bay-2");
    // Each difference once, whichever way it was written.
    const std::vector<TDifference> differences = ModuleDifferences(m);
    ASSERT_EQ(differences.size(), 2u);
    EXPECT_EQ(differences[0].Text(), "hot.max - bay-2.avg");
    EXPECT_EQ(differences[1].Text(), "frame.max - hot.min");

    // Line 12 holds the watch.
    const std::pair<const char *, const char *> refused[] = {
        {"hot.max - cold.avg", "no region named 'cold'"},
        {"hot.mean - bay-2.avg", "unknown statistic 'mean' of 'hot'"},
        {"hot.max + bay-2.avg", "is not a difference A.stat - B.stat"},
        {"hot.max - bay-2.avg - hot.min", "is not a difference"},
    };
    // Each refusal begins by naming the alarm by its place in the module and quoting the watch as
    // written.
    for (const auto &[watch, words] : refused)
        ExpectError(head + alarm("a", watch), 12, std::string("[[module.alarm]] 1 of 'k'.watch: '") + watch);
    // Each refusal also says what is wrong, such as an unknown region, an unknown statistic, or an
    // expression that is not a single difference.
    for (const auto &[watch, words] : refused)
        ExpectError(head + alarm("a", watch), 12, words);
}
