#include "export/NetCdfExport.h"

#include "export/ExportValues.h"
#include "pipeline/WholeFile.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <netcdf.h>
#include <unistd.h>

namespace {

// Frames per chunk: about 64 KiB of temperatures, at least one frame.
size_t FramesPerChunk(int width, int height) {
    const size_t frameBytes = size_t(width) * size_t(height) * sizeof(float);
    return std::max<size_t>(1, 65536 / frameBytes);
}

class TNetCdfExport : public TExportWriter {
public:
    TNetCdfExport(const std::string &path, const TExportInfo &info, TExportGrid grid)
        : fPath(path), fInfo(info), fGrid(grid), fFile(path, TWholeFileMode::ByName) {}

    ~TNetCdfExport() override {
        if (fId >= 0)
            nc_abort(fId);
    }

    // The file is made in memory and written out when it is closed (HDF5's diskless
    // files with a backing store), as an ordinary file that netCDF and HDF5 tools
    // open for writing later. The HDF5 layer must never meet a full disk (it does
    // not recover from one, and closing the file then crashes): the disk space it
    // may need is reserved ahead, more than the temperatures take uncompressed, and a
    // disk that has no more fails the export before HDF5 writes.
    bool Open(std::string *error) {
        if (fFile.TemporaryPath().empty())
            return ExportFail(error, fFile.Error());
        if (!Reserve(0, error))
            return false;
        int id = -1;
        const int status =
            nc_create(fFile.TemporaryPath().c_str(), NC_NETCDF4 | NC_CLOBBER | NC_DISKLESS | NC_PERSIST, &id);
        if (status != NC_NOERR)
            return ExportFail(error, "Cannot create \"" + fPath + "\": " + nc_strerror(status));
        fId = id;
        fReserved = 0;  // HDF5 made the file anew: reserved again
        return Reserve(0, error) && Define(error);
    }

    bool Write(const TExportFrame &frame, std::string *error) override {
        if (fId < 0)
            return ExportFail(error, "Cannot write \"" + fPath + "\": the file is closed");
        int width = 0, height = 0;
        if (!frame.Published || !GridTemperatures(*frame.Published, fGrid, fValues, width, height))
            return ExportFail(error,
                              "Frame " + std::to_string(frame.Index) + " has no temperatures to write");
        if (!Reserve(fFrames + 1, error))
            return false;
        const size_t at = fFrames;
        const size_t start[3] = {at, 0, 0};
        const size_t count[3] = {1, size_t(height), size_t(width)};
        const float ta = float(frame.Published->Ta);
        const float vdd = float(frame.Published->Vdd);
        const int index = frame.Index;
        if (!Check(nc_put_vara_float(fId, fTemperature, start, count, fValues.data()), error) ||
            !Check(nc_put_var1_double(fId, fTime, &at, &frame.TimeSeconds), error) ||
            !Check(nc_put_var1_float(fId, fTa, &at, &ta), error) ||
            !Check(nc_put_var1_float(fId, fVdd, &at, &vdd), error) ||
            !Check(nc_put_var1_int(fId, fFrame, &at, &index), error))
            return false;
        if (fFrames == 0)
            fFirstTime = frame.TimeSeconds;
        fLastTime = frame.TimeSeconds;
        ++fFrames;
        return true;
    }

    bool Finish(std::string *error) override {
        if (fId < 0)
            return ExportFail(error, "Cannot write \"" + fPath + "\": the file is closed");
        if (fFrames == 0)
            return ExportFail(error, "No frame to write to \"" + fPath + "\"");
        if (!Check(nc_redef(fId), error) || !Coverage(error) || !Check(nc_enddef(fId), error))
            return false;
        const int status = nc_close(fId);  // the whole file is written here
        fId = -1;
        if (status != NC_NOERR) {
            fFile.Abandon();
            return ExportFail(error, "Cannot write \"" + fPath + "\": " + nc_strerror(status));
        }
        if (!fFile.Commit())
            return ExportFail(error, fFile.Error());
        return true;
    }

private:
    // Reserves the disk space for a file of `frames` frames: 1 MiB for the
    // description and one and a half times the temperatures and series uncompressed
    // (deflate never grows them by much, HDF5 leaves some space unused as chunks are
    // rewritten), in steps of a quarter more. HDF5 cuts the file to its size when it
    // is closed.
    bool Reserve(size_t frames, std::string *error) {
        const size_t frameBytes = size_t(GridWidth(fGrid)) * size_t(GridHeight(fGrid)) * sizeof(float) + 32;
        const size_t need = (size_t(1) << 20) + frames * frameBytes * 3 / 2;
        if (need <= fReserved)
            return true;
        const size_t size = std::max(need, fReserved + fReserved / 4);
        const int fd = ::open(fFile.TemporaryPath().c_str(), O_WRONLY | O_CLOEXEC);
        const int err = fd < 0 ? errno : ::posix_fallocate(fd, 0, off_t(size));
        if (fd >= 0)
            ::close(fd);
        if (err != 0)
            return ExportFail(error, "Cannot write \"" + fPath + "\": " + std::strerror(err));
        fReserved = size;
        return true;
    }

