/*
 * Checks how builtInInputDeviceID chooses a microphone from a scripted device list, where each
 * entry gives an ID, a name, an input count, a transport type (absent when it cannot be read) and
 * an optional failure of the stream query. The cases show the rules. A built-in device with input
 * wins even when listed later. Otherwise a device with input that is neither aggregate nor virtual
 * is taken, and one with an unreadable transport qualifies only when nothing else does. The file
 * also checks the error texts for failed device-list steps, and how captureSampleRate rounds a
 * nominal rate or falls back to 48000.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "TapcorderKit/CaptureDevices.hpp"
#include "support/ScriptedCapturePlatform.hpp"

namespace orvane::tapcorder {
namespace {

using Device = ScriptedCapturePlatform::Device;

// Short local names keep the case table rows on one line each.
constexpr std::uint32_t usbType = TransportType::usb;
constexpr std::uint32_t builtIn = TransportType::builtIn;
constexpr std::uint32_t aggregate = TransportType::aggregate;
constexpr std::uint32_t virtualType = TransportType::virtualDevice;

struct ChoiceCase {
    const char* name;
    std::vector<Device> devices;
    // The expected chosen ID; when it is absent, the choice must fail with the fixed message
    // checked below.
    std::optional<AudioObjectID> expected;  // none: no device qualifies
};

class MicrophoneChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(MicrophoneChoice, PicksTheExpectedDevice) {
    ScriptedCapturePlatform platform;
    platform.devices = GetParam().devices;
    const auto chosen = builtInInputDeviceID(platform);
    if (GetParam().expected) {
        ASSERT_TRUE(chosen.ok()) << chosen.error().description();
        EXPECT_EQ(chosen.value(), *GetParam().expected);
    } else {
        ASSERT_FALSE(chosen.ok());
        EXPECT_EQ(chosen.error().description(), "no usable built-in microphone found");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MicrophoneChoice,
    ::testing::Values(
        ChoiceCase{"BuiltInWinsOverEarlierUsb",
                   {{1, "usb", 8, usbType, {}}, {2, "mic", 8, builtIn, {}}},
                   2},
        ChoiceCase{"BuiltInWithoutInputIsSkipped",
                   {{1, "speakers", 0, builtIn, {}}, {2, "usb", 8, usbType, {}}},
                   2},
        ChoiceCase{"NeitherAggregateNorVirtual",
                   {{1, "agg", 8, aggregate, {}},
                    {2, "loopback", 8, virtualType, {}},
                    {3, "usb", 8, usbType, {}}},
                   3},
        ChoiceCase{"UnreadableTransportQualifiesInSecondPass",
                   {{1, "loopback", 8, virtualType, {}}, {2, "odd", 8, std::nullopt, {}}},
                   2},
        ChoiceCase{"FailedStreamQueryMeansNoInput",
                   {{1, "broken", 8, builtIn, PlatformStatus{-50}}, {2, "usb", 8, usbType, {}}},
                   2},
        ChoiceCase{"VirtualLoopbackIsNeverChosen",
                   {{1, "loopback", 8, virtualType, {}}, {2, "agg", 8, aggregate, {}}},
                   std::nullopt},
        ChoiceCase{"NoDevices", {}, std::nullopt}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST(MicrophoneChoiceFailures, DeviceListErrorsNameTheirStep) {
    ScriptedCapturePlatform platform;
    platform.devices = {{2, "mic", 8, builtIn, {}}};
    // The injected status appears unchanged in the message, together with the name of the step
    // that failed.
    platform.failures["deviceCount"] = 1852797029;
    EXPECT_EQ(builtInInputDeviceID(platform).error().description(),
              "device list size failed (OSStatus 1852797029)");
    // Clearing the first failure lets the count step pass, so the list step is the one reached and
    // reported.
    platform.failures.clear();
    platform.failures["deviceList"] = -10;
    EXPECT_EQ(builtInInputDeviceID(platform).error().description(),
              "device list failed (OSStatus -10)");
}

TEST(SampleRateChoice, RoundsTheNominalRateOrFallsBackTo48000) {
    using Reading = Result<double, CaptureError>;
    const auto failed = CaptureError::osStatus("get nominal sample rate", 1);
    EXPECT_EQ(captureSampleRate(Reading(44100.0)), 44100u);
    // The rate is rounded to nearest, not truncated: 47999.5 becomes 48000.
    EXPECT_EQ(captureSampleRate(Reading(47999.5)), 48000u);
    EXPECT_EQ(captureSampleRate(Reading(0.0)), 48000u);
    EXPECT_EQ(captureSampleRate(Reading(-44100.0)), 48000u);
    EXPECT_EQ(captureSampleRate(Reading(std::nan(""))), 48000u);
    // 0.4 rounds to 0, which is not a usable rate, so the fallback applies just as it does for
    // zero, negative, NaN and failed readings.
    EXPECT_EQ(captureSampleRate(Reading(0.4)), 48000u);
    EXPECT_EQ(captureSampleRate(Reading(failed)), 48000u);
}

}  // namespace
}  // namespace orvane::tapcorder
