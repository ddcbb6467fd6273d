// The virtual visible camera's output through GStreamer, and its options.
#include "sim/SimVisible.h"

#include "sim/SimCommandLine.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// Reads the whole file as bytes; a file that cannot be opened yields an empty string.
std::string ReadAll(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The search resumes one byte after each match, so overlapping occurrences are counted too.
size_t Count(const std::string &haystack, const std::string &needle) {
    size_t n = 0;
    for (size_t k = haystack.find(needle); k != std::string::npos; k = haystack.find(needle, k + 1))
        ++n;
    return n;
}

struct TTempDir {
    std::filesystem::path path;
    // mkdtemp replaces the XXXXXX in the writable array and creates a fresh directory; the
    // destructor removes it with everything written inside.
    TTempDir() {
        char templ[] = "/tmp/korvale-visible-XXXXXX";
        path = mkdtemp(templ);
    }
    ~TTempDir() { std::filesystem::remove_all(path); }
};

}  // namespace

// The moving room as an MJPEG AVI file and through a pipeline of the user's: every
// picture arrives, as JPEG, and the person has moved between two of them.
TEST(SimVisible, WritesTheSceneToAFileOrAPipeline) {
    TTempDir dir;
    TScene scene;
    std::vector<uint8_t> a, b;
    RenderVisible(scene, 0.0, a);
    RenderVisible(scene, 1.0, b);
    // Pictures at 0 s and 1 s must differ, showing the default scene moves.
    EXPECT_NE(a, b);

    const std::string avi = (dir.path / "visible.avi").string();
    TVisibleOutput out;
    std::string error;
    // A path ending in .avi is written as an MJPEG AVI at 10 pictures per second; a pipeline
    // description is opened further below.
    ASSERT_TRUE(out.Open(avi, 10, &error)) << error;
    std::vector<uint8_t> rgb;
    for (int k = 0; k < 6; ++k) {
        RenderVisible(scene, 0.1 * k, rgb);
        ASSERT_TRUE(out.Push(rgb, 0.1 * k, &error)) << error;
    }
    // Timestamps may not go back: 0.2 after 0.5 is refused, and the output still closes normally.
    EXPECT_FALSE(out.Push(rgb, 0.2, &error));  // back in time: refused
    ASSERT_TRUE(out.Close(&error)) << error;
    const std::string file = ReadAll(avi);
    EXPECT_EQ(file.substr(0, 4), "RIFF");
    EXPECT_EQ(file.substr(8, 4), "AVI ");
    EXPECT_NE(file.find("MJPG"), std::string::npos);
    // Six pictures in the movie list, each a JPEG ("00db" chunks), and an index.
    const size_t movi = file.find("movi"), index = file.find("idx1");
    ASSERT_NE(movi, std::string::npos);
    ASSERT_NE(index, std::string::npos);
    // The movi list runs up to the idx1 index; inside it each picture is one 00db chunk beginning
    // with the JPEG marker FF D8 FF.
    const std::string pictures = file.substr(movi, index - movi);
    EXPECT_EQ(Count(pictures, "00db"), 6u);
    EXPECT_EQ(Count(pictures, "\xFF\xD8\xFF"), 6u);

    const std::string pattern = (dir.path / "v%02d.jpg").string();
    // The pipeline ends in multifilesink with a printf-style pattern, so three pushes at 15 per
    // second give v00.jpg, v01.jpg and v02.jpg.
    ASSERT_TRUE(out.Open("videoconvert ! jpegenc ! multifilesink location=" + pattern, 15, &error)) << error;
    for (int k = 0; k < 3; ++k) {
        RenderVisible(scene, k / 15.0, rgb);
        ASSERT_TRUE(out.Push(rgb, k / 15.0, &error)) << error;
    }
    ASSERT_TRUE(out.Close(&error)) << error;
    for (int k = 0; k < 3; ++k) {
        char name[16];
        std::snprintf(name, sizeof name, "v%02d.jpg", k);
        const std::string jpeg = ReadAll(dir.path / name);
        ASSERT_GT(jpeg.size(), 2u) << name;
        EXPECT_EQ(static_cast<unsigned char>(jpeg[0]), 0xFF);
        EXPECT_EQ(static_cast<unsigned char>(jpeg[1]), 0xD8);
    }

    // An element GStreamer does not know makes Open fail with "cannot be built" and leaves the
    // output closed, even after an earlier open and close.
    EXPECT_FALSE(out.Open("nosuchelement_korvale", 15, &error));
    EXPECT_NE(error.find("cannot be built"), std::string::npos) << error;
    EXPECT_FALSE(out.IsOpen());
}

TEST(SimVisible, CommandLineOptions) {
    struct TCase {
        std::vector<std::string> args;
        bool ok;
        const char *says;
    };
    // Each case lists arguments, whether parsing succeeds and a fragment the error must contain: a
    // missing value, a rate of 0 or 61, and --visible-out with --record.
    const TCase cases[] = {
        {{"--visible-out", "v.avi"}, true, ""},
        {{"--visible-out", "videoconvert ! fakesink", "--visible-fps", "30"}, true, ""},
        {{"--visible-out"}, false, "--visible-out needs"},
        {{"--visible-out", "v.avi", "--visible-fps", "0"}, false, "--visible-fps needs"},
        {{"--visible-fps", "61"}, false, "--visible-fps needs"},
        {{"--visible-out", "v.avi", "--record", "r.kvc", "--frames", "3"}, false, "not with --record"},
    };
    for (const TCase &c : cases) {
        TSimCommandLine cl;
        std::string error;
        EXPECT_EQ(ParseSimCommandLine(c.args, cl, &error), c.ok) << c.args[0] << " " << error;
        if (!c.ok) {
            EXPECT_NE(error.find(c.says), std::string::npos) << error;
        }
    }
    TSimCommandLine cl;
    ASSERT_TRUE(ParseSimCommandLine({"--visible-out", "v.avi", "--visible-fps", "30"}, cl, nullptr));
    EXPECT_EQ(cl.visibleOut, "v.avi");
    EXPECT_EQ(cl.visibleFps, 30);
    // The usage text must mention the option.
    EXPECT_NE(std::string(SimUsage()).find("--visible-out"), std::string::npos);
}
