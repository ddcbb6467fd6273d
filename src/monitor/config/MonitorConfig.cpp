/*
 * Reads the monitor's TOML configuration into a TMonitorConfig and checks it, gathering every
 * mistake with its line instead of stopping at the first. LoadMonitorConfig reads the file's text
 * for ParseMonitorConfig. ParseMonitorConfig parses with toml++ and hands the root tables to
 * ReadMqtt, ReadHttp, ReadRtsp, ReadRecord and ReadModule, which all write into one config and
 * report through one shared TReader. Inside a module, regions are read before alarms so that alarm
 * watches can name them. The config is returned only when no mistake was found. CheckMonitorFiles
 * separately opens the password and CA files the config names, and the name, URL and address
 * parsers are shared with the command line.
 */
#include "monitor/config/MonitorConfig.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/x509_vfy.h>
#include <sys/stat.h>
#include <toml++/toml.h>

namespace {

// The line where the node starts in the text; FormatConfigErrors prints it only when it is above
// 0.
int LineOf(const toml::node &node) {
    return int(node.source().begin.line);
}

// Collects the mistakes of one file; every reader below adds to it and goes on, so
// one run reports them all.
class TReader {
public:
    // Errors are kept in the order found; ParseMonitorConfig moves them into its result.
    std::vector<TConfigError> Errors;

    void Fail(int line, std::string reason) { Errors.push_back({line, std::move(reason)}); }
    void Fail(const toml::node &node, std::string reason) { Fail(LineOf(node), std::move(reason)); }

    // Keys of `table` not in `known` are mistakes (a misspelt key would be ignored otherwise).
    void OnlyKeys(const toml::table &table, const std::set<std::string> &known, const std::string &where) {
        // Each key of the table is checked. The key's own line is used when known, else the line
        // of its value.
        for (auto &&[key, node] : table) {
            const std::string name(key.str());
            if (!known.count(name))
                Fail(int(key.source().begin.line ? key.source().begin.line : node.source().begin.line),
                     "unknown key '" + name + "' in " + where);
        }
    }

    // Returns false both when the key is missing (no error) and when it is not a string (error).
    // In either case out is left as it was.
    bool String(const toml::table &t, const char *key, std::string &out, const std::string &where) {
        const toml::node *n = t.get(key);
        if (!n)
            return false;
        if (const auto *s = n->as_string()) {
            out = s->get();
            return true;
        }
        Fail(*n, where + "." + key + " must be a text in quotes");
        return false;
    }

    // Integers are accepted and converted, so emissivity = 1 reads as 1.0. Infinite or NaN floats
    // are rejected.
    bool Number(const toml::table &t, const char *key, double &out, const std::string &where) {
        const toml::node *n = t.get(key);
        if (!n)
            return false;
        if (const auto *i = n->as_integer()) {
            out = double(i->get());
            return true;
        }
        if (const auto *f = n->as_floating_point(); f && std::isfinite(f->get())) {
            out = f->get();
            return true;
        }
        Fail(*n, where + "." + key + " must be a number");
        return false;
    }

    // Floats are refused here even when whole, so baud = 9600.0 fails.
    bool Integer(const toml::table &t, const char *key, int64_t &out, const std::string &where) {
        const toml::node *n = t.get(key);
        if (!n)
            return false;
        if (const auto *i = n->as_integer()) {
            out = i->get();
            return true;
        }
        Fail(*n, where + "." + key + " must be a whole number");
        return false;
    }

    // A number within [low, high]; `key` missing leaves `out` as it is.
    void Bounded(const toml::table &t, const char *key, double &out, double low, double high,
                 const std::string &where) {
        // On a value out of range, out is kept. For example, keepalive_s = 2 against [5, 3600]
        // reports "mqtt.keepalive_s must lie between 5 and 3600, not 2".
        double v = 0;
        if (!Number(t, key, v, where))
            return;
        if (v < low || v > high) {
            std::ostringstream s;
            s << where << "." << key << " must lie between " << low << " and " << high << ", not " << v;
            Fail(*t.get(key), s.str());
            return;
        }
        out = v;
    }

    // An array of exactly `count` whole numbers.
    bool Integers(const toml::node &node, size_t count, std::vector<int64_t> &out, const std::string &what) {
        // Reading stops at the first non-integer, so [1, 2, "3", 4] leaves two numbers and fails
        // the count check below. A wrong array size or a non-array leaves out empty.
        const auto *a = node.as_array();
        out.clear();
        if (a && a->size() == count) {
            for (const toml::node &e : *a) {
                const auto *i = e.as_integer();
                if (!i)
                    break;
                out.push_back(i->get());
            }
        }
        if (out.size() != count) {
            Fail(node, what + " must be an array of " + std::to_string(count) + " whole numbers");
            return false;
        }
        return true;
    }

