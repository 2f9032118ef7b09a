#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "TapcorderKit/PlatformError.hpp"
#include "common/Result.hpp"

namespace orvane::tapcorder {

enum class WavWriterError {
    fileSizeExceeded,    // the data would no longer fit the header's 32-bit size fields
    writeAfterFinalize,  // the file was already finalised and closed
};

std::string_view caseName(WavWriterError error);

// Either the writer's own error or a file error of the operating system.
using WavWriterFailure = std::variant<WavWriterError, PlatformError>;

// The failure as one line of text: the case name, or the system's error text.
std::string describe(const WavWriterFailure& failure);

// Writes a canonical 44-byte-header PCM WAV file while samples arrive. The two size fields are
// patched in place whenever asked (so that a file cut short by a crash still plays up to the
// last patch) and when finalised. One thread at a time may use a writer.
class WavWriter {
  public:
    // The largest data size whose RIFF size (data size + 36) still fits in 32 bits.
    static constexpr std::uint64_t maxDataBytes = 4'294'967'259;
    static constexpr std::size_t headerBytes = 44;

    // Creates the file, which must not exist yet, and writes the header with both sizes 0.
    static Result<WavWriter, PlatformError> create(const std::filesystem::path& path,
                                                   std::uint32_t sampleRate, std::uint16_t channels,
                                                   std::uint16_t bitsPerSample);

    WavWriter(WavWriter&& other) noexcept;
    WavWriter& operator=(WavWriter&& other) noexcept;
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;
    // Closes the file without patching the header when the writer was never finalised.
    ~WavWriter();

    // Appends signed 16-bit samples, interleaved by frame, in one write at the end of the file.
    Status<WavWriterFailure> append(std::span<const std::int16_t> samples);

    // Patches the RIFF and data sizes to the samples written so far; appending goes on.
    Status<WavWriterFailure> updateHeaderSizes();

    // Patches the RIFF and data sizes and closes the file.
    Status<WavWriterFailure> finalize();

    std::uint32_t dataBytesWritten() const { return dataBytesWritten_; }
    bool isFinalized() const { return isFinalized_; }

  private:
    friend struct WavWriterTestAccess;

    WavWriter(int handle, std::uint16_t bytesPerSample, std::string path);

    Status<WavWriterFailure> writeSizeAt(off_t offset, std::uint32_t value);
    void dropPartialAppend();

    int handle_ = -1;
    std::uint16_t bytesPerSample_ = 0;
    std::uint32_t dataBytesWritten_ = 0;
    bool isFinalized_ = false;
    std::string path_;
};

}  // namespace orvane::tapcorder
