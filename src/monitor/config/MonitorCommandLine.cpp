/*
 * Turns korvale-monitor's arguments into a TMonitorCommandLine, then merges that with the TOML
 * file into one checked configuration. ParseMonitorCommandLine runs first and only records the
 * option texts. It returns Run with the fields filled, or Exit with the message and status to use.
 * BuildMonitorConfig then loads the file, or parses empty text when no path was given. It reads
 * each --module through ParseModuleOption, lays --mqtt and --http over the file's settings, and
 * runs CheckMonitorFiles. An error from any step clears the configuration, so the start and
 * --check-config reach the same verdict.
 */
#include "monitor/config/MonitorCommandLine.h"

#include <QCommandLineParser>

#include <cstdlib>

#include <sys/stat.h>

// Splits at the first '=' and at the last '@' after it. For example, "cam-1=/dev/ttyUSB0@115200"
// gives Name "cam-1", Baud 115200 and Port "/dev/ttyUSB0". Without '@', module.Baud keeps its
// default. On failure, module may already hold the name or the speed.
bool ParseModuleOption(const std::string &text, TModuleConfig &module, std::string &why) {
    const size_t eq = text.find('=');
    if (eq == std::string::npos) {
        why = "--module " + text + ": expected NAME=PORT[@BAUD]";
        return false;
    }
    module.Name = text.substr(0, eq);
    std::string port = text.substr(eq + 1);
    const size_t at = port.rfind('@');
    if (at != std::string::npos) {
        const std::string baud = port.substr(at + 1);
        char *end = nullptr;
        // The end pointer catches trailing text, as in "@115k". An empty speed after '@' is caught
        // by baud.empty(). The range is the same one the file's module.baud must meet.
        const long value = std::strtol(baud.c_str(), &end, 10);
        if (baud.empty() || *end != 0 || value < 1200 || value > 4000000) {
            why = "--module " + text + ": the speed after '@' must be a number from 1200 to 4000000";
            return false;
        }
        module.Baud = uint32_t(value);
        port = port.substr(0, at);
    }
    // The name is checked after the speed, so when both are wrong the speed's reason is the one
    // reported.
    if (!IsValidName(module.Name)) {
        why = "--module " + text + ": the name must be letters, digits, '_' or '-'";
        return false;
    }
    if (port.empty()) {
        why = "--module " + text + ": no port";
        return false;
    }
    module.Port = port;
    return true;
}

TCommandLineVerdict ParseMonitorCommandLine(const QStringList &arguments, TMonitorCommandLine &cl,
                                            std::string &message, int &exitCode) {
    QCommandLineParser parser;
    parser.setApplicationDescription("Watches thermal-imaging modules without a window: readings, alarms and "
                                     "pictures over MQTT and HTTP,\n"
                                     "clips on alarm.");
    const QCommandLineOption help({"h", "help"}, "Show this help.");
    const QCommandLineOption version("version", "Show the version.");
    const QCommandLineOption config("config", "Read the configuration from FILE (TOML).", "FILE");
    const QCommandLineOption check("check-config", "Only check FILE; exit 0 when it is sound.", "FILE");
    const QCommandLineOption module(
        "module", "Watch a module (repeatable): NAME=PORT[@BAUD], PORT a device or SIM.", "NAME=PORT[@BAUD]");
    const QCommandLineOption mqtt("mqtt", "Publish to the MQTT broker at URL (mqtt://host:port).", "URL");
    const QCommandLineOption http("http", "Serve HTTP on ADDR (host:port; loopback unless a token is set).",
                                  "ADDR");
    parser.addOptions({help, version, config, check, module, mqtt, http});
    // Order of the checks: a parse error, then --help, then --version, then stray arguments, then
    // conflicting files. So --help wins over --version, and both win over every mistake except
    // unknown options.
    if (!parser.parse(arguments)) {
        message = "korvale-monitor: " + parser.errorText().toStdString() + "\n(see korvale-monitor --help)\n";
        exitCode = 2;
        return TCommandLineVerdict::Exit;
    }
    if (parser.isSet(help)) {
        message = parser.helpText().toStdString();
        exitCode = 0;
        return TCommandLineVerdict::Exit;
    }
    if (parser.isSet(version)) {
        message = "korvale-monitor " KORVALE_MONITOR_VERSION "\n";
        exitCode = 0;
        return TCommandLineVerdict::Exit;
    }
    if (!parser.positionalArguments().isEmpty()) {
        message = "korvale-monitor: unexpected argument " +
                  parser.positionalArguments().first().toStdString() + "\n(see korvale-monitor --help)\n";
        exitCode = 2;
        return TCommandLineVerdict::Exit;
    }
    // Both options take FILE, but only one ConfigPath is kept.
    if (parser.isSet(config) && parser.isSet(check)) {
        message = "korvale-monitor: --config and --check-config do not go together\n";
        exitCode = 2;
        return TCommandLineVerdict::Exit;
    }
    cl.CheckOnly = parser.isSet(check);
    // ConfigPath stays empty when neither option is set, and BuildMonitorConfig then starts from
    // empty text.
    cl.ConfigPath = (cl.CheckOnly ? parser.value(check) : parser.value(config)).toStdString();
    // values() returns every occurrence in order, so each repeated --module is kept.
    for (const QString &m : parser.values(module))
        cl.Modules.push_back(m.toStdString());
    cl.MqttUrl = parser.value(mqtt).toStdString();
    cl.HttpAddress = parser.value(http).toStdString();
    return TCommandLineVerdict::Run;
}

