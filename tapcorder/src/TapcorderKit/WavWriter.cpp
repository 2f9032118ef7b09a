/*
 * Writes a 16-bit PCM WAV file while samples arrive. create makes a new file and writes a 44-byte
 * header whose two size fields are zero. append adds samples at the end of the file,
 * updateHeaderSizes patches both sizes with pwrite without moving the write position, and finalize
 * patches them and then closes the handle. dataBytesWritten_ is the one count that the header
 * sizes and the truncation of a failed append rely on, and it grows only after a complete write. A
 * move hands over the descriptor and leaves -1 behind, so only one writer closes it.
 */
#include "TapcorderKit/WavWriter.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <vector>

#include "TapcorderKit/NewFile.hpp"

namespace orvane::tapcorder {
namespace {

void putLe16(std::uint8_t* out, std::uint16_t value) {
    out[0] = static_cast<std::uint8_t>(value & 0xFF);
    out[1] = static_cast<std::uint8_t>(value >> 8);
}

// Little-endian bytes of a 32-bit value, used both to build the header and for the in-place size
// patches in writeSizeAt.
std::array<std::uint8_t, 4> le32(std::uint32_t value) {
    return {static_cast<std::uint8_t>(value & 0xFF), static_cast<std::uint8_t>((value >> 8) & 0xFF),
            static_cast<std::uint8_t>((value >> 16) & 0xFF),
            static_cast<std::uint8_t>((value >> 24) & 0xFF)};
}

void putLe32(std::uint8_t* out, std::uint32_t value) {
    const auto bytes = le32(value);
    std::memcpy(out, bytes.data(), bytes.size());
}

}  // namespace

std::string_view caseName(WavWriterError error) {
    switch (error) {
        case WavWriterError::fileSizeExceeded:
            return "fileSizeExceeded";
        case WavWriterError::writeAfterFinalize:
            return "writeAfterFinalize";
    }
    // Reached only for a value outside the listed enumerators, such as an integer cast to the
    // enum.
    return "unknown";
}

std::string describe(const WavWriterFailure& failure) {
    if (const auto* own = std::get_if<WavWriterError>(&failure))
        return std::string(caseName(*own));
    // Otherwise the variant holds the system error, whose text is returned as it is.
    return std::get<PlatformError>(failure).text;
}

Result<WavWriter, PlatformError> WavWriter::create(const std::filesystem::path& path,
                                                   std::uint32_t sampleRate, std::uint16_t channels,
                                                   std::uint16_t bitsPerSample) {
    // When the file cannot be created, the platform error is returned before any writer or header
    // exists.
    const auto created = createNewFile(path);
    if (!created)
        return created.error();
    const int handle = created.value();

    // Integer division: 16 bits gives 2 bytes per sample.
    const auto bytesPerSample = static_cast<std::uint16_t>(bitsPerSample / 8);
    // The writer owns the handle from here on, so an early return below closes the file through
    // the destructor.
    WavWriter writer(handle, bytesPerSample, path.string());

    // Layout: RIFF size at 4, a 16-byte fmt chunk at 12 with format 1 (PCM), channels, rate, byte
    // rate, block align and bits, then the data id at 36 and its size at 40. Both sizes start at
    // 0.
    std::array<std::uint8_t, headerBytes> header{};
    std::memcpy(&header[0], "RIFF", 4);
    putLe32(&header[4], 0);
    std::memcpy(&header[8], "WAVE", 4);
    std::memcpy(&header[12], "fmt ", 4);
    putLe32(&header[16], 16);
    putLe16(&header[20], 1);
    putLe16(&header[22], channels);
    putLe32(&header[24], sampleRate);
    // Byte rate, computed in 32 bits: for example, 48000 Hz × 2 channels × 2 bytes gives 192000.
    putLe32(&header[28], sampleRate * channels * bytesPerSample);
    // Block align is the number of bytes per frame, for example 2 × 2 = 4 for stereo 16-bit.
    putLe16(&header[32], static_cast<std::uint16_t>(channels * bytesPerSample));
    putLe16(&header[34], bitsPerSample);
    std::memcpy(&header[36], "data", 4);
    putLe32(&header[40], 0);

    // On a failed header write the error is returned and the destructor closes the file, which
    // stays on disk.
    if (const int error = writeAll(handle, header.data(), header.size()); error != 0) {
        return PlatformError::fromErrno(error, "cannot write " + writer.path_);
    }
    return writer;
}

WavWriter::WavWriter(int handle, std::uint16_t bytesPerSample, std::string path)
    : handle_(handle), bytesPerSample_(bytesPerSample), path_(std::move(path)) {}

// The moved-from writer keeps -1, so its destructor leaves alone the handle now owned here.
WavWriter::WavWriter(WavWriter&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)),
      bytesPerSample_(other.bytesPerSample_),
      dataBytesWritten_(other.dataBytesWritten_),
      isFinalized_(other.isFinalized_),
      path_(std::move(other.path_)) {}

