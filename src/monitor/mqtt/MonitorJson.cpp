/*
 * Builds the compact JSON payloads this program publishes over MQTT: frame and region state, alarm
 * attributes, clip events, a full temperature grid, and the discovery document. Temperatures and
 * voltages are rounded to two decimals, and values that are not finite become null. DiscoveryJson
 * writes value templates that read the keys StateJson produces (`regions`, `differences`,
 * `sensor`, `vdd` and others), so both must be kept in step.
 */
#include "monitor/mqtt/MonitorJson.h"

#include "pipeline/MLX90640.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace {

// A temperature or voltage to two decimals; null when it is not a number.
QJsonValue Rounded(double v) {
    // NaN and infinities become null; 21.456 becomes 21.46.
    if (!std::isfinite(v))
        return QJsonValue(QJsonValue::Null);
    return std::round(v * 100.0) / 100.0;
}

// An invalid triple yields nulls for all three keys, never stale numbers.
QJsonObject Triple(const TStatTriple &s) {
    QJsonObject o;
    o["max"] = s.Valid ? Rounded(s.Max) : QJsonValue(QJsonValue::Null);
    o["min"] = s.Valid ? Rounded(s.Min) : QJsonValue(QJsonValue::Null);
    o["avg"] = s.Valid ? Rounded(s.Avg) : QJsonValue(QJsonValue::Null);
    return o;
}

QString Q(const std::string &s) {
    return QString::fromStdString(s);
}

QByteArray Compact(const QJsonObject &o) {
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

}  // namespace

// Always UTC, with milliseconds.
QString IsoTime(int64_t unixMillis) {
    return QDateTime::fromMSecsSinceEpoch(unixMillis).toUTC().toString(Qt::ISODateWithMs);
}

void AddRangeAndDifferences(QJsonObject &o, const TModuleReading &reading) {
    // A two-element array, [lower, upper].
    o["range"] = QJsonArray{Rounded(reading.RangeLower), Rounded(reading.RangeUpper)};
    QJsonObject differences;
    for (const TDifferenceReading &d : reading.Differences)
        differences[Q(d.Name)] = Rounded(d.Value);
    o["differences"] = differences;
}

QByteArray StateJson(const TModuleReading &reading, const TStateExtras &extras) {
    // Starting from the frame's triple puts max, min and avg at the top level, where the discovery
    // templates read them.
    QJsonObject o = Triple(reading.Frame);
    o["time"] = IsoTime(extras.UnixMillis);
    // One decimal, so 7.96 becomes 8.0.
    o["fps"] = std::round(extras.FramesPerSecond * 10.0) / 10.0;
    o["ambient"] = Rounded(reading.Ambient);
    o["vdd"] = Rounded(reading.Supply);
    QJsonObject regions;
    for (const TRegionReading &r : reading.Regions)
        regions[Q(r.Name)] = Triple(r.Stats);
    o["regions"] = regions;
    AddRangeAndDifferences(o, reading);
    // The counters are stored as doubles, QJson's number type.
    o["check_errors"] = double(extras.CheckErrors);
    o["frames"] = double(extras.Frames);
    // `sensor` is present only once figures have been judged, which is why the discovery templates
    // test for it.
    if (const auto &s = extras.Sensor) {
        QJsonObject sensor;
        // Millikelvin rounded to whole numbers; a non-finite value becomes null.
        const auto mk = [](double v) { return std::isfinite(v) ? QJsonValue(std::round(v)) : QJsonValue(); };
        sensor["netd_mk"] = mk(s->NetdMk);
        sensor["subpage_offset_mk"] = mk(s->SubpageOffsetMk);
        // While the scene moves too much the noise is not judged: null, and why.
        sensor["scene_moving"] = s->SceneMoving;
        // A negative count means the noise was not judged and is published as null.
        sensor["noisy_pixels"] = s->NoisyPixels >= 0 ? QJsonValue(s->NoisyPixels) : QJsonValue();
        sensor["stuck_pixels"] = s->StuckPixels;
        sensor["defective_pixels"] = s->DefectivePixels;
        o["sensor"] = sensor;
    }
    return Compact(o);
}

