#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "TapcorderKit/CapturePlatform.hpp"

namespace orvane::tapcorder {

// A sound platform played from a script, for exercising the capture engine without a sound
// server: it holds a device table, fails the operations it is told to fail, records every call
// in order, and delivers audio and output-device changes when the test asks.
class ScriptedCapturePlatform : public CapturePlatform {
  public:
    struct Device {
        AudioObjectID id = 0;
        std::string uid;
        std::uint32_t inputStreamListSize = 0;       // 0 = no input
        std::optional<std::uint32_t> transportType;  // none = the read fails
        std::optional<PlatformStatus> inputStreamFailure;
    };

    std::vector<Device> devices;
    // Operation name (as in the call log) → status it fails with.
    std::map<std::string, PlatformStatus> failures;
    // The aggregate device's nominal rate; none = the read fails.
    std::optional<double> aggregateRate = 48000.0;
    // Runs at the start of every call, with the operation's name, outside the platform's lock.
    std::function<void(const std::string&)> beforeCall;

    // The calls made so far, such as "createProcessTap -> 100" or "stopDevice 200 300".
    std::vector<std::string> calls();
    // Calls whose name starts with one of the given operation names.
    std::vector<std::string> callsOf(const std::vector<std::string>& names);

    // Delivers one IO callback to every started IO callback; returns how many received it.
    int deliver(AudioBufferList buffers);
    // Announces a change of the default output device to the listeners, on this thread.
    void changeDefaultOutput();
    // Announces that the capture's input was lost (the same listeners), on this thread.
    void loseInput() { changeDefaultOutput(); }

    Result<std::uint32_t, PlatformStatus> deviceCount() override;
    Result<std::vector<AudioObjectID>, PlatformStatus> deviceList(std::uint32_t count) override;
    Result<std::uint32_t, PlatformStatus> inputStreamListSize(AudioObjectID device) override;
    Result<std::uint32_t, PlatformStatus> transportType(AudioObjectID device) override;
    Result<std::string, PlatformStatus> deviceUID(AudioObjectID device) override;
    Result<double, PlatformStatus> nominalSampleRate(AudioObjectID device) override;
    Result<AudioObjectID, PlatformStatus> createProcessTap(
        const TapDescription& description) override;
    Result<AudioObjectID, PlatformStatus> createAggregateDevice(
        const AggregateDescription& description) override;
    Result<IOProcID, PlatformStatus> createIOProc(AudioObjectID device,
                                                  IOCallback callback) override;
    PlatformStatus startDevice(AudioObjectID device, IOProcID proc) override;
    PlatformStatus stopDevice(AudioObjectID device, IOProcID proc) override;
    PlatformStatus destroyIOProc(AudioObjectID device, IOProcID proc) override;
    PlatformStatus destroyAggregateDevice(AudioObjectID device) override;
    PlatformStatus destroyProcessTap(AudioObjectID tap) override;
    PlatformStatus addOutputChangeListener(std::function<void()> listener) override;

    std::vector<TapDescription> tapDescriptions();
    std::vector<AggregateDescription> aggregateDescriptions();

  private:
    // Logs the call and returns the status it is scripted to fail with (0 = succeed).
    PlatformStatus enter(const std::string& name, const std::string& arguments);
    void logResult(const std::string& text);
    const Device* findDevice(AudioObjectID id) const;

    std::recursive_mutex mutex_;
    std::vector<std::string> calls_;
    std::vector<TapDescription> taps_;
    std::vector<AggregateDescription> aggregates_;
    std::map<IOProcID, IOCallback> procs_;
    std::map<IOProcID, bool> running_;
    std::vector<std::function<void()>> listeners_;
    AudioObjectID nextTap_ = 100;
    AudioObjectID nextAggregate_ = 200;
    IOProcID nextProc_ = 300;
};

}  // namespace orvane::tapcorder
