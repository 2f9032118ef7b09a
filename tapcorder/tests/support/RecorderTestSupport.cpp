/*
 * Builds the scripted platform and buffer views that capture tests use, and reads WAV samples
 * back.
 */
#include "support/RecorderTestSupport.hpp"

#include <fstream>
#include <iterator>

namespace orvane::tapcorder::testing {

std::shared_ptr<ScriptedCapturePlatform> platformWithMicrophone() {
    auto platform = std::make_shared<ScriptedCapturePlatform>();
    // Fields in order are id, uid, input streams, transport and failure. Both devices have 8 input
    // streams and no scripted failure.
    platform->devices = {{3, "UsbHeadset", 8, TransportType::usb, {}},
                         {7, "BuiltInMic", 8, TransportType::builtIn, {}}};
    return platform;
}

std::vector<std::int16_t> readWavSamples(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(file), {}};
    std::vector<std::int16_t> samples;
    // Little-endian pairs from byte 44: 0x34 0x12 give 0x1234, and 0xFF 0xFF give -1. An odd last
    // byte is skipped.
    for (std::size_t i = 44; i + 1 < bytes.size(); i += 2) {
        const auto low = static_cast<std::uint8_t>(bytes[i]);
        const auto high = static_cast<std::uint8_t>(bytes[i + 1]);
        samples.push_back(static_cast<std::int16_t>(low | (high << 8)));
    }
    return samples;
}

int deliver(ScriptedCapturePlatform& platform, const std::vector<TestBuffer>& buffers) {
    std::vector<AudioBuffer> views;
    for (const auto& buffer : buffers)
        views.push_back(buffer.view());
    return platform.deliver(views);
}

}  // namespace orvane::tapcorder::testing
