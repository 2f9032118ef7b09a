/*
 * Table test of sourceTransportType, which sorts a sound server source into a TransportType from a
 * leading flag and the source's key-value properties. The cases cover both the module-based
 * listings and PipeWire nodes as pipewire-pulse shows them. Monitor, virtual, loopback, null and
 * pipe sources count as virtual devices, and sources with a master device count as aggregates. The
 * bus, the node name and the API properties set apart USB, Bluetooth and built-in hardware. An
 * internal form factor with a builtin bus counts as built-in even on a pipe driver or a virtual
 * node.
 */
#include <gtest/gtest.h>

#include "TapcorderKit/CapturePlatform.hpp"
#include "TapcorderKit/SourceTransportType.hpp"

namespace orvane::tapcorder {
namespace {

// One row of the table.
struct TransportCase {
    // It becomes the generated test's name suffix, so it has to stay a valid test name of letters
    // and digits.
    const char* name;
    // The leading flag, then the property map the source is judged by.
    SourceDescription source;
    // A TransportType value, compared with what sourceTransportType returns.
    std::uint32_t expected;
};

class SourceTransport : public ::testing::TestWithParam<TransportCase> {};

// Each case checks only the type returned for its own source, with no shared state between cases.
TEST_P(SourceTransport, FollowsTheSourceProperties) {
    EXPECT_EQ(sourceTransportType(GetParam().source), GetParam().expected);
}

// Cases that differ by one property pin down the priority between rules. Both monitor cases come
// out virtual, whether the leading flag is set or not. A PCI bus without a form factor still
// counts as built-in, while a firewire bus gives unknown. A USB master device makes an aggregate,
// not usb. node.virtual gives virtual unless the internal form factor and builtin bus are present.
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
        TransportCase{"PciCardWithoutFormFactor",
                      {false, {{"device.api", "alsa"}, {"device.bus", "pci"}}},
                      TransportType::builtIn},
        TransportCase{"OtherHardware",
                      {false, {{"device.api", "alsa"}, {"device.bus", "firewire"}}},
                      TransportType::unknown},
        // PipeWire's nodes, as pipewire-pulse lists them: the bus and the form factor may be
        // missing, the node's name and API properties are there.
        TransportCase{"PipeWireLaptopMicrophone",
                      {false,
                       {{"node.name", "alsa_input.pci-0000_00_1f.3.analog-stereo"},
                        {"api.alsa.path", "front:0"},
                        {"factory.name", "api.alsa.pcm.source"},
                        {"media.class", "Audio/Source"},
                        {"driver", "PipeWire"}}},
                      TransportType::builtIn},
        TransportCase{"PipeWireUsbHeadset",
                      {false,
                       {{"node.name", "alsa_input.usb-Logitech_USB_Headset-00.mono-fallback"},
                        {"api.alsa.path", "hw:2"},
                        {"media.class", "Audio/Source"}}},
                      TransportType::usb},
        TransportCase{"PipeWireBluetoothHeadset",
                      {false,
                       {{"node.name", "bluez_input.00_1B_66_AA_BB_CC.0"},
                        {"api.bluez5.address", "00:1B:66:AA:BB:CC"},
                        {"api.bluez5.profile", "headset-head-unit"},
                        {"media.class", "Audio/Source"}}},
                      TransportType::bluetooth},
        TransportCase{"PipeWirePipeSource",
                      {false,
                       {{"node.name", "my_pipe"},
                        {"node.virtual", "true"},
                        {"media.class", "Audio/Source"},
                        {"device.string", "/tmp/fifo"}}},
                      TransportType::virtualDevice},
        TransportCase{"PipeWireTestEnvironmentMicrophone",
                      {false,
                       {{"device.form_factor", "internal"},
                        {"device.bus", "builtin"},
                        {"node.virtual", "true"},
                        {"driver", "PipeWire"}}},
                      TransportType::builtIn},
        TransportCase{"PipeWireSinkMonitor",
                      {true,
                       {{"device.class", "monitor"},
                        {"media.class", "Audio/Sink"},
                        {"factory.name", "support.null-audio-sink"}}},
                      TransportType::virtualDevice}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

}  // namespace
}  // namespace orvane::tapcorder
