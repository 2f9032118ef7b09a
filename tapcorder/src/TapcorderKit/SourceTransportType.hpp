#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace orvane::tapcorder {

// What the sound server says about one of its sources.
struct SourceDescription {
    bool isMonitor = false;                         // the monitor of a sink
    std::map<std::string, std::string> properties;  // device.* properties
};

// The transport type a source stands for: built-in for an internal device; aggregate for a
// filter, remap or combine source on top of another device; virtual for a monitor or a source
// with no device behind it; USB and Bluetooth by their bus; unknown (0) for other hardware.
std::uint32_t sourceTransportType(const SourceDescription& source);

}  // namespace orvane::tapcorder