    // A table that may be missing; anything else under that key is a mistake.
    const toml::table *Table(const toml::table &root, const char *key) {
        // A missing table gives nullptr without an error, so that section keeps its defaults and
        // stays disabled.
        const toml::node *n = root.get(key);
        if (!n)
            return nullptr;
        if (const auto *t = n->as_table())
            return t;
        Fail(*n, std::string("[") + key + "] must be a table");
        return nullptr;
    }

    // An array of tables ([[key]]); missing gives an empty list.
    std::vector<const toml::table *> Tables(const toml::table &parent, const char *key,
                                            const std::string &where) {
        // `where` prefixes the key in messages, as in "module.region". Items of the array that are
        // not tables are reported one by one and skipped, so the valid ones are still read.
        std::vector<const toml::table *> out;
        const toml::node *n = parent.get(key);
        if (!n)
            return out;
        const auto *a = n->as_array();
        if (!a) {
            Fail(*n, where + key + " must be written as [[" + where + key + "]] tables");
            return out;
        }
        for (const toml::node &e : *a) {
            if (const auto *t = e.as_table())
                out.push_back(t);
            else
                Fail(e, where + key + " must be written as [[" + where + key + "]] tables");
        }
        return out;
    }
};

// Bounds for every region coordinate; the messages below write the same size as literal text.
constexpr int kPictureWidth = 512;
constexpr int kPictureHeight = 384;

// Coordinates are zero-based with exclusive upper bounds: x = 511 is inside and x = 512 is not.
bool InsidePicture(int64_t x, int64_t y) {
    return x >= 0 && y >= 0 && x < kPictureWidth && y < kPictureHeight;
}

void ReadMqtt(TReader &r, const toml::table &t, TMqttConfig &mqtt) {
    r.OnlyKeys(
        t,
        {"url", "ca_file", "username", "password_file", "prefix", "site", "discovery_prefix", "keepalive_s"},
        "[mqtt]");
    // The [mqtt] table alone enables MQTT, even without a url.
    mqtt.Enabled = true;
    std::string url, why;
    // ParseMqttUrl sets Tls and the default port; the ca_file check at the end depends on that Tls
    // value.
    if (r.String(t, "url", url, "mqtt") && !ParseMqttUrl(url, mqtt, why))
        r.Fail(*t.get("url"), "mqtt.url: " + why);
    r.String(t, "ca_file", mqtt.CaFile, "mqtt");
    r.String(t, "username", mqtt.Username, "mqtt");
    r.String(t, "password_file", mqtt.PasswordFile, "mqtt");
    for (const char *key : {"prefix", "site", "discovery_prefix"}) {
        std::string value;
        if (!r.String(t, key, value, "mqtt"))
            continue;
        // Topic levels joined by '/', each a valid name; no wildcards, no empty levels.
        bool ok = !value.empty() || std::string(key) == "site";
        std::stringstream levels(value);
        for (std::string level; ok && std::getline(levels, level, '/');)
            ok = IsValidName(level);
        if (!ok || (!value.empty() && value.back() == '/')) {
            r.Fail(*t.get(key),
                   std::string("mqtt.") + key + " must be topic levels of letters, digits, '_' or '-'");
            continue;
        }
        (std::string(key) == "prefix" ? mqtt.Prefix
         : std::string(key) == "site" ? mqtt.Site
                                      : mqtt.DiscoveryPrefix) = value;
    }
    // Bounded works on doubles and the result is truncated, so keepalive_s = 7.9 gives 7.
    double keepAlive = mqtt.KeepAliveSeconds;
    r.Bounded(t, "keepalive_s", keepAlive, 5, 3600, "mqtt");
    mqtt.KeepAliveSeconds = int(keepAlive);
    if (!mqtt.CaFile.empty() && !mqtt.Tls)
        r.Fail(*t.get("ca_file"), "mqtt.ca_file goes with an mqtts:// url");
}

void ReadHttp(TReader &r, const toml::table &t, THttpConfig &http) {
    r.OnlyKeys(t, {"listen", "token"}, "[http]");
    // As with MQTT, the table alone enables the section.
    http.Enabled = true;
    std::string listen, why;
    if (r.String(t, "listen", listen, "http") && !ParseListenAddress(listen, http, why))
        r.Fail(*t.get("listen"), "http.listen: " + why);
    // The token is read after listen so HttpNeedsToken sees both. The error points at listen's
    // line when it is present, else at the table's.
    r.String(t, "token", http.Token, "http");
    if (HttpNeedsToken(http))
        r.Fail(t.get("listen") ? LineOf(*t.get("listen")) : LineOf(t),
               "http.listen " + http.Host + " is not a loopback address: it needs token = \"...\"");
}

void ReadRtsp(TReader &r, const toml::table &t, TRtspConfig &rtsp) {
    r.OnlyKeys(t, {"listen", "user", "password_file", "max_rate"}, "[rtsp]");
    rtsp.Enabled = true;
    std::string listen, why;
    // The listen text goes through the HTTP address parser on a temporary THttpConfig; rtsp's host
    // and port change only when it succeeds.
    if (r.String(t, "listen", listen, "rtsp")) {
        THttpConfig address;
        address.Port = rtsp.Port;
        if (!ParseListenAddress(listen, address, why)) {
            r.Fail(*t.get("listen"), "rtsp.listen: " + why);
        } else {
            rtsp.Host = address.Host;
            rtsp.Port = address.Port;
        }
    }
    r.String(t, "user", rtsp.User, "rtsp");
    r.String(t, "password_file", rtsp.PasswordFile, "rtsp");
    double rate = rtsp.MaxRate;
    r.Bounded(t, "max_rate", rate, 1, 30, "rtsp");
    // Truncated like keepalive_s, so max_rate = 12.5 gives 12.
    rtsp.MaxRate = int(rate);
    // user and password_file must come both or neither. With neither, the host must be loopback.
    if (rtsp.User.empty() != rtsp.PasswordFile.empty())
        r.Fail(LineOf(t), "rtsp.user and rtsp.password_file go together");
    else if (rtsp.User.empty() && !IsLoopbackHost(rtsp.Host))
        r.Fail(t.get("listen") ? LineOf(*t.get("listen")) : LineOf(t),
               "rtsp.listen " + rtsp.Host + " is not a loopback address: it needs user and password_file");
}

void ReadRecord(TReader &r, const toml::table &t, TRecordConfig &record) {
    r.OnlyKeys(t, {"dir", "pre_s", "post_s", "max_mb"}, "[record]");
    record.Enabled = true;
    // A missing dir keeps the default, while an explicit empty string is an error.
    if (r.String(t, "dir", record.Dir, "record") && record.Dir.empty())
        r.Fail(*t.get("dir"), "record.dir must not be empty");
    r.Bounded(t, "pre_s", record.PreSeconds, 0, 600, "record");
    r.Bounded(t, "post_s", record.PostSeconds, 0, 600, "record");
    // Same pattern as pre_s and post_s: a value out of range leaves the default in place.
    r.Bounded(t, "max_mb", record.MaxMegabytes, 1, 1e7, "record");
}

// A polygon's corners: an array of 3 to 16 [x, y] pairs of whole numbers, each a
// pixel of the picture.
bool ReadCorners(TReader &r, const toml::node &n, std::vector<TRegionPoint> &corners,
                 const std::string &what) {
    // For example, [[0,0],[10,0],[0,10]] passes. A corner outside the picture returns at once,
    // naming its 1-based index. A malformed pair or a wrong count gives the general message
    // instead.
    corners.clear();
    const auto *a = n.as_array();
    bool pairs = a && a->size() >= size_t(kMinPolygonCorners) && a->size() <= size_t(kMaxPolygonCorners);
    for (size_t k = 0; pairs && k < a->size(); ++k) {
        const auto *pair = (*a)[k].as_array();
        const auto *x = pair && pair->size() == 2 ? (*pair)[0].as_integer() : nullptr;
        const auto *y = pair && pair->size() == 2 ? (*pair)[1].as_integer() : nullptr;
        pairs = x && y;
        if (!pairs)
            break;
        if (!InsidePicture(x->get(), y->get())) {
            r.Fail((*a)[k],
                   what + ": corner " + std::to_string(k + 1) + " lies outside the 512 x 384 picture");
            return false;
        }
        corners.push_back({int(x->get()), int(y->get())});
    }
    if (!pairs) {
        r.Fail(n, what + " must be an array of " + std::to_string(kMinPolygonCorners) + " to " +
                      std::to_string(kMaxPolygonCorners) + " corners [x, y] in whole numbers");
        return false;
    }
    // MakePolygon's result must pass ValidPolygon; the reason reported for a failure is repeated
    // corners.
    if (!ValidPolygon(MakePolygon(corners))) {
        r.Fail(n, what + " repeats corners: fewer than " + std::to_string(kMinPolygonCorners) + " remain");
        return false;
    }
    return true;
}

void ReadRegion(TReader &r, const toml::table &t, TModuleConfig &m, const std::string &where) {
    r.OnlyKeys(t, {"name", "shape", "box", "line", "spot", "points", "emissivity", "reflected"}, where);
    TRegion region;
    // The surface's own emissivity and reflected temperature; without them the
    // module's emissivity and the sensor maths' reflected temperature hold.
    double value = 0;
    // value is reused for both keys because Number writes it only when the key is present.
    if (r.Number(t, "emissivity", value, where)) {
        if (ValidEmissivity(value))
            region.Emissivity = value;
        else
            r.Fail(*t.get("emissivity"), where + ".emissivity must lie between 0.01 and 1");
    }
    if (r.Number(t, "reflected", value, where)) {
        if (ValidReflected(value))
            region.Reflected = value;
        else
            r.Fail(*t.get("reflected"), where + ".reflected must lie between -100 and 1000 (°C)");
    }
    if (!r.String(t, "name", region.Name, where))
        r.Fail(t, where + " needs a name");
    else if (!IsValidName(region.Name) || region.Name == "frame")
        r.Fail(*t.get("name"),
               where + ".name '" + region.Name + "' must be letters, digits, '_' or '-' (and not \"frame\")");
    // The shape: box, line or spot by its key alone; shape = "ellipse" with the box
    // it fills; shape = "polygon" with its corners.
    std::string shape;
    if (r.String(t, "shape", shape, where) && shape != "box" && shape != "line" && shape != "spot" &&
        shape != "ellipse" && shape != "polygon") {
        r.Fail(*t.get("shape"),
               where + ".shape must be \"box\", \"line\", \"spot\", \"ellipse\" or \"polygon\", not '" +
                   shape + "'");
        // An unknown shape is cleared so the rest is read as if no shape were given. This avoids a
        // second error about shape conflicts.
        shape.clear();
    }
    const toml::node *points = t.get("points");
    // A polygon copies its Points, A and B from MakePolygon. Any box, line or spot key beside it
    // is an error.
    if (shape == "polygon") {
        if (t.get("box") || t.get("line") || t.get("spot"))
            r.Fail(t, where + ": a polygon is given by its points = [[x, y], ...] alone");
        std::vector<TRegionPoint> corners;
        if (!points) {
            r.Fail(t, where + " with shape = \"polygon\" needs points = [[x, y], ...] (3 to 16 corners)");
        } else if (ReadCorners(r, *points, corners, where + ".points")) {
            const TRegion polygon = MakePolygon(corners);
            region.Kind = RK_Polygon;
            region.Points = polygon.Points;
            region.A = polygon.A;
            region.B = polygon.B;
        }
    } else {
        if (points)
            r.Fail(*points, where + ".points go with shape = \"polygon\"");
        // kinds counts every key present, even ones rejected below. So box plus spot gives kinds =
        // 2 and the "exactly one" error.
        int kinds = 0;
        std::vector<int64_t> v;
        for (const char *key : {"box", "line", "spot"}) {
            const toml::node *n = t.get(key);
            if (!n)
                continue;
            ++kinds;
            const bool spot = std::string(key) == "spot";
            // With shape = "ellipse" only box is allowed; otherwise the shape must equal the key.
            if (!shape.empty() && shape != key && !(shape == "ellipse" && std::string(key) == "box")) {
                r.Fail(*n, where + ": shape = \"" + shape + "\" is not given by " + key +
                               (shape == "ellipse" ? " (an ellipse fills its box = [x0, y0, x1, y1])" : ""));
                continue;
            }
            if (!r.Integers(*n, spot ? 2 : 4, v, where + "." + key))
                continue;
            if (!InsidePicture(v[0], v[1]) || (!spot && !InsidePicture(v[2], v[3]))) {
                r.Fail(*n, where + "." + key + " lies outside the 512 x 384 picture");
                continue;
            }
            // spot gives RK_Spot and line gives RK_Line; box gives RK_Ellipse under shape =
            // "ellipse", else RK_Box. A spot's B equals its A.
            region.Kind = spot                         ? RK_Spot
                          : std::string(key) == "line" ? RK_Line
                          : shape == "ellipse"         ? RK_Ellipse
                                                       : RK_Box;
            region.A = {int(v[0]), int(v[1])};
            region.B = spot ? region.A : TRegionPoint{int(v[2]), int(v[3])};
        }
        // For an ellipse, a missing box takes priority over the general count message.
        if (shape == "ellipse" && !t.get("box"))
            r.Fail(t, where + " with shape = \"ellipse\" needs box = [x0, y0, x1, y1], the box it fills");
        else if (kinds != 1)
            r.Fail(t, where + " needs exactly one of box, line or spot (or shape = \"ellipse\" with a box, "
                              "shape = \"polygon\" with points)");
    }
    // The duplicate check skips unnamed regions, which already have their own error. The region is
    // appended even with mistakes, since any error discards the whole config.
    for (const TRegion &other : m.Regions)
        if (other.Name == region.Name && !region.Name.empty())
            r.Fail(t, where + ": a second region named '" + region.Name + "'");
    m.Regions.push_back(region);
}

void ReadAlarm(TReader &r, const toml::table &t, TModuleConfig &m, const std::string &where) {
    r.OnlyKeys(t, {"name", "watch", "above", "below", "for_s"}, where);
    TAlarmConfig alarm;
    if (!r.String(t, "name", alarm.Name, where))
        r.Fail(t, where + " needs a name");
    else if (!IsValidName(alarm.Name))
        r.Fail(*t.get("name"), where + ".name '" + alarm.Name + "' must be letters, digits, '_' or '-'");
    std::string why;
    // Three forms: a plain statistic, "<region>.<stat>", or a difference of two region statistics.
    // LooksLikeDifference chooses the difference parser.
    if (!r.String(t, "watch", alarm.WatchText, where)) {
        r.Fail(t, where +
                      " needs watch = \"max\", \"min\", \"avg\", \"<region>.max|min|avg\" or a difference "
                      "\"<a>.max - <b>.avg\"");
    } else if (LooksLikeDifference(alarm.WatchText)) {
        std::vector<std::string> regions;
        // Since ReadModule reads every region first, the difference may name any region of this
        // module.
        for (const TRegion &region : m.Regions)
            regions.push_back(region.Name);
        TDifference difference;
        if (ParseDifference(alarm.WatchText, regions, difference, why))
            alarm.Watch.Difference = difference;
        else
            r.Fail(*t.get("watch"), where + ".watch: " + why);
    } else if (!ParseWatch(alarm.WatchText, alarm.Watch, why)) {
        r.Fail(*t.get("watch"), where + ".watch: " + why);
    } else if (!alarm.Watch.Region.empty()) {
        bool known = false;
        for (const TRegion &region : m.Regions)
            known = known || region.Name == alarm.Watch.Region;
        if (!known)
            r.Fail(*t.get("watch"),
                   where + ".watch names no region of module '" + m.Name + "': '" + alarm.Watch.Region + "'");
    }
    // above is read straight into Threshold. above == hasBelow catches both keys and neither key.
    // When below is given, it overrides with Above = false.
    const bool above = r.Number(t, "above", alarm.Threshold, where);
    double below = 0;
    const bool hasBelow = r.Number(t, "below", below, where);
    if (above == hasBelow)
        r.Fail(t, where + " needs exactly one of above = ... or below = ...");
    if (hasBelow) {
        alarm.Above = false;
        alarm.Threshold = below;
    }
    r.Bounded(t, "for_s", alarm.ForSeconds, 0, 86400, where);
    for (const TAlarmConfig &other : m.Alarms)
        if (other.Name == alarm.Name && !alarm.Name.empty())
            r.Fail(t, where + ": a second alarm named '" + alarm.Name + "'");
    m.Alarms.push_back(alarm);
}

// The visible camera, its fusion and its alignment.
void ReadVisible(TReader &r, const toml::table &t, TModuleConfig &m) {
    // A value of only spaces and tabs is refused like an empty one.
    if (r.String(t, "visible", m.Visible, "module") &&
        m.Visible.find_first_not_of(" \t") == std::string::npos)
        r.Fail(*t.get("visible"), "module.visible must name a camera (/dev/videoN) or a pipeline");
    // visible is read first, so any fusion other than "thermal" can check that a camera was named.
    if (r.String(t, "fusion", m.Fusion, "module")) {
        static const std::set<std::string> modes{"thermal", "visible", "blend", "pip", "edges"};
        if (!modes.count(m.Fusion))
            r.Fail(*t.get("fusion"),
                   "module.fusion must be \"thermal\", \"visible\", \"blend\", \"pip\" or \"edges\"");
        else if (m.Fusion != "thermal" && m.Visible.empty())
            r.Fail(*t.get("fusion"), "module.fusion needs a visible camera (module.visible)");
    }
    r.Bounded(t, "fusion_amount", m.FusionAmount, 0.0, 1.0, "module");
    if (const toml::node *n = t.get("scale")) {
        double scale = 0;
        if (r.Number(t, "scale", scale, "module")) {
            // Number already refused NaN and infinity, so this is the plain range check for the
            // scale.
            if (!(scale >= 0.001 && scale <= 10.0))
                r.Fail(*n, "module.scale must lie between 0.001 and 10 sensor pixels per visible pixel");
            else
                m.AlignScale = scale;
        }
    }
    r.Bounded(t, "offset_x", m.AlignOffsetX, -1000.0, 1000.0, "module");
    r.Bounded(t, "offset_y", m.AlignOffsetY, -1000.0, 1000.0, "module");
    r.Bounded(t, "rotation", m.AlignRotation, -360.0, 360.0, "module");
    // Only a TOML boolean is accepted; "true" in quotes is an error.
    if (const toml::node *n = t.get("mirror")) {
        if (const auto *b = n->as_boolean())
            m.AlignMirror = b->get();
        else
            r.Fail(*n, "module.mirror must be true or false");
    }
}

void ReadModule(TReader &r, const toml::table &t, TMonitorConfig &config) {
    r.OnlyKeys(t,
               {"name", "port", "baud", "emissivity", "scene", "noise", "range", "histogram_clip", "region",
                "alarm", "visible", "fusion", "fusion_amount", "scale", "offset_x", "offset_y", "rotation",
                "mirror"},
               "[[module]]");
    TModuleConfig m;
    // Module names must be unique across the file, and an unnamed module is not compared.
    if (!r.String(t, "name", m.Name, "module"))
        r.Fail(t, "[[module]] needs a name");
    else if (!IsValidName(m.Name))
        r.Fail(*t.get("name"), "module.name '" + m.Name + "' must be letters, digits, '_' or '-'");
    for (const TModuleConfig &other : config.Modules)
        if (other.Name == m.Name && !m.Name.empty())
            r.Fail(t, "a second module named '" + m.Name + "'");
    // Both a missing port and an empty port give the same reason.
    if (!r.String(t, "port", m.Port, "module") || m.Port.empty())
        r.Fail(t, "module '" + m.Name + "' needs a port (a device such as /dev/ttyUSB0, or \"SIM\")");
    // Starts from the default so a missing baud leaves m.Baud as it was.
    int64_t baud = m.Baud;
    if (r.Integer(t, "baud", baud, "module")) {
        if (baud < 1200 || baud > 4000000)
            r.Fail(*t.get("baud"), "module.baud must lie between 1200 and 4000000");
        else
            m.Baud = uint32_t(baud);
    }
    double emissivity = m.Emissivity;
    r.Bounded(t, "emissivity", emissivity, 0.01, 1.0, "module");
    m.Emissivity = emissivity;
    r.String(t, "scene", m.Scene, "module");
    r.Bounded(t, "noise", m.Noise, 0, 50, "module");
    if (const toml::node *range = t.get("range")) {
        std::vector<int64_t> unused;
        // Accepts "auto", "histogram" or [lower, upper]. The pair may mix integers and floats but
        // must rise strictly, so [20, 20] fails.
        if (const auto *s = range->as_string(); s && s->get() == "auto") {
            m.AutoRange = true;
        } else if (s && s->get() == "histogram") {
            m.HistogramRange = true;
        } else if (const auto *a = range->as_array();
                   a && a->size() == 2 && a->get(0)->is_number() && a->get(1)->is_number()) {
            m.RangeLow = a->get(0)->value<double>().value_or(0);
            m.RangeHigh = a->get(1)->value<double>().value_or(0);
            if (!(m.RangeLow < m.RangeHigh))
                r.Fail(*range, "module.range must go from a lower to a higher temperature");
        } else {
            r.Fail(*range, "module.range must be \"auto\", \"histogram\" or [lower, upper]");
        }
    }
    double clip = 0;
    // range was already read, since keys are looked up by name, so histogram_clip's check sees
    // HistogramRange wherever the keys stand in the table.
    if (r.Number(t, "histogram_clip", clip, "module")) {
        // A share at each end: none would be the min/max range, half or more leaves nothing.
        if (!(clip > kHistogramClipMin && clip < kHistogramClipMax)) {
            std::ostringstream s;
            s << "module.histogram_clip must lie above " << kHistogramClipMin << " and below "
              << kHistogramClipMax << " (the share of pixels left out at each end), not " << clip;
            r.Fail(*t.get("histogram_clip"), s.str());
        } else if (!m.HistogramRange) {
            r.Fail(*t.get("histogram_clip"), "module.histogram_clip goes with range = \"histogram\"");
        } else {
            m.HistogramClip = clip;
        }
    }
    ReadVisible(r, t, m);
    // Region and alarm labels carry 1-based positions, as in "[[module.alarm]] 2 of 'kiln'".
    int index = 0;
    for (const toml::table *region : r.Tables(t, "region", "module."))
        ReadRegion(r, *region, m, "[[module.region]] " + std::to_string(++index) + " of '" + m.Name + "'");
    index = 0;
    for (const toml::table *alarm : r.Tables(t, "alarm", "module."))
        ReadAlarm(r, *alarm, m, "[[module.alarm]] " + std::to_string(++index) + " of '" + m.Name + "'");
    config.Modules.push_back(std::move(m));
}

}  // namespace

