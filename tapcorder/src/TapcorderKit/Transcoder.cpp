/*
 * Converts a 16-bit integer PCM WAV file into an M4A file. WavSource checks the RIFF/WAVE header,
 * skips chunks up to "data", and then hands out whole frames in reads sized to a reused buffer.
 * wavToM4A opens the source, creates an M4AWriter with its rate and channel count, writes every
 * frame, and commits with the duration taken from the frames written. Reading failures are
 * PlatformErrors.
 */
#include "TapcorderKit/Transcoder.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "TapcorderKit/M4AWriter.hpp"

namespace orvane::tapcorder {

// Out-of-range enum values give "unknown".
std::string_view caseName(TranscodeError::Case kind) {
    switch (kind) {
        case TranscodeError::Case::exportFailed:
            return "exportFailed";
    }
    return "unknown";
}

// For example, exportFailed with the text "disk full" gives exportFailed("disk full").
std::string describe(const TranscodeFailure& failure) {
    if (const auto* own = std::get_if<TranscodeError>(&failure)) {
        return std::string(caseName(own->kind)) + "(\"" + own->text + "\")";
    }
    return std::get<PlatformError>(failure).text;
}

namespace {

// Little-endian: bytes 01 00 00 00 give 1.
std::uint32_t le32(const unsigned char* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}
std::uint16_t le16(const unsigned char* bytes) {
    return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

// A 16-bit PCM WAV file opened for reading its samples.
class WavSource {
  public:
    ~WavSource() {
        if (handle_ >= 0)
            ::close(handle_);
    }

    Status<PlatformError> open(const std::filesystem::path& path) {
        path_ = path;
        handle_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (handle_ < 0)
            return PlatformError::fromErrno(errno, "cannot read WAV file " + path.string());
        unsigned char header[12];
        // Bytes 4 to 7 hold the RIFF size, which is ignored.
        if (!readExactly(header, sizeof header) || std::memcmp(header, "RIFF", 4) != 0 ||
            std::memcmp(header + 8, "WAVE", 4) != 0)
            return invalid("not a RIFF/WAVE file");
        // Chunks up to the samples; a data size of 0 (a file cut short before its sizes were
        // written) means "up to the end of the file".
        bool haveFormat = false;
        for (;;) {
            unsigned char chunk[8];
            if (!readExactly(chunk, sizeof chunk))
                return invalid("no sample data");
            const std::uint32_t size = le32(chunk + 4);
            if (std::memcmp(chunk, "fmt ", 4) == 0) {
                std::vector<unsigned char> format(size);
                if (size < 16 || !readExactly(format.data(), size))
                    return invalid("a broken format chunk");
                // Standard fmt layout: format tag at offset 0 (1 is integer PCM), channels at 2,
                // sample rate at 4, bits per sample at 14.
                if (le16(&format[0]) != 1 || le16(&format[14]) != 16)
                    return invalid("not 16-bit integer PCM");
                channels_ = le16(&format[2]);
                sampleRate_ = le32(&format[4]);
                haveFormat = true;
            } else if (std::memcmp(chunk, "data", 4) == 0) {
                // A zero channel count is refused so that next() never divides by a zero frame
                // size.
                if (!haveFormat || channels_ == 0)
                    return invalid("no format before the samples");
                // UINT64_MAX never limits a read and is never decremented, so reading stops only
                // at the end of the file.
                remaining_ = size == 0 ? UINT64_MAX : size;
                return {};
            } else if (::lseek(handle_, static_cast<off_t>(size + (size & 1)), SEEK_CUR) < 0) {
                return PlatformError::fromErrno(errno, "cannot read WAV file " + path.string());
            }
        }
    }

    int channels() const { return channels_; }
    int sampleRate() const { return static_cast<int>(sampleRate_); }

    // The next whole frames, at most `samples` samples; empty at the end.
    Result<std::span<const std::int16_t>, PlatformError> next(std::vector<std::int16_t>& buffer) {
        const std::size_t frameBytes = 2 * static_cast<std::size_t>(channels_);
        // Bytes requested, rounded down to whole frames: a 65536-sample buffer is 131072 bytes,
        // which stays 131072 for stereo (4-byte frames) and becomes 131070 for three channels
        // (6-byte frames).
        std::size_t wanted = buffer.size() * 2 / frameBytes * frameBytes;
        if (remaining_ < wanted)
            wanted = static_cast<std::size_t>(remaining_) / frameBytes * frameBytes;
        std::size_t got = 0;
        auto* bytes = reinterpret_cast<unsigned char*>(buffer.data());
        while (got < wanted) {
            const ssize_t count = ::read(handle_, bytes + got, wanted - got);
            if (count < 0 && errno == EINTR)
                continue;
            if (count < 0)
                return PlatformError::fromErrno(errno, "cannot read WAV file " + path_.string());
            // The end of the file comes before the data size says, or the size was unknown.
            if (count == 0)
                break;
            got += static_cast<std::size_t>(count);
        }
        got = got / frameBytes * frameBytes;  // a torn last frame is dropped
        // Only whole frames count against the data size.
        if (remaining_ != UINT64_MAX)
            remaining_ -= got;
        return std::span<const std::int16_t>(buffer.data(), got / 2);
    }

  private:
    // Retries on EINTR and returns false on end of file or an error, which the callers report as a
    // broken file.
    bool readExactly(void* data, std::size_t size) {
        auto* bytes = static_cast<unsigned char*>(data);
        while (size > 0) {
            const ssize_t count = ::read(handle_, bytes, size);
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0)
                return false;
            bytes += count;
            size -= static_cast<std::size_t>(count);
        }
        return true;
    }
    PlatformError invalid(const std::string& why) const {
        return PlatformError{"cannot read WAV file " + path_.string() + ": " + why};
    }

    std::filesystem::path path_;
    int handle_ = -1;
    int channels_ = 0;
    std::uint32_t sampleRate_ = 0;
    std::uint64_t remaining_ = 0;
};

}  // namespace

namespace Transcoder {

Status<TranscodeFailure> wavToM4A(const std::filesystem::path& source,
                                  const std::filesystem::path& destination) {
    WavSource wav;
    if (auto opened = wav.open(source); !opened)
        return TranscodeFailure{opened.error()};
    auto writer = M4AWriter::create(destination, M4AInput{wav.sampleRate(), wav.channels()});
    if (!writer)
        return writer.error();

    // A single buffer of 64Ki samples is reused for every read.
    std::vector<std::int16_t> buffer(64 * 1024);
    for (;;) {
        auto samples = wav.next(buffer);
        if (!samples)
            return TranscodeFailure{samples.error()};
        // An empty span means the data size was used up or the file ended.
        if (samples.value().empty())
            break;
        if (auto written = writer.value()->writeInterleaved16(samples.value()); !written)
            return TranscodeFailure{written.error()};
    }
    // 96000 frames written at 48000 Hz commit as 2.0 seconds.
    const double seconds = static_cast<double>(writer.value()->framesWritten()) /
                           static_cast<double>(wav.sampleRate());
    if (auto committed = writer.value()->commit(seconds); !committed)
        return TranscodeFailure{committed.error()};
    return {};
}

}  // namespace Transcoder
}  // namespace orvane::tapcorder
