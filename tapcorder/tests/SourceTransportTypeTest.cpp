#include <gtest/gtest.h>

#include "TapcorderKit/CapturePlatform.hpp"
#include "TapcorderKit/SourceTransportType.hpp"

namespace orvane::tapcorder {
namespace {

struct TransportCase {
    const char* name;
    SourceDescription source;
    std::uint32_t expected;
};

class SourceTransport : public ::testing::TestWithParam<TransportCase> {};

TEST_P(SourceTransport, FollowsTheSourceProperties) {
    EXPECT_EQ(sourceTransportType(GetParam().source), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SourceTransport,
    ::testing::Values(
        TransportCase{"TestEnvironmentPipeMicrophone",
                      {false,
                       {{"device.form_factor", "internal"},
                        {"device.bus", "builtin"},
                        {"device.class", "sound"},
                        {"driver", "module-pipe-source.c"}}},
                      TransportType::builtIn},
        TransportCase{
            "LaptopMicrophone",
            {false,
             {{"device.api", "alsa"}, {"device.bus", "pci"}, {"device.form_factor", "internal"}}},
            TransportType::builtIn},
        TransportCase{"MonitorOfASink",
                      {true, {{"device.class", "monitor"}, {"device.form_factor", "internal"}}},
                      TransportType::virtualDevice},
        TransportCase{"MonitorByClassOnly",
                      {false, {{"device.class", "monitor"}}},
                      TransportType::virtualDevice},
        TransportCase{"EchoCancelFilter",
                      {false,
                       {{"device.class", "filter"},
                        {"device.master_device", "alsa_input.pci"},
                        {"driver", "module-echo-cancel.c"}}},
                      TransportType::aggregate},
        TransportCase{
            "RemapSource",
            {false,
             {{"device.master_device", "alsa_input.usb"}, {"driver", "module-remap-source.c"}}},
            TransportType::aggregate},
        TransportCase{"PipeWireVirtualSource",
                      {false, {{"media.class", "Audio/Source/Virtual"}, {"node.name", "my-mic"}}},
                      TransportType::virtualDevice},
        TransportCase{"LoopbackSource",
                      {false, {{"node.name", "loopback-1234-source"}, {"device.api", "alsa"}}},
                      TransportType::virtualDevice},
        TransportCase{"NullSourceWithoutDevice",
                      {false, {{"driver", "module-null-source.c"}}},
                      TransportType::virtualDevice},
        TransportCase{"UsbHeadset",
                      {false, {{"device.api", "alsa"}, {"device.bus", "usb"}}},
                      TransportType::usb},
        TransportCase{"BluetoothHeadset",
                      {false, {{"device.api", "bluez"}, {"device.bus", "bluetooth"}}},
                      TransportType::bluetooth},
        TransportCase{"OtherHardware",
                      {false, {{"device.api", "alsa"}, {"device.bus", "pci"}}},
                      TransportType::unknown}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

}  // namespace
}  // namespace orvane::tapcorder
