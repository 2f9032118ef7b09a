#pragma once

#include <string>

#include "TapcorderKit/CaptureError.hpp"
#include "TapcorderKit/CapturePlatform.hpp"
#include "common/Result.hpp"

namespace orvane::tapcorder {

struct SystemTap {
    AudioObjectID tapID = 0;
    std::string uuid;
};

// The platform steps of a capture: choosing the microphone, creating the tap of the system
// output and the aggregate device that pairs them, and reading their properties.
Result<std::string, CaptureError> deviceUID(CapturePlatform& platform, AudioObjectID device);

// The built-in microphone; failing that, the first input that is neither an aggregate nor a
// virtual device.
Result<AudioObjectID, CaptureError> builtInInputDeviceID(CapturePlatform& platform);

Result<SystemTap, CaptureError> createSystemTap(CapturePlatform& platform);

Result<AudioObjectID, CaptureError> createAggregateDevice(CapturePlatform& platform,
                                                          const std::string& microphoneUID,
                                                          const std::string& tapUUID);

Result<double, CaptureError> nominalSampleRate(CapturePlatform& platform, AudioObjectID device);

// The capture rate for a nominal rate reading: the reading rounded, or 48000 when it failed or
// is not positive.
std::uint32_t captureSampleRate(const Result<double, CaptureError>& reading);

}  // namespace orvane::tapcorder
