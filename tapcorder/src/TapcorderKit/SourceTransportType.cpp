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

bool startsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

bool hasKeyStartingWith(const SourceDescription& source, const char* prefix) {
    const auto first = source.properties.lower_bound(prefix);
    return first != source.properties.end() && startsWith(first->first, prefix);
}

// The bus a source's device sits on. PulseAudio says so in device.bus; PipeWire may leave it
// out of a node's properties, whose name and API properties still tell ("alsa_input.usb-…",
// "bluez_input.…", api.bluez5.*).
std::string busOf(const SourceDescription& source) {
    const std::string bus = property(source, "device.bus");
    if (!bus.empty())
        return bus;
    const std::string node = property(source, "node.name");
    if (startsWith(node, "alsa_input.pci-"))
        return "pci";
    if (startsWith(node, "alsa_input.usb-"))
        return "usb";
    const std::string api = property(source, "device.api");
    if (startsWith(node, "bluez_") || api == "bluez5" || api == "bluez" ||
        hasKeyStartingWith(source, "api.bluez5."))
        return "bluetooth";
    return "";
}

// Whether a sound card or headset stands behind the source: PulseAudio names its API, PipeWire's
// nodes carry the API's own properties (api.alsa.path, api.bluez5.address, …).
bool hasHardware(const SourceDescription& source, const std::string& bus) {
    return !bus.empty() || !property(source, "device.api").empty() ||
           hasKeyStartingWith(source, "api.alsa.") || hasKeyStartingWith(source, "alsa.");
}

}  // namespace

std::uint32_t sourceTransportType(const SourceDescription& source) {
    const std::string deviceClass = property(source, "device.class");
    if (source.isMonitor || deviceClass == "monitor")
        return TransportType::virtualDevice;
    const std::string formFactor = property(source, "device.form_factor");
    if (formFactor == "internal")
        return TransportType::builtIn;

    const std::string names = property(source, "driver") + " " +
                              property(source, "pulse.module.name") + " " +
                              property(source, "node.name") + " " + property(source, "media.class");
    if (contains(names, "Virtual") || contains(names, "loopback"))
        return TransportType::virtualDevice;
    if (deviceClass == "filter" || !property(source, "device.master_device").empty() ||
        contains(names, "remap") || contains(names, "combine") || contains(names, "echo-cancel"))
        return TransportType::aggregate;
    // PipeWire marks the nodes it makes up itself (null sinks, pipe sources) as virtual.
    if (property(source, "node.virtual") == "true")
        return TransportType::virtualDevice;

    const std::string bus = busOf(source);
    if (bus == "usb")
        return TransportType::usb;
    if (bus == "bluetooth")
        return TransportType::bluetooth;
    if (!hasHardware(source, bus))
        return TransportType::virtualDevice;  // nothing real behind it: a null or pipe source
    // udev calls every sound card on the PCI bus internal; where a server passes the form factor
    // on (PulseAudio) it was taken above, where it does not (PipeWire's nodes) the bus tells.
    if (bus == "pci" && formFactor.empty())
        return TransportType::builtIn;
    return TransportType::unknown;
}

}  // namespace orvane::tapcorder
