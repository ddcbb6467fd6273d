#include "monitor/mqtt/Topics.h"

TModuleTopics::TModuleTopics(const TMqttConfig &mqtt, const std::string &module)
    : Base(mqtt.TopicBase() + "/" + module), DiscoveryPrefix(mqtt.DiscoveryPrefix),
      DeviceId("korvale_" + (mqtt.Site.empty() ? module : mqtt.Site + "_" + module)) {
    // Topic levels may hold '/', an id may not.
    for (char &c : DeviceId)
        if (c == '/')
            c = '_';
}
