/*
 * Wraps the platform calls of a capture: each platform failure becomes a CaptureError naming its
 * step, the microphone is chosen in two passes over the device list, the tap and the aggregate
 * device each get a fresh random UUID, and the tap's UUID links the two. A nominal rate reading is
 * turned into an integer rate that is always at least 1.
 */
#include "TapcorderKit/CaptureDevices.hpp"

#include <cmath>
#include <limits>

#include "TapcorderKit/Uuid.hpp"

namespace orvane::tapcorder {
namespace {

// A failed stream-list query counts as no input.
bool hasInput(CapturePlatform& platform, AudioObjectID device) {
    const auto size = platform.inputStreamListSize(device);
    return size.ok() && size.value() > 0;
}

}  // namespace

Result<std::string, CaptureError> deviceUID(CapturePlatform& platform, AudioObjectID device) {
    auto uid = platform.deviceUID(device);
    if (!uid)
        return CaptureError::osStatus("device UID", uid.error());
    return std::move(uid.value());
}

Result<AudioObjectID, CaptureError> builtInInputDeviceID(CapturePlatform& platform) {
    const auto count = platform.deviceCount();
    if (!count)
        return CaptureError::osStatus("device list size", count.error());
    const auto devices = platform.deviceList(count.value());
    if (!devices)
        return CaptureError::osStatus("device list", devices.error());

    // First pass: the first input device in list order whose transport reads as built-in.
    for (AudioObjectID device : devices.value()) {
        if (!hasInput(platform, device))
            continue;
        const auto transport = platform.transportType(device);
        if (transport.ok() && transport.value() == TransportType::builtIn)
            return device;
    }
    // Second pass: any input that is not an aggregate or virtual device; a transport that cannot
    // be read counts as unknown and is accepted.
    for (AudioObjectID device : devices.value()) {
        if (!hasInput(platform, device))
            continue;
        const auto transport = platform.transportType(device);
        const std::uint32_t type = transport.ok() ? transport.value() : TransportType::unknown;
        if (type != TransportType::aggregate && type != TransportType::virtualDevice)
            return device;
    }
    // This exact text is what startFailureText matches to give its no-microphone advice.
    return CaptureError::message("no usable built-in microphone found");
}

Result<SystemTap, CaptureError> createSystemTap(CapturePlatform& platform) {
    TapDescription description;
    description.uuid = makeRandomUuid();
    description.stereoMixdown = true;
    description.unmuted = true;
    const auto tap = platform.createProcessTap(description);
    if (!tap)
        return CaptureError::osStatus("AudioHardwareCreateProcessTap", tap.error());
    // The tap's UUID is returned with its id because the aggregate device refers to the tap by
    // that UUID.
    return SystemTap{tap.value(), description.uuid};
}

Result<AudioObjectID, CaptureError> createAggregateDevice(CapturePlatform& platform,
                                                          const std::string& microphoneUID,
                                                          const std::string& tapUUID) {
    AggregateDescription description;
    description.name = "Orvane Capture";
    description.uid = makeRandomUuid();
    description.isPrivate = true;
    description.stacked = false;
    // The microphone is the master subdevice, and drift compensation is turned on for the tap.
    description.masterSubdeviceUID = microphoneUID;
    description.tapUUID = tapUUID;
    description.tapDriftCompensation = true;
    const auto device = platform.createAggregateDevice(description);
    if (!device)
        return CaptureError::osStatus("AudioHardwareCreateAggregateDevice", device.error());
    return device.value();
}

Result<double, CaptureError> nominalSampleRate(CapturePlatform& platform, AudioObjectID device) {
    const auto rate = platform.nominalSampleRate(device);
    if (!rate)
        return CaptureError::osStatus("get nominal sample rate", rate.error());
    return rate.value();
}

std::uint32_t captureSampleRate(const Result<double, CaptureError>& reading) {
    constexpr std::uint32_t fallback = 48000;
    // !(x > 0) also rejects NaN, which a plain x <= 0 test would let through.
    if (!reading.ok() || !(reading.value() > 0))
        return fallback;
    const double rounded = std::round(reading.value());
    // A rate that rounds to 0 would make every duration a division by zero.
    if (rounded < 1 || rounded > static_cast<double>(std::numeric_limits<std::uint32_t>::max()))
        return fallback;
    return static_cast<std::uint32_t>(rounded);
}

}  // namespace orvane::tapcorder