WavWriter& WavWriter::operator=(WavWriter&& other) noexcept {
    if (this != &other) {
        // Closes the handle this writer held before taking over the other one's.
        if (handle_ >= 0)
            ::close(handle_);
        handle_ = std::exchange(other.handle_, -1);
        bytesPerSample_ = other.bytesPerSample_;
        dataBytesWritten_ = other.dataBytesWritten_;
        isFinalized_ = other.isFinalized_;
        path_ = std::move(other.path_);
    }
    return *this;
}

WavWriter::~WavWriter() {
    if (handle_ >= 0)
        ::close(handle_);
}

Status<WavWriterFailure> WavWriter::append(std::span<const std::int16_t> samples) {
    if (isFinalized_)
        return WavWriterFailure{WavWriterError::writeAfterFinalize};
    // The size is checked before anything is written. For example, with 4'294'967'200 bytes
    // already written, a 120-byte append is refused and nothing reaches the file.
    const std::uint64_t newBytes = samples.size_bytes();
    if (dataBytesWritten_ + newBytes > maxDataBytes) {
        return WavWriterFailure{WavWriterError::fileSizeExceeded};
    }
    // An empty span succeeds without a write. It is tested after the finalise and size rules, so
    // those errors still apply to empty input.
    if (newBytes == 0)
        return {};

    int error = 0;
    // On little-endian hosts the samples in memory already have the file's byte order. Elsewhere
    // each sample is swapped into a buffer first.
    if constexpr (std::endian::native == std::endian::little) {
        error = writeAll(handle_, samples.data(), samples.size_bytes());
    } else {
        std::vector<std::uint8_t> bytes(samples.size_bytes());
        for (std::size_t i = 0; i < samples.size(); ++i) {
            putLe16(&bytes[2 * i], static_cast<std::uint16_t>(samples[i]));
        }
        error = writeAll(handle_, bytes.data(), bytes.size());
    }
    if (error != 0) {
        // The count has not been raised yet, so the truncation goes back to the end of the last
        // complete append.
        dropPartialAppend();
        return WavWriterFailure{PlatformError::fromErrno(error, "cannot write " + path_)};
    }
    // newBytes fits in 32 bits here because the total was already checked against maxDataBytes.
    dataBytesWritten_ += static_cast<std::uint32_t>(newBytes);
    return {};
}

// A write that failed part-way (a full disk) may have left some of its bytes behind; cut them
// off so that the samples on disk always match the count and later appends stay frame-aligned.
void WavWriter::dropPartialAppend() {
    // For example, 44 + 1000 = 1044. The seek back runs only after a successful truncate, because
    // writes go to the current position.
    const auto end = static_cast<off_t>(headerBytes + dataBytesWritten_);
    if (::ftruncate(handle_, end) == 0)
        ::lseek(handle_, end, SEEK_SET);
}

Status<WavWriterFailure> WavWriter::writeSizeAt(off_t offset, std::uint32_t value) {
    const auto bytes = le32(value);
    // pwrite writes at the given offset without moving the file position, so appends carry on at
    // the end.
    const ssize_t written = ::pwrite(handle_, bytes.data(), bytes.size(), offset);
    // A short write is reported as EIO, because errno is only set when pwrite returns -1.
    if (written != static_cast<ssize_t>(bytes.size())) {
        return WavWriterFailure{
            PlatformError::fromErrno(written < 0 ? errno : EIO, "cannot write " + path_)};
    }
    return {};
}

Status<WavWriterFailure> WavWriter::updateHeaderSizes() {
    if (isFinalized_)
        return WavWriterFailure{WavWriterError::writeAfterFinalize};
    // The RIFF size counts every byte after its own field: 36 header bytes plus the data. For
    // example, 1000 data bytes give 1036.
    if (auto status = writeSizeAt(4, dataBytesWritten_ + 36); !status)
        return status;
    return writeSizeAt(40, dataBytesWritten_);
}

Status<WavWriterFailure> WavWriter::finalize() {
    if (auto status = updateHeaderSizes(); !status)
        return status;
    // The handle is cleared before close is checked, so the destructor never closes it again, even
    // when close fails and isFinalized_ stays false.
    const int handle = std::exchange(handle_, -1);
    if (::close(handle) != 0) {
        return WavWriterFailure{PlatformError::fromErrno(errno, "cannot close " + path_)};
    }
    isFinalized_ = true;
    return {};
}

}  // namespace orvane::tapcorder
