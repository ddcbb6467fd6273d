#pragma once
// The MQTT topics of one module.

#include "monitor/config/MonitorConfig.h"

#include <string>

struct TModuleTopics {
    std::string Base;  // "<prefix>[/<site>]/<module>"
    std::string DiscoveryPrefix;
    std::string DeviceId;  // "korvale_<module>" (with the site: "korvale_<site>_<module>")

    TModuleTopics(const TMqttConfig &mqtt, const std::string &module);

    std::string Status() const { return Base + "/status"; }
    std::string State() const { return Base + "/state"; }
    std::string Image() const { return Base + "/image"; }
    std::string Event() const { return Base + "/event"; }
    std::string Alarm(const std::string &alarm) const { return Base + "/alarm/" + alarm; }
    std::string AlarmAttr(const std::string &alarm) const { return Alarm(alarm) + "/attr"; }
    std::string Discovery() const { return DiscoveryPrefix + "/device/" + DeviceId + "/config"; }
    // Home Assistant says "online" here when it (re)starts.
    std::string HomeAssistantStatus() const { return DiscoveryPrefix + "/status"; }
};
