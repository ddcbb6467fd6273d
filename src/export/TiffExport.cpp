/*
 * Writes an export as a multi-page TIFF into fFile's temporary path and commits it to the target
 * name only in Finish. Open creates the library file. Each Write turns one frame's grid
 * temperatures into a page of 32-bit floats, with a JSON description from TiffPageDescription.
 * Finish closes the file and commits it. Library messages are kept in fTiffError, and a close that
 * leaves one there counts as a failure.
 */
#include "export/TiffExport.h"

#include "export/ExportValues.h"
#include "pipeline/TiffOpen.h"
#include "pipeline/WholeFile.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <vector>

namespace {

QJsonObject SettingsObject(const std::vector<TExportSetting> &settings) {
    QJsonObject o;
    // QJsonObject::insert replaces an existing key, so of two settings with the same name, the
    // last one is kept.
    for (const TExportSetting &s : settings)
        o.insert(QString::fromStdString(s.Name),
                 s.IsText ? QJsonValue(QString::fromStdString(s.Text)) : QJsonValue(s.Number));
    return o;
}

class TTiffExport : public TExportWriter {
public:
    TTiffExport(const std::string &path, const TExportInfo &info, TExportGrid grid)
        : fPath(path), fInfo(info), fGrid(grid), fFile(path, TWholeFileMode::ByName) {}

    ~TTiffExport() override { Close(); }

    bool Open(std::string *error) {
        if (fFile.TemporaryPath().empty())
            return ExportFail(error, fFile.Error());
        // The picture grid of a long recording outgrows 4 GiB: BigTIFF for it.
        const char *mode = fGrid == TExportGrid::Picture ? "w8" : "w";
        fTiff = OpenTiffKeepingMessages(fFile.TemporaryPath(), mode, &fTiffError);
        if (!fTiff)
            return ExportFail(error, "Cannot create \"" + fPath + "\": " + TiffError());
        return true;
    }

    bool Write(const TExportFrame &frame, std::string *error) override {
        if (!fTiff)
            return ExportFail(error, "Cannot write \"" + fPath + "\": the file is closed");
        int width = 0, height = 0;
        // The grid temperatures are written into fValues, which is reused between frames; its size
        // sets the strip length below.
        if (!frame.Published || !GridTemperatures(*frame.Published, fGrid, fValues, width, height))
            return ExportFail(error,
                              "Frame " + std::to_string(frame.Index) + " has no temperatures to write");
        const std::string description = TiffPageDescription(fInfo, frame);
        TIFFSetField(fTiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        TIFFSetField(fTiff, TIFFTAG_IMAGEWIDTH, uint32_t(width));
        TIFFSetField(fTiff, TIFFTAG_IMAGELENGTH, uint32_t(height));
        TIFFSetField(fTiff, TIFFTAG_BITSPERSAMPLE, uint16_t(32));
        TIFFSetField(fTiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
        TIFFSetField(fTiff, TIFFTAG_SAMPLEFORMAT, uint16_t(SAMPLEFORMAT_IEEEFP));
        TIFFSetField(fTiff, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_MINISBLACK));
        TIFFSetField(fTiff, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
        TIFFSetField(fTiff, TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_ADOBE_DEFLATE));
        // The whole picture is one strip, so strip 0 takes every value at once.
        TIFFSetField(fTiff, TIFFTAG_ROWSPERSTRIP, uint32_t(height));
        // The page number tag holds 16 bits, so every page past 65535 carries 65535. The total is
        // left at 0 because it is not known while writing.
        TIFFSetField(fTiff, TIFFTAG_PAGENUMBER, uint16_t(fPages > 65535 ? 65535 : fPages), uint16_t(0));
        TIFFSetField(fTiff, TIFFTAG_SOFTWARE, "Korvale " KORVALE_VERSION);
        TIFFSetField(fTiff, TIFFTAG_IMAGEDESCRIPTION, description.c_str());
        const tmsize_t bytes = tmsize_t(fValues.size() * sizeof(float));
        // A short strip write or a failed directory fails the frame. TIFFWriteDirectory closes the
        // page, so the next Write starts a new one.
        if (TIFFWriteEncodedStrip(fTiff, 0, fValues.data(), bytes) != bytes || !TIFFWriteDirectory(fTiff))
            return ExportFail(error, "Cannot write \"" + fPath + "\": " + TiffError());
        ++fPages;
        return true;
    }

    bool Finish(std::string *error) override {
        if (!fTiff)
            return ExportFail(error, "Cannot write \"" + fPath + "\": the file is closed");
        // A file with no page is never committed.
        if (fPages == 0)
            return ExportFail(error, "No frame to write to \"" + fPath + "\"");
        if (!Close())
            return ExportFail(error, "Cannot write \"" + fPath + "\": " + TiffError());
        if (!fFile.Commit())
            return ExportFail(error, fFile.Error());
        return true;
    }

private:
    // Closes the library's file; false when its last bytes could not be written.
    bool Close() {
        if (!fTiff)
            return true;
        // Flushing first lets a failure of the last bytes be seen, since TIFFClose returns
        // nothing. Clearing fTiff makes a later Close, such as the destructor's, do nothing.
        const bool flushed = TIFFFlush(fTiff) == 1;
        TIFFClose(fTiff);
        fTiff = nullptr;
        return flushed && fTiffError.empty();
    }

    std::string TiffError() const { return fTiffError.empty() ? "write error" : fTiffError; }

    std::string fPath;
    TExportInfo fInfo;
    TExportGrid fGrid;
    TWholeFile fFile;
    TIFF *fTiff = nullptr;
    std::string fTiffError;
    std::vector<float> fValues;
    int fPages = 0;
};

}  // namespace

std::string TiffPageDescription(const TExportInfo &info, const TExportFrame &frame) {
    QJsonObject o;
    o.insert("program", "Korvale");
    o.insert("version", KORVALE_VERSION);
    o.insert("frame", frame.Index);
    o.insert("time_s", frame.TimeSeconds);
    if (info.StartUnixMicros) {
        // Rounds to the nearest microsecond, with halves away from zero. For example, 0.0000016 s
        // gives 1.6 + 0.5 = 2.1, cut to 2 µs, and -0.0000016 s gives -2 µs.
        const int64_t at =
            *info.StartUnixMicros + int64_t(frame.TimeSeconds * 1e6 + (frame.TimeSeconds >= 0 ? 0.5 : -0.5));
        o.insert("time", QString::fromStdString(IsoLocalTime(at, info.UtcOffsetSeconds)));
    }
    o.insert("unit", TempUnitName(info.Unit));
    o.insert("emissivity", info.Emissivity);
    // The frame's readings and module parameters are added only when the frame carries them, just
    // as the time is added only when the recording has a start.
    if (frame.Published) {
        o.insert("ta", frame.Published->Ta);
        o.insert("vdd", frame.Published->Vdd);
        o.insert("subpage", frame.Published->Subpage);
    }
    if (frame.Parameters) {
        QJsonObject module;
        for (const auto &[name, value] : ModuleParameters(*frame.Parameters))
            module.insert(QString::fromStdString(name), value);
        o.insert("module", module);
    }
    o.insert("display", SettingsObject(info.Display));
    if (!info.Source.empty())
        o.insert("source", QString::fromStdString(info.Source));
    return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
}

std::unique_ptr<TExportWriter> OpenTiffExport(const std::string &path, const TExportInfo &info,
                                              TExportGrid grid, std::string *error) {
    auto writer = std::make_unique<TTiffExport>(path, info, grid);
    if (!writer->Open(error))
        return nullptr;
    return writer;
}