QByteArray AlarmAttrJson(const TAlarmConfig &alarm, double value, bool active, int64_t sinceUnixMillis) {
    QJsonObject o;
    o["value"] = Rounded(value);
    o["threshold"] = alarm.Threshold;
    o["direction"] = alarm.Above ? "above" : "below";
    o["watch"] = Q(alarm.WatchText);
    o["for_s"] = alarm.ForSeconds;
    // `since` is a time only while the alarm is active.
    o["since"] = active ? QJsonValue(IsoTime(sinceUnixMillis)) : QJsonValue(QJsonValue::Null);
    return Compact(o);
}

QByteArray ClipEventJson(const std::string &alarm, const std::string &file, double durationSeconds,
                         int64_t unixMillis, const std::string &error) {
    QJsonObject o;
    o["alarm"] = Q(alarm);
    o["file"] = Q(file);
    // Rounded to milliseconds, so 12.34567 becomes 12.346. The `error` key appears only when there
    // is an error.
    o["duration"] = std::round(durationSeconds * 1000.0) / 1000.0;
    o["time"] = IsoTime(unixMillis);
    if (!error.empty())
        o["error"] = Q(error);
    return Compact(o);
}

// The grid is indexed [x][y], column first, and is written out row by row: 32 columns of 24 give
// 24 rows of 32 values. An empty grid gives 0 rows and 0 columns.
QByteArray FrameJson(const TMLX90640Published &frame) {
    const TPixels &grid = frame.Pixs_Origin;
    const int cols = int(grid.size());
    const int rows = cols > 0 ? int(grid[0].size()) : 0;
    QJsonArray data;
    for (int y = 0; y < rows; ++y) {
        QJsonArray row;
        for (int x = 0; x < cols; ++x)
            row.append(Rounded(grid[size_t(x)][size_t(y)].Temperature));
        data.append(row);
    }
    QJsonObject o;
    o["rows"] = rows;
    o["cols"] = cols;
    o["frame"] = double(frame.FrameNumber);
    o["mirrored"] = frame.Mirror_LR;
    o["ambient"] = Rounded(frame.Ta);
    o["data"] = data;
    return Compact(o);
}

namespace {

// "p" names the component's platform in a device-based discovery message. expire_after marks the
// value unavailable when states stop coming.
QJsonObject TemperatureSensor(const QString &name, const QString &uniqueId, const QString &valueTemplate) {
    QJsonObject s;
    s["p"] = "sensor";
    s["name"] = name;
    s["unique_id"] = uniqueId;
    s["device_class"] = "temperature";
    s["unit_of_measurement"] = QStringLiteral("°C");
    s["state_class"] = "measurement";
    s["value_template"] = valueTemplate;
    s["expire_after"] = StateExpireAfterSeconds;
    return s;
}

// A figure about the sensor itself, kept apart from the readings in Home Assistant.
QJsonObject DiagnosticSensor(const QString &name, const QString &uniqueId, const QString &valueTemplate,
                             const QString &unit, const char *stateClass = "measurement") {
    QJsonObject s;
    s["p"] = "sensor";
    s["name"] = name;
    s["unique_id"] = uniqueId;
    if (!unit.isEmpty())
        s["unit_of_measurement"] = unit;
    s["state_class"] = stateClass;
    s["value_template"] = valueTemplate;
    s["entity_category"] = "diagnostic";
    s["expire_after"] = StateExpireAfterSeconds;
    return s;
}

// A figure of the state's "sensor" object, which comes a few seconds after the module.
QString SensorFigure(const char *key) {
    // Yields none while the state has no `sensor` object, instead of a template error.
    return QStringLiteral("{{ value_json.sensor.%1 if value_json.sensor is defined else none }}").arg(key);
}

// Valid only for i from 0 to 2.
const char *StatName(int i) {
    static const char *const names[] = {"max", "min", "avg"};
    return names[i];
}

}  // namespace

