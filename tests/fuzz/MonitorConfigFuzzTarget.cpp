// Fuzz target of the monitoring service's configuration: arbitrary bytes as the
// file given to --config or --check-config, through the one verdict both use
// (BuildMonitorConfig: the TOML reader, the checks of every table and the files the
// configuration names). The file lies in memory (memfd) and is read by its /proc
// path, as a file on disk.
//
// Besides the sanitizers, the target checks what the service relies on: a
// configuration comes back exactly when there is no error; every error has a reason
// and a line of the file (or 0); what is accepted holds valid, distinct module names
// and a token wherever the listen address needs one; the text read directly gives
// the same verdict as the file.

#include "monitor/config/MonitorCommandLine.h"
#include "monitor/config/MonitorConfig.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

namespace {

void Check(bool condition) {
    if (!condition)
        std::abort();
}

int MemoryFile() {
    static const int fd = memfd_create("korvale-config-fuzz", MFD_CLOEXEC);
    Check(fd >= 0);
    return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const int fd = MemoryFile();
    Check(ftruncate(fd, 0) == 0);
    size_t written = 0;
    while (written < size) {
        const ssize_t n = pwrite(fd, data + written, size - written, off_t(written));
        Check(n > 0);
        written += size_t(n);
    }
    TMonitorCommandLine cl;
    cl.ConfigPath = "/proc/self/fd/" + std::to_string(fd);
    cl.CheckOnly = true;
    const TConfigResult result = BuildMonitorConfig(cl);

    Check(result.Config.has_value() == result.Errors.empty());
    const std::string text(reinterpret_cast<const char *>(data), size);
    const int lines = int(std::count(text.begin(), text.end(), '\n')) + 1;
    for (const TConfigError &e : result.Errors) {
        Check(!e.Reason.empty());
        Check(e.Line >= 0 && e.Line <= lines);
    }
    const std::string report = FormatConfigErrors("monitor.toml", result.Errors);
    Check(result.Errors.empty() == report.empty());

    if (result.Config) {
        const TMonitorConfig &config = *result.Config;
        Check(!config.Modules.empty());
        std::set<std::string> names;
        for (const TModuleConfig &m : config.Modules) {
            Check(IsValidName(m.Name));
            Check(names.insert(m.Name).second);
            Check(!m.Port.empty());
            Check(m.AutoRange || m.RangeLow < m.RangeHigh);
            Check(m.HistogramClip > kHistogramClipMin && m.HistogramClip < kHistogramClipMax);
            // Every region accepted lies in the picture; a polygon has 3 to 16 corners.
            const auto inPicture = [](TRegionPoint p) {
                return p.x >= 0 && p.y >= 0 && p.x < 512 && p.y < 384;
            };
            for (const TRegion &r : m.Regions) {
                Check(ValidPolygon(r) && inPicture(r.A) && inPicture(r.B));
                Check((r.Kind == RK_Polygon) == !r.Points.empty());
                for (const TRegionPoint &p : r.Points)
                    Check(inPicture(p));
            }
            // A difference names the module's own regions (or the frame) and reads back as written.
            for (const TAlarmConfig &a : m.Alarms)
                if (a.Watch.Difference) {
                    std::vector<std::string> regions;
                    for (const TRegion &r : m.Regions)
                        regions.push_back(r.Name);
                    TDifference again;
                    std::string why;
                    Check(ParseDifference(a.Watch.Difference->Text(), regions, again, why));
                    Check(again == *a.Watch.Difference);
                }
        }
        if (config.Http.Enabled && HttpNeedsToken(config.Http))
            Check(!config.Http.Token.empty());
    }

    // The file's own mistakes are the same whether the text comes from the file or
    // directly (an empty file is a module-less configuration either way).
    const TConfigResult direct = ParseMonitorConfig(text);
    const TConfigResult loaded = LoadMonitorConfig(cl.ConfigPath);
    Check(direct.Config.has_value() == loaded.Config.has_value());
    Check(direct.Errors.size() == loaded.Errors.size());
    for (size_t i = 0; i < direct.Errors.size(); ++i)
        Check(direct.Errors[i].Line == loaded.Errors[i].Line &&
              direct.Errors[i].Reason == loaded.Errors[i].Reason);
    return 0;
}
