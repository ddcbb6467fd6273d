#pragma once
// The monitoring service's configuration: one TOML file (read with toml++) and the
// quick-start options of the command line. Every mistake in the file is refused
// with its line and the reason; nothing half-read is ever used.
//
// Plain C++ apart from the file's own library; used on the service's thread.

#include "analysis/Difference.h"
#include "analysis/Region.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Which reading an alarm watches: the frame's or a region's minimum, maximum or
// average, or the difference of two of them ("hot.max - cold.avg").
using TStatKind = TReadoutStat;

struct TWatchTarget {
    std::string Region;  // empty: the whole frame
    TStatKind Stat = TStatKind::Max;
    std::optional<TDifference> Difference;  // set: the alarm watches this instead
};

struct TAlarmConfig {
    std::string Name;
    TWatchTarget Watch;
    std::string WatchText;  // as written ("door.max")
    bool Above = true;      // fires above the threshold; false: below it
    double Threshold = 0.0;
    double ForSeconds = 0.0;  // the condition must hold this long
};

// The share histogram_clip may take: more than 0, less than a quarter at each end.
constexpr double kHistogramClipMin = 0.0;
constexpr double kHistogramClipMax = 0.25;

struct TModuleConfig {
    std::string Name;
    std::string Port;  // a device path or "SIM"
    uint32_t Baud = 460800;
    double Emissivity = 0.95;
    std::string Scene = "room";  // the virtual module's scene (port "SIM" only)
    double Noise = 0.1;          // the virtual module's pixel noise (port "SIM" only)
    bool AutoRange = false;      // colour range: automatic, or [RangeLow, RangeHigh]
    double RangeLow = 0.0;
    double RangeHigh = 35.0;
    // Colour range from each frame's histogram, HistogramClip of the pixels left out
    // at each end (as the window's "Automatic (histogram)"); wins over AutoRange.
    bool HistogramRange = false;
    double HistogramClip = 0.01;
    std::vector<TRegion> Regions;
    std::vector<TAlarmConfig> Alarms;
    // The visible camera beside the module: a device ("/dev/video0") or a GStreamer
    // pipeline ending in raw video; empty: none.
    std::string Visible;
    std::string Fusion = "thermal";  // "thermal", "visible", "blend", "pip" or "edges"
    double FusionAmount = 0.5;       // blend: the thermal colours' share, 0..1
    // Where the visible picture lies on the sensor's 32 x 24 field (scale: sensor
    // pixels per visible pixel, 0: stretched over the whole field; offsets in sensor
    // pixels; rotation in degrees; mirror: seen mirrored left-right).
    double AlignScale = 0.0;
    double AlignOffsetX = 0.0;
    double AlignOffsetY = 0.0;
    double AlignRotation = 0.0;
    bool AlignMirror = false;
};

struct TMqttConfig {
    bool Enabled = false;
    std::string Host = "127.0.0.1";
    int Port = 1883;
    bool Tls = false;
    std::string CaFile;
    std::string Username;
    std::string PasswordFile;
    std::string Prefix = "korvale";
    std::string Site;  // optional: topics under <prefix>/<site>/
    std::string DiscoveryPrefix = "homeassistant";
    int KeepAliveSeconds = 30;
    // "<prefix>" or "<prefix>/<site>".
    std::string TopicBase() const { return Site.empty() ? Prefix : Prefix + "/" + Site; }
};

struct THttpConfig {
    bool Enabled = false;
    std::string Host = "127.0.0.1";
    int Port = 8090;
    std::string Token;  // required when Host is not a loopback address
};

// The RTSP streams of the modules' pictures.
struct TRtspConfig {
    bool Enabled = false;
    std::string Host = "127.0.0.1";
    int Port = 8554;
    std::string User;          // with PasswordFile: viewers must log in (basic or digest)
    std::string PasswordFile;  // its first line; readable by its owner only
    int MaxRate = 30;          // pictures a second at most
};

struct TRecordConfig {
    bool Enabled = false;
    std::string Dir = "/var/lib/korvale/clips";
    double PreSeconds = 10.0;
    double PostSeconds = 10.0;
    double MaxMegabytes = 500.0;
};

struct TMonitorConfig {
    TMqttConfig Mqtt;
    THttpConfig Http;
    TRtspConfig Rtsp;
    TRecordConfig Record;
    std::vector<TModuleConfig> Modules;
};

// One mistake: the line it is on (0 when it belongs to no line) and what is wrong.
struct TConfigError {
    int Line = 0;
    std::string Reason;
};

struct TConfigResult {
    std::optional<TMonitorConfig> Config;  // set only when there was no error
    std::vector<TConfigError> Errors;
};

// Reads a configuration from TOML text.
TConfigResult ParseMonitorConfig(const std::string &text);
// Reads the file; one that cannot be read is an error of line 0.
TConfigResult LoadMonitorConfig(const std::string &path);

// The files the configuration names, checked as the service needs them at start
// (the same checks run for --check-config): the MQTT and RTSP password files (files
// readable by their owner only, not empty) and the CA file (certificates OpenSSL can
// load). Each mistake is added with line 0.
void CheckMonitorFiles(const TMonitorConfig &config, std::vector<TConfigError> &errors);
// Reads the MQTT password file: its first line without the line end; false with a
// reason when the file is missing, readable by group or others, or empty. The
// password itself is never part of a reason.
bool ReadMqttPassword(const std::string &path, std::string &password, std::string &why);
// The same for the RTSP password file (its reasons name rtsp.password_file).
bool ReadRtspPassword(const std::string &path, std::string &password, std::string &why);

// "FILE:LINE: reason" (or "FILE: reason" for line 0), one per line.
std::string FormatConfigErrors(const std::string &source, const std::vector<TConfigError> &errors);

// Pieces shared with the command line. Each returns false with a reason.
// "mqtt://host[:port]" or "mqtts://host[:port]".
bool ParseMqttUrl(const std::string &url, TMqttConfig &mqtt, std::string &why);
// "host:port" or "[v6]:port"; the host must be an address.
bool ParseListenAddress(const std::string &text, THttpConfig &http, std::string &why);
// A name usable in topics and URLs: letters, digits, '_' and '-', 1 to 64 of them.
bool IsValidName(const std::string &name);
// "max", "min", "avg" or "<region>.max|min|avg".
bool ParseWatch(const std::string &text, TWatchTarget &target, std::string &why);
// The differences the module's alarms watch, each once, in the alarms' order.
std::vector<TDifference> ModuleDifferences(const TModuleConfig &module);
// Whether the address is a loopback one (127.0.0.0/8, ::1, "localhost").
bool IsLoopbackHost(const std::string &host);
// A listen address needs a token when it is not loopback.
bool HttpNeedsToken(const THttpConfig &http);