QByteArray DiscoveryJson(const TModuleConfig &module, const TModuleTopics &topics,
                         const std::string &version) {
    const QString id = Q(topics.DeviceId);
    QJsonObject device;
    device["ids"] = QJsonArray{id};
    device["name"] = QStringLiteral("Korvale ") + Q(module.Name);
    device["mf"] = "Korvale";
    device["mdl"] = "MLX90640 thermal-imaging module";
    device["sw"] = Q(version);
    QJsonObject origin;
    origin["name"] = "korvale-monitor";
    origin["sw"] = Q(version);

    QJsonObject cmps;
    for (int i = 0; i < 3; ++i) {
        const QString stat = StatName(i);
        cmps[id + "_frame_" + stat] =
            TemperatureSensor(QStringLiteral("Frame ") + stat, id + "_frame_" + stat,
                              QStringLiteral("{{ value_json.%1 }}").arg(stat));
        // Region names go into keys, ids and templates as they stand.
        for (const TRegion &region : module.Regions) {
            const QString r = Q(region.Name);
            cmps[id + "_" + r + "_" + stat] =
                TemperatureSensor(r + " " + stat, id + "_" + r + "_" + stat,
                                  QStringLiteral("{{ value_json.regions['%1'].%2 }}").arg(r, stat));
        }
    }
    // Each difference an alarm watches, in kelvin: a difference converts to °F without
    // the offset, so it is no temperature to Home Assistant.
    for (const TDifference &difference : ModuleDifferences(module)) {
        // The text is used as-is in the template, since that is the key StateJson writes; only the
        // component key replaces every character that is not a letter or digit with '_'.
        const QString text = Q(difference.Text());
        QString key;
        for (const QChar c : text)
            key += c.isLetterOrNumber() ? c : QChar('_');
        QJsonObject s = DiagnosticSensor(QStringLiteral("Difference ") + text, id + "_difference_" + key,
                                         QStringLiteral("{{ value_json.differences['%1'] }}").arg(text), "K");
        // Removed so differences are listed with the readings rather than as diagnostics.
        s.remove("entity_category");
        cmps[id + "_difference_" + key] = s;
    }
    QJsonObject ambient =
        TemperatureSensor("Sensor ambient", id + "_ambient", QStringLiteral("{{ value_json.ambient }}"));
    // A temperature, but listed as a diagnostic because it describes the sensor itself.
    ambient["entity_category"] = "diagnostic";
    cmps[id + "_ambient"] = ambient;
    QJsonObject vdd = DiagnosticSensor("Sensor supply", id + "_vdd", "{{ value_json.vdd }}", "V");
    vdd["device_class"] = "voltage";
    cmps[id + "_vdd"] = vdd;
    cmps[id + "_check_errors"] = DiagnosticSensor("Check errors", id + "_check_errors",
                                                  "{{ value_json.check_errors }}", {}, "total_increasing");
    cmps[id + "_netd"] = DiagnosticSensor("Sensor NETD", id + "_netd", SensorFigure("netd_mk"), "mK");
    cmps[id + "_subpage_offset"] =
        DiagnosticSensor("Subpage offset", id + "_subpage_offset", SensorFigure("subpage_offset_mk"), "mK");
    cmps[id + "_noisy_pixels"] =
        DiagnosticSensor("Noisy pixels", id + "_noisy_pixels", SensorFigure("noisy_pixels"), {});
    cmps[id + "_stuck_pixels"] =
        DiagnosticSensor("Stuck pixels", id + "_stuck_pixels", SensorFigure("stuck_pixels"), {});
    // Each alarm is a binary sensor on its own retained topics, the ones PublishAlarm writes.
    for (const TAlarmConfig &alarm : module.Alarms) {
        QJsonObject b;
        b["p"] = "binary_sensor";
        b["name"] = Q(alarm.Name);
        b["unique_id"] = id + "_alarm_" + Q(alarm.Name);
        b["device_class"] = "heat";
        b["state_topic"] = Q(topics.Alarm(alarm.Name));
        b["payload_on"] = "ON";
        b["payload_off"] = "OFF";
        b["json_attributes_topic"] = Q(topics.AlarmAttr(alarm.Name));
        cmps[id + "_alarm_" + Q(alarm.Name)] = b;
    }
    QJsonObject camera;
    camera["p"] = "camera";
    camera["name"] = "Thermal picture";
    camera["unique_id"] = id + "_camera";
    camera["topic"] = Q(topics.Image());
    cmps[id + "_camera"] = camera;

    QJsonObject o;
    o["dev"] = device;
    o["o"] = origin;
    o["cmps"] = cmps;
    // These apply to every component: all sensors share one state topic and follow the module's
    // online/offline status.
    o["state_topic"] = Q(topics.State());
    o["availability_topic"] = Q(topics.Status());
    o["payload_available"] = "online";
    o["payload_not_available"] = "offline";
    o["qos"] = 0;
    return Compact(o);
}
