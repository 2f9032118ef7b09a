#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/Result.hpp"

namespace orvane {

// A device's id in the sound system.
using AudioDeviceId = std::uint32_t;

// A failed query: the sound system's status, a signed number.
struct DeviceStatus {
    std::int32_t code = 0;
};

template <typename Value>
using DeviceQuery = Result<Value, DeviceStatus>;

// Which of the two steps of reading the device list failed.
struct DeviceListError {
    enum class Step { size, list };
    Step step = Step::size;
    DeviceStatus status;
};

// The five questions the host asks the sound system about its devices. Each answer is read
// from the system when asked; nothing is kept between questions.
class AudioDeviceLayer {
  public:
    virtual ~AudioDeviceLayer() = default;

    // The default input device, or none when there is no input device.
    virtual DeviceQuery<std::optional<AudioDeviceId>> defaultInputDevice() = 0;

    // Every device, in the system's order.
    virtual Result<std::vector<AudioDeviceId>, DeviceListError> devices() = 0;

    // The device's total number of input channels; 0 for a device without input.
    virtual DeviceQuery<std::uint32_t> inputChannelCount(AudioDeviceId device) = 0;

    // The device's name as UTF-8 bytes, or none when the system has no readable name for it.
    virtual DeviceQuery<std::optional<std::string>> name(AudioDeviceId device) = 0;

    // Whether any other program on the system is using the device: this application's own
    // capture (the host and its capture helper) does not count, so that the end of another
    // program's use shows while we still record.
    virtual DeviceQuery<bool> isRunningSomewhere(AudioDeviceId device) = 0;
};

}  // namespace orvane
