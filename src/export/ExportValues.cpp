/*
 * Turns frame data into the numbers and texts the export formats write. GridTemperatures flattens
 * either the sensor grid, stored column by column, or the picture's temperature array into floats
 * ordered row by row. ModuleParameters names the fields of a parameter block. The time functions
 * split microseconds, shift them by the UTC offset and print them through gmtime_r, and
 * AppendShortest prints doubles with to_chars.
 */
#include "export/ExportValues.h"

#include <charconv>
#include <cstdio>
#include <ctime>

namespace {

// Splits microseconds since the epoch into whole seconds and the microseconds within
// the second (0 .. 999999), also for times before 1970.
void SplitMicros(int64_t micros, std::time_t &seconds, int &fraction) {
    // Division truncates toward zero, so for example -1500000 gives s = -1 and f = -500000, which
    // the correction turns into s = -2 and f = 500000, i.e. -1.5 s.
    int64_t s = micros / 1000000;
    int64_t f = micros % 1000000;
    if (f < 0) {
        f += 1000000;
        --s;
    }
    seconds = std::time_t(s);
    fraction = int(f);
}

std::string FormatTime(int64_t unixMicros, int32_t offsetSeconds, bool iso) {
    std::time_t seconds;
    int fraction;
    // The offset is added before splitting, so gmtime_r yields the local wall-clock time; an
    // offset of 3600 turns 09:00 UTC into 10:00.
    SplitMicros(unixMicros + int64_t(offsetSeconds) * 1000000, seconds, fraction);
    std::tm t{};
    // A time that gmtime_r cannot represent gives an empty string.
    if (!gmtime_r(&seconds, &t))
        return "";
    // Example: an offset of -19800 s is 330 minutes, printed as -05:30.
    const int offsetMinutes = std::abs(offsetSeconds) / 60;
    char buf[80];
    std::snprintf(buf, sizeof buf,
                  iso ? "%04d-%02d-%02dT%02d:%02d:%02d.%06d%c%02d:%02d"
                      : "%04d-%02d-%02d %02d:%02d:%02d.%06d %c%02d:%02d",
                  t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, fraction,
                  offsetSeconds < 0 ? '-' : '+', offsetMinutes / 60, offsetMinutes % 60);
    return buf;
}

}  // namespace

int GridWidth(TExportGrid grid) {
    return grid == TExportGrid::Sensor ? 32 : TMLX90640::kBmpWidth;
}

int GridHeight(TExportGrid grid) {
    return grid == TExportGrid::Sensor ? 24 : TMLX90640::kBmpHeight;
}

bool GridTemperatures(const TMLX90640Published &frame, TExportGrid grid, std::vector<float> &values,
                      int &width, int &height) {
    width = GridWidth(grid);
    height = GridHeight(grid);
    // values is resized before the checks, so on failure it has the right size but content that is
    // partial or left over from before.
    values.resize(size_t(width) * size_t(height));
    if (grid == TExportGrid::Sensor) {
        const TPixels &pixs = frame.Pixs_Origin;
        if (pixs.size() < size_t(width))
            return false;
        // The sensor grid is indexed [x][y] and is written to index y * width + x; for example, x
        // = 3 and y = 1 land at index 35.
        for (int x = 0; x < width; ++x) {
            if (pixs[size_t(x)].size() < size_t(height))
                return false;
            for (int y = 0; y < height; ++y)
                values[size_t(y) * size_t(width) + size_t(x)] = float(pixs[size_t(x)][size_t(y)].Temperature);
        }
        return true;
    }
    const TPictureValues &picture = frame.Picture;
    // The picture must match the grid size exactly; its Temps array is then copied index for
    // index, keeping the picture's own order.
    if (picture.Width != width || picture.Height != height || picture.Temps.size() != values.size())
        return false;
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = float(picture.Temps[i]);
    return true;
}

std::vector<std::pair<std::string, int>> ModuleParameters(const TSysParsBlock &b) {
    // The baud rate is stored in hundreds and multiplied back; boolean fields become 0 or 1.
    return {{"out_baud", int(b.OutBaudHundreds) * 100},
            {"adc_resolution", b.ADCResolution},
            {"refresh_rate", b.RefreshRate},
            {"arrange_mode", b.ArrangeMode},
            {"auto_send", b.AutoSend ? 1 : 0},
            {"out_port", b.OutPortNum},
            {"led", b.LedEN ? 1 : 0},
            {"delay_ms", b.DelayMs},
            {"half_frames", b.FrmHalf ? 1 : 0},
            {"cell_mv", b.CellMillivolts}};
}

std::string IsoLocalTime(int64_t unixMicros, int32_t utcOffsetSeconds) {
    return FormatTime(unixMicros, utcOffsetSeconds, true);
}

std::string CfUtcTime(int64_t unixMicros) {
    return FormatTime(unixMicros, 0, false);
}

void AppendShortest(std::string &out, double v) {
    char buf[32];
    // to_chars with no format argument gives the shortest text that reads back exactly,
    // independent of the locale; 32 characters hold that form for any double.
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

std::string ShortestText(double v) {
    std::string s;
    AppendShortest(s, v);
    return s;
}
