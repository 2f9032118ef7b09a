#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "support/ScriptedCapturePlatform.hpp"

namespace orvane::tapcorder::testing {

// A scripted platform with a built-in microphone (id 7, "BuiltInMic") behind a USB one.
std::shared_ptr<ScriptedCapturePlatform> platformWithMicrophone();

// The samples of a WAV file after its 44-byte header.
std::vector<std::int16_t> readWavSamples(const std::filesystem::path& path);

// Owns the float samples of one callback buffer.
struct TestBuffer {
    std::uint32_t channels = 1;
    std::vector<float> samples;
    bool withoutData = false;

    AudioBuffer view() const {
        return AudioBuffer{channels, static_cast<std::uint32_t>(samples.size() * sizeof(float)),
                           withoutData ? nullptr : samples.data()};
    }
};

// Delivers one callback made of the given buffers.
int deliver(ScriptedCapturePlatform& platform, const std::vector<TestBuffer>& buffers);

}  // namespace orvane::tapcorder::testing
