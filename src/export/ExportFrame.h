#pragma once
// What an export is made of: the recording-wide facts (start time, emissivity, the
// display settings the temperatures were computed with) and, frame by frame, the
// published frame with its index, its time and the module's parameters. Every
// format's writer takes frames one at a time and writes its file whole or not at
// all: a writer destroyed before Finish succeeded leaves no file behind.

#include "pipeline/MLX90640.h"
#include "pipeline/TempUnits.h"
#include "protocol/SysParsBlock.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Which temperatures a frame contributes: the 32 x 24 sensor grid as displayed (the
// data grid) or the 512 x 384 interpolated picture.
enum class TExportGrid { Sensor, Picture };

// A display setting named for the file's metadata; the value is a number or a text.
struct TExportSetting {
    std::string Name;
    bool IsText = false;
    double Number = 0.0;
    std::string Text;
};

struct TExportInfo {
    // Wall-clock start of the recording (microseconds since 1970-01-01 UTC) and the
    // recording machine's offset from UTC, when the recording has them.
    std::optional<int64_t> StartUnixMicros;
    int32_t UtcOffsetSeconds = 0;
    // A raw stream (no start recorded) read from a file: when the file was last written.
    std::optional<int64_t> StreamEndUnixMicros;
    double Emissivity = 0.95;
    std::vector<TExportSetting> Display;  // palette, range, interpolation, ...
    std::string Source;                   // the recording's file name, "" for a single frame
    // The unit the temperatures are written in and the correction applied to them
    // (the frames handed over are already converted: see ExportUnits.h).
    TTempUnit Unit = TTempUnit::Celsius;
    TTempCorrection Correction;
};

struct TExportFrame {
    int Index = 0;             // the frame's number in the recording, from 0
    double TimeSeconds = 0.0;  // since the recording's start
    const TMLX90640Published *Published = nullptr;
    std::optional<TSysParsBlock> Parameters;  // the module's parameters, when the stream held them
};

class TExportWriter {
public:
    virtual ~TExportWriter() = default;
    // Adds one frame; false with a message when it cannot be written (the writer is
    // then spent: destroy it, which removes what it wrote).
    virtual bool Write(const TExportFrame &frame, std::string *error) = 0;
    // Completes the file and gives it its name; false with a message when that
    // failed (nothing is left under the name or beside it).
    virtual bool Finish(std::string *error) = 0;
};

// Sets *error (when given) and returns false.
inline bool ExportFail(std::string *error, const std::string &message) {
    if (error)
        *error = message;
    return false;
}
