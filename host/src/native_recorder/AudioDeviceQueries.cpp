/*
 * Answers the page's three audio-device commands by asking an AudioDeviceLayer. Registration makes
 * each call open a fresh layer through the factory and drop it once the answer is built. A failed
 * system query becomes an error text carrying the system's status number, while a missing or
 * unreadable name falls back to a fixed placeholder. The two default-input commands share one
 * lookup that reports a missing device as its own error.
 */
#include "native_recorder/AudioDeviceQueries.hpp"

#include <QJsonArray>
#include <QJsonObject>
#include <utility>

namespace orvane {
namespace {

const QString kUnknownDevice = QStringLiteral("Unknown Device");

// Appends the signed status to the text. For example, status -3 with "Failed to get device name: "
// gives "Failed to get device name: -3".
QString withStatus(const char* text, DeviceStatus status) {
    return QString::fromLatin1(text) + QString::number(status.code);
}

// The default input device, or the error text of the command.
Result<AudioDeviceId, QString> requireDefaultInput(AudioDeviceLayer& layer) {
    auto device = layer.defaultInputDevice();
    if (!device)
        return withStatus("Failed to get default input device: ", device.error());
    // The query succeeded, but the system has no default input. This is reported apart from a
    // failed query.
    if (!device.value())
        return QStringLiteral("No input device found");
    return *device.value();
}

// A failed query and a device with no readable name both show as the placeholder. inputDeviceName
// checks for failure before calling this, so only the device list hides name failures this way.
QString nameText(const DeviceQuery<std::optional<std::string>>& name) {
    if (!name || !name.value())
        return kUnknownDevice;
    return QString::fromUtf8(*name.value());
}

}  // namespace

CommandResult isMicrophoneInUse(AudioDeviceLayer& layer) {
    auto device = requireDefaultInput(layer);
    if (!device)
        return device.error();
    auto running = layer.isRunningSomewhere(device.value());
    if (!running)
        return withStatus("Failed to check if device is running: ", running.error());
    return QJsonValue(running.value());
}

CommandResult inputDeviceName(AudioDeviceLayer& layer) {
    auto device = requireDefaultInput(layer);
    if (!device)
        return device.error();
    auto name = layer.name(device.value());
    if (!name)
        return withStatus("Failed to get device name: ", name.error());
    return QJsonValue(nameText(name));
}

CommandResult allInputDevices(AudioDeviceLayer& layer) {
    auto devices = layer.devices();
    if (!devices) {
        const DeviceListError& error = devices.error();
        return withStatus(error.step == DeviceListError::Step::size
                              ? "Failed to get devices list size: "
                              : "Failed to get devices list: ",
                          error.status);
    }
    QJsonArray entries;
    for (const AudioDeviceId device : devices.value()) {
        // A device whose channels cannot be read counts as one without input.
        auto channels = layer.inputChannelCount(device);
        // Devices with zero channels are skipped, so output-only devices are left out of the list.
        if (!channels || channels.value() == 0)
            continue;
        // A failed running check counts as not running instead of dropping the device. The list
        // therefore keeps every device that has input channels.
        auto running = layer.isRunningSomewhere(device);
        entries.append(QJsonObject{
            {QStringLiteral("id"), static_cast<qint64>(device)},
            {QStringLiteral("name"), nameText(layer.name(device))},
            {QStringLiteral("is_running"), running && running.value()},
            {QStringLiteral("channel_count"), static_cast<qint64>(channels.value())},
        });
    }
    return QJsonValue(entries);
}

void registerAudioDeviceCommands(CommandRegistry& commands, AudioDeviceLayerFactory openLayer) {
    const auto add = [&commands, &openLayer](const QString& name,
                                             CommandResult (*query)(AudioDeviceLayer&)) {
        // The handler copies the factory and the query function, because the references that add
        // captured die when registration returns. The layer lives only for one call.
        commands.addSync(name, [openLayer, query](const CommandArguments&) {
            const auto layer = openLayer();
            return query(*layer);
        });
    };
    add(QStringLiteral("is_microphone_in_use"), isMicrophoneInUse);
    add(QStringLiteral("get_input_device_name"), inputDeviceName);
    add(QStringLiteral("get_all_input_devices"), allInputDevices);
}

}  // namespace orvane