TConfigResult BuildMonitorConfig(const TMonitorCommandLine &cl) {
    // An empty path parses empty text, giving TMonitorConfig's defaults and no modules, so
    // --module alone can make a complete start.
    TConfigResult result = cl.ConfigPath.empty() ? ParseMonitorConfig("") : LoadMonitorConfig(cl.ConfigPath);
    // When the file itself failed, its errors and lines are returned as they are, and the
    // command-line options are not looked at.
    if (!result.Config)
        return result;
    TMonitorConfig &config = *result.Config;
    const auto fail = [&](const std::string &why) { result.Errors.push_back({0, why}); };
    for (const std::string &text : cl.Modules) {
        TModuleConfig m;
        std::string why;
        if (!ParseModuleOption(text, m, why)) {
            fail(why);
            continue;
        }
        // A duplicate is still appended. The recorded error resets the configuration at the end,
        // so it never runs.
        for (const TModuleConfig &other : config.Modules)
            if (other.Name == m.Name)
                fail("--module " + text + ": a module named '" + m.Name + "' exists already");
        config.Modules.push_back(m);
    }
    std::string why;
    // ParseMqttUrl writes straight into config.Mqtt, replacing the file's host, port and TLS
    // choice and enabling MQTT.
    if (!cl.MqttUrl.empty() && !ParseMqttUrl(cl.MqttUrl, config.Mqtt, why))
        fail("--mqtt: " + why);
    if (!cl.HttpAddress.empty()) {
        // The token can only come from the file's [http], so --http on a non-loopback address only
        // passes when the file sets one.
        if (!ParseListenAddress(cl.HttpAddress, config.Http, why))
            fail("--http: " + why);
        else if (HttpNeedsToken(config.Http))
            fail("--http " + cl.HttpAddress +
                 " is not a loopback address: set a token in [http] of the file");
    }
    // --check-config refuses exactly what the start refuses.
    if (config.Modules.empty()) {
        // stat serves only to pick the message: an existing zero-byte file gets its own reason.
        struct stat st {};
        if (!cl.ConfigPath.empty() && stat(cl.ConfigPath.c_str(), &st) == 0 && st.st_size == 0)
            fail("the file is empty: nothing to watch (it needs [[module]] tables)");
        else
            fail("no module to watch: give --config FILE with [[module]] tables, or --module NAME=PORT");
    }
    // This runs even when errors are already recorded, so one run reports the missing-file
    // problems too.
    CheckMonitorFiles(config, result.Errors);
    if (!result.Errors.empty())
        result.Config.reset();
    return result;
}
