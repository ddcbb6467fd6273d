#pragma once
// korvale-monitor's command line and the configuration it makes together with the
// file: --config FILE, --check-config FILE, and for a quick start without a file
// --module NAME=PORT[@BAUD] (repeatable), --mqtt URL and --http ADDR, which add to
// (or replace the same settings of) the file's.

#include "monitor/config/MonitorConfig.h"

#include <QStringList>

#include <string>
#include <vector>

struct TMonitorCommandLine {
    std::string ConfigPath;
    bool CheckOnly = false;
    std::vector<std::string> Modules;  // NAME=PORT[@BAUD]
    std::string MqttUrl;
    std::string HttpAddress;
};

enum class TCommandLineVerdict { Run, Exit };

// Parses the arguments (the first is the program). On Exit, `message` is what to
// print (the help or the version on standard output when exitCode is 0, else the
// mistake on standard error) and `exitCode` the status.
TCommandLineVerdict ParseMonitorCommandLine(const QStringList &arguments, TMonitorCommandLine &cl,
                                            std::string &message, int &exitCode);

// "NAME=PORT[@BAUD]" as a module; false with a reason.
bool ParseModuleOption(const std::string &text, TModuleConfig &module, std::string &why);

// The file (when given) with the command line's settings over it, and the files it
// names checked (CheckMonitorFiles); errors of the file carry their lines, the others
// line 0. The one verdict for both --check-config and the start.
TConfigResult BuildMonitorConfig(const TMonitorCommandLine &cl);