// 1 to 64 characters, each passing std::isalnum or being '_' or '-'.
bool IsValidName(const std::string &name) {
    if (name.empty() || name.size() > 64)
        return false;
    for (const char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-'))
            return false;
    return true;
}

bool ParseWatch(const std::string &text, TWatchTarget &target, std::string &why) {
    // Splits at the last dot. "zone.max" gives region "zone"; "max" gives an empty region; ".max"
    // gives an empty region and fails the name check.
    const size_t dot = text.rfind('.');
    const std::string stat = dot == std::string::npos ? text : text.substr(dot + 1);
    target.Region = dot == std::string::npos ? std::string() : text.substr(0, dot);
    if (stat == "max")
        target.Stat = TStatKind::Max;
    else if (stat == "min")
        target.Stat = TStatKind::Min;
    else if (stat == "avg")
        target.Stat = TStatKind::Avg;
    else {
        why = "'" + text + "' is not \"max\", \"min\", \"avg\" or \"<region>.max|min|avg\"";
        return false;
    }
    if (dot != std::string::npos && !IsValidName(target.Region)) {
        why = "'" + text + "' names no valid region";
        return false;
    }
    return true;
}

// Distinct differences in the order alarms first use them, compared with TDifference's operator==.
std::vector<TDifference> ModuleDifferences(const TModuleConfig &module) {
    std::vector<TDifference> out;
    for (const TAlarmConfig &alarm : module.Alarms)
        if (const auto &d = alarm.Watch.Difference; d && std::find(out.begin(), out.end(), *d) == out.end())
            out.push_back(*d);
    return out;
}

namespace {

bool ParsePort(const std::string &text, int &port) {
    // At most five digits keeps std::stoi far from overflow; "0" and "70000" still fail the range
    // check.
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    port = std::stoi(text);
    return port >= 1 && port <= 65535;
}

// "host[:port]" with "[v6]" brackets for IPv6; the port is left alone when absent.
bool SplitHostPort(const std::string &text, std::string &host, int &port, bool portRequired,
                   std::string &why) {
    std::string rest;
    if (!text.empty() && text[0] == '[') {
        const size_t close = text.find(']');
        if (close == std::string::npos) {
            why = "'" + text + "' opens '[' without ']'";
            return false;
        }
        host = text.substr(1, close - 1);
        rest = text.substr(close + 1);
    } else {
        const size_t colon = text.rfind(':');
        host = colon == std::string::npos ? text : text.substr(0, colon);
        rest = colon == std::string::npos ? "" : text.substr(colon);
    }
    if (host.empty()) {
        why = "'" + text + "' has no host";
        return false;
    }
    if (rest.empty()) {
        if (portRequired) {
            why = "'" + text + "' has no port (host:port)";
            return false;
        }
        return true;
    }
    // After the host, anything other than ":port" is refused, as in "[::1]x".
    if (rest[0] != ':' || !ParsePort(rest.substr(1), port)) {
        why = "'" + text + "' has no port from 1 to 65535";
        return false;
    }
    return true;
}

}  // namespace

bool ParseMqttUrl(const std::string &url, TMqttConfig &mqtt, std::string &why) {
    std::string rest;
    if (url.rfind("mqtt://", 0) == 0) {
        mqtt.Tls = false;
        mqtt.Port = 1883;
        rest = url.substr(7);
    } else if (url.rfind("mqtts://", 0) == 0) {
        mqtt.Tls = true;
        mqtt.Port = 8883;
        rest = url.substr(8);
    } else {
        why = "'" + url + "' does not begin with mqtt:// or mqtts://";
        return false;
    }
    // No path, credentials, query, fragment or spaces are allowed after the scheme.
    if (rest.find_first_of("/@?# ") != std::string::npos) {
        why =
            "'" + url + "': only mqtt[s]://host[:port] (user and password go in username and password_file)";
        return false;
    }
    mqtt.Enabled = true;
    return SplitHostPort(rest, mqtt.Host, mqtt.Port, false, why);
}

bool ParseListenAddress(const std::string &text, THttpConfig &http, std::string &why) {
    std::string host;
    int port = http.Port;
    if (!SplitHostPort(text, host, port, true, why))
        return false;
    in_addr v4{};
    in6_addr v6{};
    // Only literal IPv4 or IPv6 addresses and "localhost" are accepted; other host names are
    // refused. http is changed only on success.
    if (host != "localhost" && inet_pton(AF_INET, host.c_str(), &v4) != 1 &&
        inet_pton(AF_INET6, host.c_str(), &v6) != 1) {
        why = "'" + host + "' is not an address (such as 127.0.0.1, 0.0.0.0 or ::1)";
        return false;
    }
    http.Enabled = true;
    http.Host = host;
    http.Port = port;
    return true;
}

bool IsLoopbackHost(const std::string &host) {
    if (host == "localhost" || host == "::1")
        return true;
    in_addr v4{};
    return inet_pton(AF_INET, host.c_str(), &v4) == 1 && (ntohl(v4.s_addr) >> 24) == 127;
}

bool HttpNeedsToken(const THttpConfig &http) {
    // Needs a token only when HTTP is on, the host is not loopback and no token was given.
    return http.Enabled && !IsLoopbackHost(http.Host) && http.Token.empty();
}

TConfigResult ParseMonitorConfig(const std::string &text) {
    TConfigResult result;
    toml::table root;
    // A syntax error stops parsing, so only that one error is reported with its line. Past that
    // point, every mistake in the file is collected.
    try {
        root = toml::parse(text);
    } catch (const toml::parse_error &e) {
        result.Errors.push_back({int(e.source().begin.line), std::string(e.description())});
        return result;
    }
    TReader r;
    TMonitorConfig config;
    r.OnlyKeys(root, {"mqtt", "http", "rtsp", "record", "module"}, "the file");
    if (const toml::table *t = r.Table(root, "mqtt"))
        ReadMqtt(r, *t, config.Mqtt);
    if (const toml::table *t = r.Table(root, "http"))
        ReadHttp(r, *t, config.Http);
    if (const toml::table *t = r.Table(root, "rtsp"))
        ReadRtsp(r, *t, config.Rtsp);
    if (const toml::table *t = r.Table(root, "record"))
        ReadRecord(r, *t, config.Record);
    for (const toml::table *m : r.Tables(root, "module", ""))
        ReadModule(r, *m, config);
    result.Errors = std::move(r.Errors);
    if (result.Errors.empty())
        result.Config = std::move(config);
    return result;
}

namespace {

// The first line of a file only its owner may read; `what` names it in the reasons.
bool ReadPasswordFile(const std::string &path, const std::string &what, std::string &password,
                      std::string &why) {
    // stat follows symbolic links, so the mode checked is the target's.
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        why = what + " cannot be read: " + std::strerror(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        why = what + " is not a file";
        return false;
    }
    // Any group or other bit refuses the file. Mode 0640, for example, is reported as "mode 0640"
    // with a chmod hint.
    if (st.st_mode & (S_IRWXG | S_IRWXO)) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", unsigned(st.st_mode & 07777));
        why = what + " may be read by group or others (mode " + mode + "): chmod 600 " + path;
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        why = what + " cannot be read: " + std::strerror(errno);
        return false;
    }
    password.clear();
    // Only the first line counts. A trailing '\r' is stripped so files with CRLF line ends work.
    std::getline(in, password);
    while (!password.empty() && (password.back() == '\r' || password.back() == '\n'))
        password.pop_back();
    if (password.empty()) {
        why = what + " is empty: its first line must hold the password";
        return false;
    }
    return true;
}

}  // namespace

