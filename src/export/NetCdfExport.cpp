#include "export/NetCdfExport.h"

#include "export/ExportValues.h"
#include "pipeline/WholeFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <netcdf.h>
#include <netcdf_mem.h>

namespace {

// Frames per chunk: about 64 KiB of temperatures, at least one frame.
size_t FramesPerChunk(int width, int height) {
    const size_t frameBytes = size_t(width) * size_t(height) * sizeof(float);
    return std::max<size_t>(1, 65536 / frameBytes);
}

class TNetCdfExport : public TExportWriter {
public:
    TNetCdfExport(const std::string &path, const TExportInfo &info, TExportGrid grid)
        : fPath(path), fInfo(info), fGrid(grid), fFile(path) {}

    ~TNetCdfExport() override {
        if (fId >= 0)
            nc_abort(fId);
    }

    // The file is made in memory and written out whole at the end: the HDF5 layer
    // never meets a full disk (it does not recover from one), and a failed write is
    // the plain write of a block of bytes.
    bool Open(std::string *error) {
        if (!fFile.File())
            return ExportFail(error, fFile.Error());
        int id = -1;
        const int status = nc_create_mem(fPath.c_str(), NC_NETCDF4, 1 << 20, &id);
        if (status != NC_NOERR)
            return ExportFail(error, "Cannot create \"" + fPath + "\": " + nc_strerror(status));
        fId = id;
        return Define(error);
    }

    bool Write(const TExportFrame &frame, std::string *error) override {
        if (fId < 0)
            return ExportFail(error, "Cannot write \"" + fPath + "\": the file is closed");
        int width = 0, height = 0;
        if (!frame.Published || !GridTemperatures(*frame.Published, fGrid, fValues, width, height))
            return ExportFail(error,
                              "Frame " + std::to_string(frame.Index) + " has no temperatures to write");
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
        ++fFrames;
        return true;
    }

    bool Finish(std::string *error) override {
        if (fId < 0)
            return ExportFail(error, "Cannot write \"" + fPath + "\": the file is closed");
        if (fFrames == 0)
            return ExportFail(error, "No frame to write to \"" + fPath + "\"");
        NC_memio memory{};
        const int status = nc_close_memio(fId, &memory);
        fId = -1;
        if (status != NC_NOERR) {
            std::free(memory.memory);
            return ExportFail(error, "Cannot write \"" + fPath + "\": " + nc_strerror(status));
        }
        errno = 0;
        const bool written = std::fwrite(memory.memory, 1, memory.size, fFile.File()) == memory.size;
        const int err = errno;
        std::free(memory.memory);
        if (!written) {
            fFile.Abandon();
            return ExportFail(error, "Cannot write \"" + fPath + "\": " + std::strerror(err ? err : EIO));
        }
        if (!fFile.Commit())
            return ExportFail(error, fFile.Error());
        return true;
    }

private:
    bool Check(int status, std::string *error) {
        if (status == NC_NOERR)
            return true;
        return ExportFail(error, "Cannot write \"" + fPath + "\": " + nc_strerror(status));
    }

    bool Text(int var, const char *name, const std::string &value, std::string *error) {
        return Check(nc_put_att_text(fId, var, name, value.size(), value.data()), error);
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

        // Time: seconds since the start, named in the units when the recording has one.
        const std::string timeUnits =
            fInfo.StartUnixMicros ? "seconds since " + CfUtcTime(*fInfo.StartUnixMicros) : "s";
        if (!Text(fTime, "units", timeUnits, error) ||
            !Text(fTime, "long_name", "time since the start of the recording", error) ||
            !Text(fTime, "axis", "T", error) ||
            (fInfo.StartUnixMicros &&
             (!Text(fTime, "standard_name", "time", error) || !Text(fTime, "calendar", "standard", error))))
            return false;
        const bool sensor = fGrid == TExportGrid::Sensor;
        if (!Text(varY, "long_name", sensor ? "sensor row, top to bottom" : "picture row, top to bottom",
                  error) ||
            !Text(varY, "units", "1", error) ||
            !Text(varX, "long_name",
                  sensor ? "sensor column, left to right as displayed" : "picture column, left to right",
                  error) ||
            !Text(varX, "units", "1", error))
            return false;
        const float fill = -9999.0f;
        if (!Text(fTemperature, "long_name", "object temperature", error) ||
            !Text(fTemperature, "units", "degree_Celsius", error) ||
            !Check(nc_put_att_float(fId, fTemperature, "_FillValue", NC_FLOAT, 1, &fill), error) ||
            !Text(fTemperature, "coordinates", "frame", error) ||
            !Text(fTa, "long_name", "sensor ambient temperature", error) ||
            !Text(fTa, "units", "degree_Celsius", error) ||
            !Text(fVdd, "long_name", "sensor supply voltage", error) || !Text(fVdd, "units", "V", error) ||
            !Text(fFrame, "long_name", "frame number in the recording", error) ||
            !Text(fFrame, "units", "1", error))
            return false;

        // Global attributes.
        const double emissivity = fInfo.Emissivity;
        if (!Text(NC_GLOBAL, "Conventions", "CF-1.8", error) ||
            !Text(NC_GLOBAL, "title", "Korvale thermal recording", error) ||
            !Text(NC_GLOBAL, "source", "MLX90640 far-infrared sensor array, 32 x 24", error) ||
            !Text(NC_GLOBAL, "program", "Korvale", error) ||
            !Text(NC_GLOBAL, "version", KORVALE_VERSION, error) ||
            !Text(NC_GLOBAL, "grid", sensor ? "sensor" : "picture", error) ||
            !Check(nc_put_att_double(fId, NC_GLOBAL, "emissivity", NC_DOUBLE, 1, &emissivity), error) ||
            (!fInfo.Source.empty() && !Text(NC_GLOBAL, "recording", fInfo.Source, error)) ||
            (fInfo.StartUnixMicros &&
             !Text(NC_GLOBAL, "time_coverage_start",
                   IsoLocalTime(*fInfo.StartUnixMicros, fInfo.UtcOffsetSeconds), error)))
            return false;
        for (const TExportSetting &s : fInfo.Display) {
            const std::string name = "display_" + s.Name;
            if (s.IsText
                    ? !Text(NC_GLOBAL, name.c_str(), s.Text, error)
                    : !Check(nc_put_att_double(fId, NC_GLOBAL, name.c_str(), NC_DOUBLE, 1, &s.Number), error))
                return false;
        }
        if (!Check(nc_enddef(fId), error))
            return false;
        std::vector<int> ys(static_cast<size_t>(height)), xs(static_cast<size_t>(width));
        for (int i = 0; i < height; ++i)
            ys[size_t(i)] = i;
        for (int i = 0; i < width; ++i)
            xs[size_t(i)] = i;
        return Check(nc_put_var_int(fId, varY, ys.data()), error) &&
               Check(nc_put_var_int(fId, varX, xs.data()), error);
    }

    std::string fPath;
    TExportInfo fInfo;
    TExportGrid fGrid;
    TWholeFile fFile;
    int fId = -1;
    int fTime = -1, fTemperature = -1, fTa = -1, fVdd = -1, fFrame = -1;
    size_t fFrames = 0;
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
