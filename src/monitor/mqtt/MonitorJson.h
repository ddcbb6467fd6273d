#pragma once
// The JSON the service publishes and serves (Qt's JSON classes): the module state,
// an alarm's attributes, the clip event, the frame's temperatures and the Home
// Assistant device discovery.

#include "monitor/config/MonitorConfig.h"
#include "monitor/mqtt/Topics.h"
#include "monitor/reading/ModuleReading.h"

#include <QByteArray>
#include <QJsonObject>

#include <cstdint>
#include <optional>
#include <string>

struct TMLX90640Published;

// What the state message carries besides the frame's reading.
struct TStateExtras {
    double FramesPerSecond = 0.0;
    uint64_t CheckErrors = 0;  // failed check words so far
    uint64_t Frames = 0;       // frames computed so far
    int64_t UnixMillis = 0;    // when the frame was read
    std::optional<TSensorFigures> Sensor;
};

// {"time", "fps", "ambient", "vdd", "max", "min", "avg", "regions": {name: {max, min, avg}},
//  "check_errors", "frames", "sensor": {"netd_mk", "subpage_offset_mk", "scene_moving",
//  "noisy_pixels", "stuck_pixels", "defective_pixels"}}; temperatures in °C to 0.01, null where
//  there is none (netd_mk and noisy_pixels while scene_moving is true: noise not judged).
//  Also "range": [lower, upper], the colour range the frame's picture was made with, and
//  "differences": {"hot.max - cold.avg": value} for the differences the alarms watch (°C).
QByteArray StateJson(const TModuleReading &reading, const TStateExtras &extras);
// "range" and "differences" of a reading into `o` (the state's and /modules.json's).
void AddRangeAndDifferences(QJsonObject &o, const TModuleReading &reading);

// {"value", "threshold", "direction": "above"|"below", "watch", "since"} (since: null when off).
QByteArray AlarmAttrJson(const TAlarmConfig &alarm, double value, bool active, int64_t sinceUnixMillis);

// {"alarm", "file", "duration", "time"} and, when the clip could not be written whole, "error".
QByteArray ClipEventJson(const std::string &alarm, const std::string &file, double durationSeconds,
                         int64_t unixMillis, const std::string &error);

// {"rows": 24, "cols": 32, "frame", "data": [[...32] x 24]}: the sensor temperatures row by row
// as the picture shows them (mirrored like it).
QByteArray FrameJson(const TMLX90640Published &frame);

// The retained device discovery of one module: sensors for the frame's and each
// region's maximum, minimum and average, ambient temperature and supply voltage, a
// heat binary sensor per alarm, the camera; availability from the status topic.
// The state topic's pace, and how long Home Assistant keeps a state-derived value
// before it shows "unavailable" (three missed states, at least 30 s).
constexpr int StateIntervalMs = 1000;
constexpr int StateExpireAfterSeconds = 3 * StateIntervalMs / 1000 > 30 ? 3 * StateIntervalMs / 1000 : 30;

QByteArray DiscoveryJson(const TModuleConfig &module, const TModuleTopics &topics,
                         const std::string &version);

// ISO 8601 UTC with milliseconds.
QString IsoTime(int64_t unixMillis);
