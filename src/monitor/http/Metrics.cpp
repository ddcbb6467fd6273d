/*
 * Builds the Prometheus text exposition served at /metrics from the modules' views, escaping label
 * values as the format needs. Each family gets one HELP and TYPE header, then one sample per
 * module, region, difference, alarm or reason. The module list is walked once per family, so each
 * family's samples stay together under their header. Readings and sensor figures appear only for
 * modules that are up and have them. The up flag and the frame, check-error and MQTT counters
 * appear for every module.
 */
#include "monitor/http/Metrics.h"

#include <charconv>
#include <cmath>
#include <cstdio>

// Escapes a label value for the text format. A backslash or quote gets a backslash before it, and
// a newline becomes the two characters backslash and n. For example, a"b\c becomes a\"b\\c.
std::string PrometheusLabel(const std::string &value) {
    std::string out;
    for (const char c : value) {
        if (c == '\\' || c == '"')
            out += '\\';
        // The continue keeps the raw newline out of the output, because its escaped form has
        // already been written.
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out;
}

namespace {

// NaN and the infinities use the exposition format's own spellings. Any other value goes through
// std::to_chars with no format argument.
std::string Number(double v) {
    if (std::isnan(v))
        return "NaN";
    if (std::isinf(v))
        return v > 0 ? "+Inf" : "-Inf";
    // The shortest text that reads back as the same number (0.15, not 0.14999999999999999).
    char text[64];
    const auto end = std::to_chars(text, text + sizeof text, v).ptr;
    return std::string(text, end);
}

// The header is written even when no sample follows it, so every family is always declared. The
// help text is not escaped; the texts passed here are fixed literals.
void Family(std::string &out, const char *name, const char *type, const char *help) {
    out += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + type + "\n";
}

std::string ModuleLabel(const TModuleView &m) {
    return "module=\"" + PrometheusLabel(m.Name) + "\"";
}

// Writes one line such as korvale_module_up{module="a"} 1.
void Sample(std::string &out, const char *name, const std::string &labels, double value) {
    out += std::string(name) + "{" + labels + "} " + Number(value) + "\n";
}

}  // namespace

std::string PrometheusText(const std::vector<TModuleView> &modules) {
    std::string out;
    Family(out, "korvale_temperature_celsius", "gauge",
           "Temperature of the latest frame: maximum, minimum and average of the frame or a region.");
    for (const TModuleView &m : modules) {
        if (!m.Up || !m.Reading)
            continue;
        // Writes three samples for one region and skips stats marked invalid. For module "m" and
        // region "hot", the labels are module="m",region="hot",stat="max", then "min" and "avg".
        const auto triple = [&](const std::string &region, const TStatTriple &s) {
            if (!s.Valid)
                return;
            const std::string base = ModuleLabel(m) + ",region=\"" + PrometheusLabel(region) + "\",stat=";
            Sample(out, "korvale_temperature_celsius", base + "\"max\"", s.Max);
            Sample(out, "korvale_temperature_celsius", base + "\"min\"", s.Min);
            Sample(out, "korvale_temperature_celsius", base + "\"avg\"", s.Avg);
        };
        // The whole frame appears as the region "frame", before the configured regions.
        triple("frame", m.Reading->Frame);
        for (const TRegionReading &r : m.Reading->Regions)
            triple(r.Name, r.Stats);
    }
    // Differences are temperature differences: kelvin, by the metrics' own convention.
    Family(
        out, "korvale_difference_kelvin", "gauge",
        "Difference of two readouts of the latest frame (e.g. hot.max - cold.avg), as its alarms watch it.");
    // Differences that are NaN or infinite are left out rather than exported as NaN or Inf.
    for (const TModuleView &m : modules)
        if (m.Up && m.Reading)
            for (const TDifferenceReading &d : m.Reading->Differences)
                if (std::isfinite(d.Value))
                    Sample(out, "korvale_difference_kelvin",
                           ModuleLabel(m) + ",name=\"" + PrometheusLabel(d.Name) + "\"", d.Value);
    Family(out, "korvale_ambient_celsius", "gauge", "The sensor's own ambient temperature.");
    // Ambient is written for every up module with a reading; it has no finiteness check.
    for (const TModuleView &m : modules)
        if (m.Up && m.Reading)
            Sample(out, "korvale_ambient_celsius", ModuleLabel(m), m.Reading->Ambient);
    Family(out, "korvale_module_up", "gauge", "1 while the module is connected and sends frames.");
    // This is written for down modules too, so a module that is down shows 0 instead of
    // disappearing.
    for (const TModuleView &m : modules)
        Sample(out, "korvale_module_up", ModuleLabel(m), m.Up ? 1 : 0);
    // The counters are written whether or not the module is up, converted to double for Number.
    Family(out, "korvale_frames_total", "counter", "Frames computed since the service started.");
    for (const TModuleView &m : modules)
        Sample(out, "korvale_frames_total", ModuleLabel(m), double(m.Frames));
    Family(out, "korvale_frames_received_total", "counter",
           "Frames taken from the line for decoding since the service started (added once a second); "
           "each should also count in korvale_frames_total.");
    for (const TModuleView &m : modules)
        Sample(out, "korvale_frames_received_total", ModuleLabel(m), double(m.FramesReceived));
    Family(out, "korvale_check_errors_total", "counter", "Frames whose check word failed.");
    for (const TModuleView &m : modules)
        Sample(out, "korvale_check_errors_total", ModuleLabel(m), double(m.CheckErrors));
    Family(out, "korvale_alarm_active", "gauge", "1 while the alarm is on.");
    // Writes one sample per alarm of every module, up or not.
    for (const TModuleView &m : modules)
        for (const TAlarmView &a : m.Alarms)
            Sample(out, "korvale_alarm_active", ModuleLabel(m) + ",alarm=\"" + PrometheusLabel(a.Name) + "\"",
                   a.Active ? 1 : 0);
    Family(out, "korvale_mqtt_dropped_total", "counter", "MQTT messages dropped (broker away or too slow).");
    for (const TModuleView &m : modules)
        Sample(out, "korvale_mqtt_dropped_total", ModuleLabel(m), double(m.MqttDropped));
    Family(out, "korvale_mqtt_connects_total", "counter",
           "MQTT connections made (the first and every reconnect).");
    for (const TModuleView &m : modules)
        Sample(out, "korvale_mqtt_connects_total", ModuleLabel(m), double(m.MqttConnects));
    Family(out, "korvale_mqtt_connect_failures_total", "counter",
           "MQTT connection attempts that failed and connections lost, by reason.");
    // Writes one sample per reason; a module with no recorded failures adds no sample here.
    for (const TModuleView &m : modules)
        for (const auto &[reason, count] : m.MqttConnectFailures)
            Sample(out, "korvale_mqtt_connect_failures_total",
                   ModuleLabel(m) + ",reason=\"" + PrometheusLabel(reason) + "\"", double(count));

    // The sensor's health, for modules that have figures (a few seconds after they came).
    const auto sensor = [&](const char *name, const char *help, double TSensorFigures::*value,
                            double divisor) {
        // The pointer to member chooses which TSensorFigures field to read, and the divisor scales
        // it. NetdMk 85 with divisor 1000 gives 0.085 K. Non-finite figures are skipped.
        Family(out, name, "gauge", help);
        for (const TModuleView &m : modules)
            if (m.Up && m.Sensor && std::isfinite((*m.Sensor).*value))
                Sample(out, name, ModuleLabel(m), (*m.Sensor).*value / divisor);
    };
    // A negative count is treated as not available and left out.
    const auto sensorCount = [&](const char *name, const char *help, int TSensorFigures::*value) {
        Family(out, name, "gauge", help);
        for (const TModuleView &m : modules)
            if (m.Up && m.Sensor && (*m.Sensor).*value >= 0)
                Sample(out, name, ModuleLabel(m), double((*m.Sensor).*value));
    };
    // While the scene moves too much the noise is not judged: no NETD and no count of
    // noisy pixels for that module, and korvale_sensor_scene_moving says why.
    Family(out, "korvale_sensor_scene_moving", "gauge",
           "1 while the scene changes too much between frames for the sensor noise to be judged.");
    // Written for every up module that has figures, so 0 says the noise figures are being judged.
    for (const TModuleView &m : modules)
        if (m.Up && m.Sensor)
            Sample(out, "korvale_sensor_scene_moving", ModuleLabel(m), m.Sensor->SceneMoving ? 1.0 : 0.0);
    // NetdMk appears under two names: divided by 1000 here for kelvin, and by 1 below for
    // millikelvin.
    sensor("korvale_sensor_netd_kelvin", "Noise-equivalent temperature difference of the sensor.",
           &TSensorFigures::NetdMk, 1000.0);
    sensor("korvale_sensor_subpage_offset_kelvin", "Mean offset of subpage 1 against subpage 0.",
           &TSensorFigures::SubpageOffsetMk, 1000.0);
    // The names of the previous release, in millikelvin; they go with the next one.
    sensor("korvale_sensor_netd_millikelvin",
           "Deprecated, removed in the next release: korvale_sensor_netd_kelvin in millikelvin.",
           &TSensorFigures::NetdMk, 1.0);
    sensor("korvale_sensor_subpage_offset_millikelvin",
           "Deprecated, removed in the next release: korvale_sensor_subpage_offset_kelvin in millikelvin.",
           &TSensorFigures::SubpageOffsetMk, 1.0);
    sensorCount("korvale_sensor_noisy_pixels", "Pixels whose noise is above five times the median.",
                &TSensorFigures::NoisyPixels);
    sensorCount("korvale_sensor_stuck_pixels",
                "Pixels whose reading stays the same while their neighbours change.",
                &TSensorFigures::StuckPixels);
    sensorCount("korvale_sensor_defective_pixels", "Pixels the calibration marks broken or outlier.",
                &TSensorFigures::DefectivePixels);
    // The families come out in a fixed order, ending with the pixel counts.
    return out;
}