    bool Check(int status, std::string *error) {
        if (status == NC_NOERR)
            return true;
        return ExportFail(error, "Cannot write \"" + fPath + "\": " + nc_strerror(status));
    }

    bool Text(int var, const char *name, const std::string &value, std::string *error) {
        return Check(nc_put_att_text(fId, var, name, value.size(), value.data()), error);
    }

    bool Double(int var, const char *name, double value, std::string *error) {
        return Check(nc_put_att_double(fId, var, name, NC_DOUBLE, 1, &value), error);
    }

    // The moment `seconds` into the recording, when the recording has a start.
    std::optional<int64_t> At(double seconds) const {
        if (!fInfo.StartUnixMicros)
            return std::nullopt;
        return *fInfo.StartUnixMicros + int64_t(std::llround(seconds * 1e6));
    }

    bool Define(std::string *error) {
        const int width = GridWidth(fGrid), height = GridHeight(fGrid);
        int dimTime, dimY, dimX, varX, varY;
        if (!Check(nc_def_dim(fId, "time", NC_UNLIMITED, &dimTime), error) ||
            !Check(nc_def_dim(fId, "y", size_t(height), &dimY), error) ||
            !Check(nc_def_dim(fId, "x", size_t(width), &dimX), error))
            return false;
        const int dims[3] = {dimTime, dimY, dimX};
        if (!Check(nc_def_var(fId, "time", NC_DOUBLE, 1, &dimTime, &fTime), error) ||
            !Check(nc_def_var(fId, "y", NC_INT, 1, &dimY, &varY), error) ||
            !Check(nc_def_var(fId, "x", NC_INT, 1, &dimX, &varX), error) ||
            !Check(nc_def_var(fId, "temperature", NC_FLOAT, 3, dims, &fTemperature), error) ||
            !Check(nc_def_var(fId, "ta", NC_FLOAT, 1, &dimTime, &fTa), error) ||
            !Check(nc_def_var(fId, "vdd", NC_FLOAT, 1, &dimTime, &fVdd), error) ||
            !Check(nc_def_var(fId, "frame", NC_INT, 1, &dimTime, &fFrame), error))
            return false;
        const size_t chunks[3] = {FramesPerChunk(width, height), size_t(height), size_t(width)};
        const size_t seriesChunk = 1024;
        if (!Check(nc_def_var_chunking(fId, fTemperature, NC_CHUNKED, chunks), error) ||
            !Check(nc_def_var_deflate(fId, fTemperature, 1, 1, 4), error))
            return false;
        for (int var : {fTime, fTa, fVdd, fFrame})
            if (!Check(nc_def_var_chunking(fId, var, NC_CHUNKED, &seriesChunk), error))
                return false;

        // Time: seconds since the start of the recording. A raw stream holds no start:
        // its units are set when the file is complete (see Coverage).
        if ((fInfo.StartUnixMicros &&
             !Text(fTime, "units", "seconds since " + CfUtcTime(*fInfo.StartUnixMicros), error)) ||
            !Text(fTime, "standard_name", "time", error) ||
            !Text(fTime, "long_name", "time since the start of the recording", error) ||
            !Text(fTime, "axis", "T", error) || !Text(fTime, "calendar", "standard", error))
            return false;
        // Rows are numbered upwards (y = 0 the bottom row), as plots and GIS programs
        // expect of a Y axis; the rows are stored from the top, so y decreases along
        // the dimension and both show the picture upright, as the window does. Pixel
        // numbers have no units (GDAL takes "1" for an axis it cannot place).
        const bool sensor = fGrid == TExportGrid::Sensor;
        const std::string what = sensor ? "sensor" : "picture";
        if (!Text(varY, "long_name", what + " row counted upwards from the bottom row; stored top row first",
                  error) ||
            !Text(varY, "axis", "Y", error) || !Text(varY, "positive", "up", error) ||
            !Text(varX, "long_name",
                  sensor ? "sensor column, left to right as displayed" : "picture column, left to right",
                  error) ||
            !Text(varX, "axis", "X", error))
            return false;
        // Pixels without a temperature read NaN, which CF readers treat as missing.
        const float fill = std::numeric_limits<float>::quiet_NaN();
        if (!Check(nc_def_var_fill(fId, fTemperature, NC_FILL, &fill), error) ||
            !Text(fTemperature, "long_name", "object temperature", error) ||
            !Text(fTemperature, "units", TempUnitName(fInfo.Unit), error) ||
            !Text(fTemperature, "coordinates", "frame", error) ||
            !Text(fTa, "long_name", "sensor ambient temperature", error) ||
            !Text(fTa, "units", TempUnitName(fInfo.Unit), error) ||
            !Text(fVdd, "long_name", "sensor supply voltage", error) || !Text(fVdd, "units", "V", error) ||
            !Text(fFrame, "long_name", "frame number in the recording", error) ||
            !Text(fFrame, "units", "1", error))
            return false;

        // Global attributes.
        const char *institution = std::getenv("KORVALE_INSTITUTION");
        if (!Text(NC_GLOBAL, "Conventions", "CF-1.8", error) ||
            !Text(NC_GLOBAL, "title", "Korvale thermal recording", error) ||
            !Text(NC_GLOBAL, "institution", institution && *institution ? institution : "unknown", error) ||
            !Text(NC_GLOBAL, "source", "MLX90640 far-infrared sensor array, 32 x 24", error) ||
            !Text(NC_GLOBAL, "history",
                  IsoLocalTime(std::chrono::duration_cast<std::chrono::microseconds>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count(),
                               0) +
                      ": written by Korvale " KORVALE_VERSION +
                      (fInfo.Source.empty() ? std::string() : " from " + fInfo.Source),
                  error) ||
            !Text(NC_GLOBAL, "program", "Korvale", error) ||
            !Text(NC_GLOBAL, "version", KORVALE_VERSION, error) ||
            !Text(NC_GLOBAL, "grid", sensor ? "sensor" : "picture", error) ||
            !Double(NC_GLOBAL, "emissivity", fInfo.Emissivity, error) ||
            (!fInfo.Source.empty() && !Text(NC_GLOBAL, "recording", fInfo.Source, error)))
            return false;
        for (const TExportSetting &s : fInfo.Display) {
            const std::string name = "display_" + s.Name;
            if (s.IsText ? !Text(NC_GLOBAL, name.c_str(), s.Text, error)
                         : !Double(NC_GLOBAL, name.c_str(), s.Number, error))
                return false;
        }
        if (!Check(nc_enddef(fId), error))
            return false;
        std::vector<int> ys(static_cast<size_t>(height)), xs(static_cast<size_t>(width));
        for (int i = 0; i < height; ++i)
            ys[size_t(i)] = height - 1 - i;
        for (int i = 0; i < width; ++i)
            xs[size_t(i)] = i;
        return Check(nc_put_var_int(fId, varY, ys.data()), error) &&
               Check(nc_put_var_int(fId, varX, xs.data()), error);
    }

