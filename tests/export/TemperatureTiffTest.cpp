// A TIFF page written by the export read back as a still picture, and files the
// reader refuses with their reason.

#include "pipeline/TemperatureTiff.h"

#include "export/TiffExport.h"
#include "pipeline/MLX90640.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

fs::path Folder() {
    static const fs::path dir = [] {
        auto p = fs::temp_directory_path() / ("korvale_tiff_" + std::to_string(::getpid()));
        fs::create_directories(p);
        return p;
    }();
    return dir;
}

// Two pages: every pixel 21.5 but (x = 7, y = 3), 30.2 on the first page and the
// page number + 40.1 on the second.
std::string WriteTwoPages(TExportGrid grid, const char *name) {
    const std::string path = (Folder() / name).string();
    std::string error;
    auto w = OpenTiffExport(path, TExportInfo(), grid, &error);
    EXPECT_NE(w, nullptr) << error;
    TMLX90640Published p;
    p.Pixs_Origin.assign(32, std::vector<TPixel>(24));
    p.Picture.Width = 512;
    p.Picture.Height = 384;
    p.Picture.Temps.assign(512 * 384, 21.5);
    for (int page = 0; page < 2; ++page) {
        for (auto &column : p.Pixs_Origin)
            for (auto &px : column)
                px.Temperature = 21.5;
        p.Pixs_Origin[7][3].Temperature = page == 0 ? 30.2 : 41.1;
        TExportFrame f;
        f.Index = page;
        f.Published = &p;
        EXPECT_TRUE(w->Write(f, &error)) << error;
    }
    EXPECT_TRUE(w->Finish(&error)) << error;
    return path;
}

}  // namespace

TEST(TemperatureTiff, AnExportedPageReadsBackAsFloatsAndShowsAsAStill) {
    const std::string path = WriteTwoPages(TExportGrid::Sensor, "two.tif");
    EXPECT_TRUE(LooksLikeTiff(path));
    const TTemperatureRows first = LoadTemperatureTiff(path);
    ASSERT_EQ(first.size(), 24u);
    ASSERT_EQ(first[0].size(), 32u);
    EXPECT_EQ(first[3][7], double(30.2f));
    EXPECT_EQ(first[0][0], 21.5);
    EXPECT_EQ(LoadTemperatureTiff(path, 1)[3][7], double(41.1f));

    // As a temperature file with the same values: limits 20 and 35 from the page.
    TMLX90640 object;
    object.SetTemperature_UpLowAuto(true);
    object.LoadDatasFromTemperatures(first, path);
    EXPECT_EQ(object.GetTemperature_LowerLimit(), 20.0);
    EXPECT_EQ(object.GetTemperature_UpperLimit(), 35.0);
    const auto shown = object.GetPublished();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->Pixs_Origin[7][3].Temperature, double(30.2f));
    EXPECT_EQ(shown->Subpage, -1);
    EXPECT_FALSE(shown->Mirror_LR);
}

// All pages of a file at once: counted, each description kept, any page read in any
// order (back and forth, as stepping and seeking do); a file with a page that is not
// the sensor grid is refused whole.
TEST(TemperatureTiff, EveryPageIsReachedInAnyOrderWithItsDescription) {
    const std::string path = WriteTwoPages(TExportGrid::Sensor, "pages.tif");
    TTemperatureTiffPages pages(path);
    ASSERT_EQ(pages.Count(), 2);
    for (int page : {1, 0, 1, 1, 0}) {
        EXPECT_EQ(pages.Read(page)[3][7], double(page == 0 ? 30.2f : 41.1f)) << page;
        EXPECT_NE(pages.Description(page).find("\"frame\":" + std::to_string(page)), std::string::npos)
            << pages.Description(page);
    }
    EXPECT_THROW(pages.Read(2), TTemperatureFileError);
    EXPECT_THROW(TTemperatureTiffPages(WriteTwoPages(TExportGrid::Picture, "picture_pages.tif")),
                 TTemperatureFileError);
    EXPECT_THROW(TTemperatureTiffPages((Folder() / "none.tif").string()), TTemperatureFileError);
}

TEST(TemperatureTiff, FilesThatAreNotASensorPageAreRefusedWithTheReason) {
    const auto refused = [](const std::string &path, int page, const std::string &why) {
        try {
            LoadTemperatureTiff(path, page);
            ADD_FAILURE() << path << " was read";
        } catch (const TTemperatureFileError &e) {
            EXPECT_NE(std::string(e.what()).find(why), std::string::npos) << e.what();
        }
    };
    refused((Folder() / "missing.tif").string(), 0, "missing.tif");
    const std::string text = (Folder() / "text.tif").string();
    std::ofstream(text) << "21.5 22.5\n";
    EXPECT_FALSE(LooksLikeTiff(text));
    refused(text, 0, "text.tif");
    const std::string picture = WriteTwoPages(TExportGrid::Picture, "picture.tif");
    refused(picture, 0, "512 x 384 pixels, not the sensor grid");
    const std::string sensor = WriteTwoPages(TExportGrid::Sensor, "sensor.tif");
    refused(sensor, 2, "has no page 3");
    refused(sensor, -1, "has no page");

    // Cut short: the page's data is gone.
    const auto size = fs::file_size(sensor);
    fs::copy_file(sensor, Folder() / "cut.tif", fs::copy_options::overwrite_existing);
    fs::resize_file(Folder() / "cut.tif", size / 3);
    try {
        LoadTemperatureTiff((Folder() / "cut.tif").string(), 1);
        ADD_FAILURE() << "a cut file was read";
    } catch (const TTemperatureFileError &) {
    }
    fs::remove_all(Folder());
}
