#include "TapcorderKit/SourceTransportType.hpp"

#include "TapcorderKit/CapturePlatform.hpp"

namespace orvane::tapcorder {
namespace {

std::string property(const SourceDescription& source, const std::string& key) {
    const auto found = source.properties.find(key);
    return found == source.properties.end() ? std::string() : found->second;
}

bool contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

}  // namespace

std::uint32_t sourceTransportType(const SourceDescription& source) {
    const std::string deviceClass = property(source, "device.class");
    if (source.isMonitor || deviceClass == "monitor")
        return TransportType::virtualDevice;
    if (property(source, "device.form_factor") == "internal")
        return TransportType::builtIn;

    const std::string names = property(source, "driver") + " " +
                              property(source, "pulse.module.name") + " " +
                              property(source, "node.name") + " " + property(source, "media.class");
    if (contains(names, "Virtual") || contains(names, "loopback"))
        return TransportType::virtualDevice;
    if (deviceClass == "filter" || !property(source, "device.master_device").empty() ||
        contains(names, "remap") || contains(names, "combine") || contains(names, "echo-cancel"))
        return TransportType::aggregate;

    const std::string bus = property(source, "device.bus");
    if (bus == "usb")
        return TransportType::usb;
    if (bus == "bluetooth")
        return TransportType::bluetooth;
    if (bus.empty() && property(source, "device.api").empty())
        return TransportType::virtualDevice;  // nothing real behind it: a null or pipe source
    return TransportType::unknown;
}

}  // namespace orvane::tapcorder
