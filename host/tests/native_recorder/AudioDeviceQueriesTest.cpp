/*
 * Checks the three device commands against ScriptedLayer, a fake AudioDeviceLayer whose answers
 * are public fields. Each command asks the layer again on every call, so a test can change one
 * field and call again to reach the next case. The helper text() turns each CommandResult into one
 * string, with failures prefixed "error: ", so every expectation is a single string comparison.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <map>

#include "native_recorder/AudioDeviceQueries.hpp"

// The device commands' rules over a device layer whose answers the test sets; the PulseAudio
// layer itself is tested against a real server (PulseAudioDevicesTest).

namespace orvane {
namespace {

// Answers for one device. Each field holds either a value or a DeviceStatus failure code. The
// defaults describe a one-channel device named "Mic" that is not running.
struct ScriptedDevice {
    DeviceQuery<std::uint32_t> channels = 1u;
    DeviceQuery<std::optional<std::string>> name = std::optional<std::string>("Mic");
    DeviceQuery<bool> running = false;
};

class ScriptedLayer final : public AudioDeviceLayer {
  public:
    // By default the default input is device 1 and the list is empty. A test must add
    // devicesById[1] before asking about the default input.
    DeviceQuery<std::optional<AudioDeviceId>> defaultInput = std::optional<AudioDeviceId>(1);
    Result<std::vector<AudioDeviceId>, DeviceListError> list = std::vector<AudioDeviceId>{};
    std::map<AudioDeviceId, ScriptedDevice> devicesById;

    DeviceQuery<std::optional<AudioDeviceId>> defaultInputDevice() override { return defaultInput; }
    Result<std::vector<AudioDeviceId>, DeviceListError> devices() override { return list; }
    DeviceQuery<std::uint32_t> inputChannelCount(AudioDeviceId device) override {
        // at() instead of [] means asking about a device the test did not script throws
        // std::out_of_range, instead of quietly inventing a default entry.
        return devicesById.at(device).channels;
    }
    DeviceQuery<std::optional<std::string>> name(AudioDeviceId device) override {
        return devicesById.at(device).name;
    }
    DeviceQuery<bool> isRunningSomewhere(AudioDeviceId device) override {
        return devicesById.at(device).running;
    }
};

// Arrays become compact JSON and booleans become "true" or "false". Any other value goes through
// toString(), which gives an empty string for a non-string such as a number.
QString text(const CommandResult& result) {
    if (!result)
        return QStringLiteral("error: ") + result.error();
    const QJsonValue& value = result.value();
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return value.toString();
}

TEST(AudioDeviceQueries, DefaultInputQuestions) {
    ScriptedLayer layer;
    layer.devicesById[1] = {1u, std::optional<std::string>("Built-in Microphone"), true};
    EXPECT_EQ(text(isMicrophoneInUse(layer)), "true");
    EXPECT_EQ(text(inputDeviceName(layer)), "Built-in Microphone");

    // An empty name is not a failure: the command answers with the placeholder "Unknown Device".
    layer.devicesById[1].name = std::optional<std::string>();
    EXPECT_EQ(text(inputDeviceName(layer)), "Unknown Device");
    // A failing query puts its status code, here -3, into the error message as it is.
    layer.devicesById[1].name = DeviceStatus{-3};
    EXPECT_EQ(text(inputDeviceName(layer)), "error: Failed to get device name: -3");
    layer.devicesById[1].running = DeviceStatus{-8};
    EXPECT_EQ(text(isMicrophoneInUse(layer)), "error: Failed to check if device is running: -8");

    // Without a default input, both commands fail with the same text.
    layer.defaultInput = std::optional<AudioDeviceId>();
    EXPECT_EQ(text(isMicrophoneInUse(layer)), "error: No input device found");
    EXPECT_EQ(text(inputDeviceName(layer)), "error: No input device found");

    layer.defaultInput = DeviceStatus{-6};
    EXPECT_EQ(text(isMicrophoneInUse(layer)), "error: Failed to get default input device: -6");
    EXPECT_EQ(text(inputDeviceName(layer)), "error: Failed to get default input device: -6");
}

TEST(AudioDeviceQueries, ListsDevicesWithInputOnlyAndNeverFailsForOneDevice) {
    ScriptedLayer layer;
    // The list is 7, 3, 9, 4, 5 and the expected output is 7, 4, 5. Device 3 has zero input
    // channels and device 9 fails its channel query, so both are dropped. Device 4 fails its name
    // and running queries yet stays, as "Unknown Device" and not running.
    layer.list = std::vector<AudioDeviceId>{7, 3, 9, 4, 5};
    layer.devicesById[7] = {3u, std::optional<std::string>("USB Headset"), true};
    layer.devicesById[3] = {0u, std::optional<std::string>("Monitor of Speakers"), true};
    layer.devicesById[9] = {DeviceStatus{-5}, std::optional<std::string>("Gone"), false};
    layer.devicesById[4] = {1u, DeviceStatus{-5}, DeviceStatus{-5}};
    layer.devicesById[5] = {2u, std::optional<std::string>(), false};
    EXPECT_EQ(text(allInputDevices(layer)),
              R"([{"channel_count":3,"id":7,"is_running":true,"name":"USB Headset"},)"
              R"({"channel_count":1,"id":4,"is_running":false,"name":"Unknown Device"},)"
              R"({"channel_count":2,"id":5,"is_running":false,"name":"Unknown Device"}])");

    layer.list = std::vector<AudioDeviceId>{};
    EXPECT_EQ(text(allInputDevices(layer)), "[]");
    // Which step of the list failed decides the message, "size" or "list".
    layer.list = DeviceListError{DeviceListError::Step::size, DeviceStatus{-6}};
    EXPECT_EQ(text(allInputDevices(layer)), "error: Failed to get devices list size: -6");
    layer.list = DeviceListError{DeviceListError::Step::list, DeviceStatus{-8}};
    EXPECT_EQ(text(allInputDevices(layer)), "error: Failed to get devices list: -8");
}

}  // namespace
}  // namespace orvane