bool ReadMqttPassword(const std::string &path, std::string &password, std::string &why) {
    return ReadPasswordFile(path, "mqtt.password_file " + path, password, why);
}

bool ReadRtspPassword(const std::string &path, std::string &password, std::string &why) {
    return ReadPasswordFile(path, "rtsp.password_file " + path, password, why);
}

void CheckMonitorFiles(const TMonitorConfig &config, std::vector<TConfigError> &errors) {
    // The passwords are read only to prove they can be; the values are dropped. RTSP is checked
    // even when MQTT is off.
    std::string why, password;
    if (config.Rtsp.Enabled && !config.Rtsp.PasswordFile.empty() &&
        !ReadRtspPassword(config.Rtsp.PasswordFile, password, why))
        errors.push_back({0, why});
    if (!config.Mqtt.Enabled)
        return;
    if (!config.Mqtt.PasswordFile.empty() && !ReadMqttPassword(config.Mqtt.PasswordFile, password, why))
        errors.push_back({0, why});
    if (!config.Mqtt.CaFile.empty()) {
        const std::string &path = config.Mqtt.CaFile;
        const std::string what = "mqtt.ca_file " + path;
        struct stat st {};
        if (stat(path.c_str(), &st) != 0) {
            errors.push_back({0, what + " cannot be read: " + std::strerror(errno)});
        } else if (!S_ISREG(st.st_mode)) {
            errors.push_back({0, what + " is not a file"});
        } else {
            // X509_STORE_load_file parses the certificates. The OpenSSL error queue is cleared
            // before and after so this check leaves no queued errors for later OpenSSL calls.
            X509_STORE *store = X509_STORE_new();
            ERR_clear_error();
            if (!store || X509_STORE_load_file(store, path.c_str()) != 1)
                errors.push_back({0, what + " holds no certificate OpenSSL can read (PEM expected)"});
            ERR_clear_error();
            X509_STORE_free(store);
        }
    }
}

TConfigResult LoadMonitorConfig(const std::string &path) {
    struct stat st {};
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        TConfigResult result;
        result.Errors.push_back({0, "is a folder, not a configuration file"});
        return result;
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    // Copying an empty stream buffer sets failbit on the output stream. The peek tells a readable
    // empty file from one that cannot be read.
    if (!in || !(text << in.rdbuf())) {
        // An empty file reads as no text at all, which is still a (module-less) file.
        if (in.is_open() && in.peek() == std::ifstream::traits_type::eof())
            return ParseMonitorConfig("");
        TConfigResult result;
        result.Errors.push_back({0, "cannot be read"});
        return result;
    }
    return ParseMonitorConfig(text.str());
}

std::string FormatConfigErrors(const std::string &source, const std::vector<TConfigError> &errors) {
    std::string out;
    for (const TConfigError &e : errors)
        out += source + (e.Line > 0 ? ":" + std::to_string(e.Line) : std::string()) + ": " + e.Reason + "\n";
    return out;
}
