#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "native_recorder/AudioDeviceLayer.hpp"

namespace orvane {

// The device layer on a PulseAudio server (also PipeWire's PulseAudio service). Input devices
// are the sources that do not monitor a sink; a source is running while a stream that is not
// corked records from it, except the streams of the own processes (by the process id each
// client reports). The connection lives as long as the object, and every query goes to the
// server. A server that is missing or does not answer within the timeout makes the queries fail
// with a negative PulseAudio error number.
class PulseAudioDeviceLayer final : public AudioDeviceLayer {
  public:
    // `server`: the server to use; none for the client's usual choice (PULSE_SERVER and so on).
    // `ownProcesses`: the processes whose recording streams leave a source idle.
    explicit PulseAudioDeviceLayer(std::optional<std::string> server = std::nullopt,
                                   std::chrono::milliseconds timeout = std::chrono::seconds(1),
                                   std::vector<std::int64_t> ownProcesses = {});
    ~PulseAudioDeviceLayer() override;
    PulseAudioDeviceLayer(const PulseAudioDeviceLayer&) = delete;
    PulseAudioDeviceLayer& operator=(const PulseAudioDeviceLayer&) = delete;

    DeviceQuery<std::optional<AudioDeviceId>> defaultInputDevice() override;
    Result<std::vector<AudioDeviceId>, DeviceListError> devices() override;
    DeviceQuery<std::uint32_t> inputChannelCount(AudioDeviceId device) override;
    DeviceQuery<std::optional<std::string>> name(AudioDeviceId device) override;
    DeviceQuery<bool> isRunningSomewhere(AudioDeviceId device) override;

  private:
    struct Connection;
    std::unique_ptr<Connection> connection_;
    std::vector<std::int64_t> ownProcesses_;
};

}  // namespace orvane