    // In define mode once the frames are written: the span of the frames written (a
    // cut's own), and a raw stream's time reference.
    bool Coverage(std::string *error) {
        if (!fInfo.StartUnixMicros) {
            // No start recorded: the stream's file was last written as its last frame
            // came in (or, read from a pipe, the export runs now).
            const int64_t end = fInfo.StreamEndUnixMicros
                                    ? *fInfo.StreamEndUnixMicros
                                    : std::chrono::duration_cast<std::chrono::microseconds>(
                                          std::chrono::system_clock::now().time_since_epoch())
                                          .count();
            fInfo.StartUnixMicros = end - int64_t(std::llround(fLastTime * 1e6));
            if (!Text(fTime, "units", "seconds since " + CfUtcTime(*fInfo.StartUnixMicros), error) ||
                !Text(fTime, "comment",
                      fInfo.StreamEndUnixMicros
                          ? "the raw stream holds no start time: the last frame is taken to be the "
                            "moment its file was last written"
                          : "the raw stream holds no start time: the last frame is taken to be the "
                            "moment of the export",
                      error))
                return false;
        }
        return Text(NC_GLOBAL, "time_coverage_start", IsoLocalTime(*At(fFirstTime), fInfo.UtcOffsetSeconds),
                    error) &&
               Text(NC_GLOBAL, "time_coverage_end", IsoLocalTime(*At(fLastTime), fInfo.UtcOffsetSeconds),
                    error);
    }

    std::string fPath;
    TExportInfo fInfo;
    TExportGrid fGrid;
    TWholeFile fFile;
    int fId = -1;
    int fTime = -1, fTemperature = -1, fTa = -1, fVdd = -1, fFrame = -1;
    size_t fFrames = 0;
    size_t fReserved = 0;
    double fFirstTime = 0.0, fLastTime = 0.0;
    std::vector<float> fValues;
};

}  // namespace

std::unique_ptr<TExportWriter> OpenNetCdfExport(const std::string &path, const TExportInfo &info,
                                                TExportGrid grid, std::string *error) {
    auto writer = std::make_unique<TNetCdfExport>(path, info, grid);
    if (!writer->Open(error))
        return nullptr;
    return writer;
}
