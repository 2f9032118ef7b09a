#pragma once

#include <functional>
#include <memory>

#include "bridge/CommandRegistry.hpp"
#include "native_recorder/AudioDeviceLayer.hpp"

namespace orvane {

// is_microphone_in_use: whether the default input device is in use by any program.
CommandResult isMicrophoneInUse(AudioDeviceLayer& layer);

// get_input_device_name: the default input device's name.
CommandResult inputDeviceName(AudioDeviceLayer& layer);

// get_all_input_devices: every device with input channels, in the system's order, as
// {id, name, is_running, channel_count}.
CommandResult allInputDevices(AudioDeviceLayer& layer);

// Opens the device layer afresh for each call.
using AudioDeviceLayerFactory = std::function<std::unique_ptr<AudioDeviceLayer>()>;

void registerAudioDeviceCommands(CommandRegistry& commands, AudioDeviceLayerFactory openLayer);

}  // namespace orvane
