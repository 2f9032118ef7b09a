#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "common/Result.hpp"

namespace orvane::tapcorder {

// Identifies a device, tap or aggregate device of the sound platform; 0 means none.
using AudioObjectID = std::uint32_t;
// A status of the sound platform: 0 means success, anything else is the platform's error code.
using PlatformStatus = std::int32_t;
// A registered IO callback.
using IOProcID = std::uint64_t;

// Four-character codes: the first character is the most significant byte.
constexpr std::uint32_t fourCharCode(const char (&code)[5]) {
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(code[0])) << 24) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(code[1])) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(code[2])) << 8) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(code[3]));
}

namespace TransportType {
inline constexpr std::uint32_t unknown = 0;
inline constexpr std::uint32_t builtIn = fourCharCode("bltn");
inline constexpr std::uint32_t aggregate = fourCharCode("grup");
inline constexpr std::uint32_t virtualDevice = fourCharCode("virt");
inline constexpr std::uint32_t usb = fourCharCode("usb ");
inline constexpr std::uint32_t bluetooth = fourCharCode("blue");
}  // namespace TransportType

// One buffer of an IO callback: 32-bit float samples interleaved by frame, 1.0 = full scale.
struct AudioBuffer {
    std::uint32_t channels = 0;
    std::uint32_t byteSize = 0;
    const void* data = nullptr;
};

// The input of one IO callback: buffer 0 = microphone, buffer 1 = the tap's stereo mix.
using AudioBufferList = std::span<const AudioBuffer>;
using IOCallback = std::function<void(AudioBufferList)>;

// A stereo mix-down of everything the system plays, left playing while it is captured.
struct TapDescription {
    std::string uuid;
    bool stereoMixdown = true;
    bool unmuted = true;
};

// The microphone and the tap under one clock: the microphone's. Without a microphone (an empty
// master UID) the aggregate device delivers the tap alone, clocked by it, beside silence.
struct AggregateDescription {
    std::string name;
    std::string uid;
    bool isPrivate = true;
    bool stacked = false;
    std::string masterSubdeviceUID;
    std::string tapUUID;
    bool tapDriftCompensation = true;
};

// The operations of the sound platform that the capture engine uses, and nothing else. Every
// operation reports a status; its meaning beyond "0 = success" belongs to the platform.
class CapturePlatform {
  public:
    virtual ~CapturePlatform() = default;

    // The number of devices in the platform's device list.
    virtual Result<std::uint32_t, PlatformStatus> deviceCount() = 0;
    virtual Result<std::vector<AudioObjectID>, PlatformStatus> deviceList(std::uint32_t count) = 0;
    // Byte size of a device's input stream list; 0 means it has no input.
    virtual Result<std::uint32_t, PlatformStatus> inputStreamListSize(AudioObjectID device) = 0;
    virtual Result<std::uint32_t, PlatformStatus> transportType(AudioObjectID device) = 0;
    virtual Result<std::string, PlatformStatus> deviceUID(AudioObjectID device) = 0;
    virtual Result<double, PlatformStatus> nominalSampleRate(AudioObjectID device) = 0;

    virtual Result<AudioObjectID, PlatformStatus> createProcessTap(
        const TapDescription& description) = 0;
    virtual Result<AudioObjectID, PlatformStatus> createAggregateDevice(
        const AggregateDescription& description) = 0;

    // The callback runs on the device's real-time IO thread.
    virtual Result<IOProcID, PlatformStatus> createIOProc(AudioObjectID device,
                                                          IOCallback callback) = 0;
    virtual PlatformStatus startDevice(AudioObjectID device, IOProcID proc) = 0;
    // No callback of that IO callback runs once this returns.
    virtual PlatformStatus stopDevice(AudioObjectID device, IOProcID proc) = 0;
    virtual PlatformStatus destroyIOProc(AudioObjectID device, IOProcID proc) = 0;
    virtual PlatformStatus destroyAggregateDevice(AudioObjectID device) = 0;
    virtual PlatformStatus destroyProcessTap(AudioObjectID tap) = 0;

    // Calls `listener` on a background thread whenever the capture needs rebuilding: after a
    // change of the default output device that a running aggregate device does not follow by
    // itself, when an input of a running aggregate device failed
    // or vanished (the server going away included), and when an input device appears while an
    // aggregate device runs without a microphone.
    virtual PlatformStatus addOutputChangeListener(std::function<void()> listener) = 0;
};

}  // namespace orvane::tapcorder
