#pragma once
// The Prometheus text exposition of the service's modules.

#include "monitor/reading/MonitorBoard.h"

#include <string>
#include <vector>

// korvale_temperature_celsius{module,region,stat} (region "frame" for the whole
// frame), korvale_ambient_celsius, korvale_module_up, korvale_frames_total,
// korvale_check_errors_total, korvale_alarm_active{module,alarm} and the MQTT
// counters, each with its HELP and TYPE lines.
std::string PrometheusText(const std::vector<TModuleView> &modules);

// A label value with '\\', '"' and line ends escaped.
std::string PrometheusLabel(const std::string &value);
