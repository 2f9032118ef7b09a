/*
 * Holds request bodies in memory up to a limit and in an unnamed temporary file beyond it.
 * BodyCollector receives a body through append calls, and finish hands the whole of it over as a
 * BodyPart. A BodyPart is an offset and size over a shared BodyStorage, so slices cost no copy and
 * the file stays open until the last part using it is gone. readAt works alike for both kinds of
 * storage.
 */
#include "MakerServer/RequestBody.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace orvane::server {

// Owns the bytes of one body; copying is deleted so the descriptor is closed once, when the last
// shared owner releases the storage.
class BodyStorage {
  public:
    BodyStorage() = default;
    ~BodyStorage() {
        if (fd >= 0)
            ::close(fd);
    }
    BodyStorage(const BodyStorage&) = delete;
    BodyStorage& operator=(const BodyStorage&) = delete;

    std::string memory;  // the bytes while they stay in memory
    int fd = -1;         // the temporary file once they do not
};

namespace {

// An unnamed file in `folder`: nothing is left behind when the process ends, however it ends.
Result<int, std::string> unnamedFile(const std::string& folder) {
    // On Linux, O_TMPFILE makes a file with no directory entry, readable only by its owner (0600);
    // O_CLOEXEC keeps it from passing to child processes.
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0)
        return "cannot make a temporary file in " + folder + ": " + std::strerror(errno);
    return fd;
}

Status<std::string> writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        // A write interrupted by a signal is retried.
        if (written < 0 && errno == EINTR)
            continue;
        // A write of zero bytes counts as a failure rather than being retried forever.
        if (written <= 0)
            return std::string("cannot store the request body: ") +
                   (written < 0 ? std::strerror(errno) : "nothing written");
        // Short writes continue from where they stopped.
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

}  // namespace

BodyPart BodyPart::ofText(std::string text) {
    auto storage = std::make_shared<BodyStorage>();
    const std::uint64_t size = text.size();
    storage->memory = std::move(text);
    return BodyPart(std::move(storage), 0, size);
}

Result<std::size_t, std::string> BodyPart::readAt(std::uint64_t offset, char* into,
                                                  std::size_t length) const {
    // Reading at or past the end, or reading zero bytes, gives 0 rather than an error.
    if (offset >= size_ || length == 0)
        return std::size_t{0};
    // Offsets are relative to this part: for a 10-byte part read at 8 with length 5, 2 bytes are
    // copied from offset_ + 8 of the storage.
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(length, size_ - offset));
    const std::uint64_t start = offset_ + offset;
    if (storage_->fd < 0) {
        std::memcpy(into, storage_->memory.data() + start, wanted);
        return wanted;
    }
    std::size_t copied = 0;
    while (copied < wanted) {
        // pread leaves the file position alone, so parts sharing one file can be read from several
        // threads without interfering.
        const ssize_t got = ::pread(storage_->fd, into + copied, wanted - copied,
                                    static_cast<off_t>(start + copied));
        if (got < 0 && errno == EINTR)
            continue;
        // Zero bytes before the wanted count means the file is shorter than recorded.
        if (got <= 0)
            return std::string("cannot read the stored request body: ") +
                   (got < 0 ? std::strerror(errno) : "it ended early");
        copied += static_cast<std::size_t>(got);
    }
    return copied;
}

BodyPart BodyPart::slice(std::uint64_t offset, std::uint64_t length) const {
    // Both offset and length are clamped to this part: slice(8, 5) of a 10-byte part holds 2
    // bytes, and slice(20, 5) is empty.
    const std::uint64_t start = std::min(offset, size_);
    return BodyPart(storage_, offset_ + start, std::min(length, size_ - start));
}

std::optional<std::string> BodyPart::text() const {
    std::string text(static_cast<std::size_t>(size_), '\0');
    // A failed read gives nothing rather than a partly filled text.
    if (!readAt(0, text.data(), text.size()))
        return std::nullopt;
    return text;
}

BodyCollector::BodyCollector(std::size_t memoryLimit, std::string temporaryFolder)
    : memoryLimit_(memoryLimit),
      temporaryFolder_(std::move(temporaryFolder)),
      storage_(std::make_shared<BodyStorage>()) {}

BodyCollector::~BodyCollector() = default;

Status<std::string> BodyCollector::append(std::string_view bytes) {
    BodyStorage& storage = *storage_;
    // Bytes stay in memory while the total fits memoryLimit; once a file exists, memory is never
    // used again.
    if (storage.fd < 0 && storage.memory.size() + bytes.size() <= memoryLimit_) {
        storage.memory.append(bytes);
        size_ += bytes.size();
        return {};
    }
    if (storage.fd < 0) {
        // The first append that would pass the limit moves the whole body to a file.
        auto fd = unnamedFile(temporaryFolder_);
        if (!fd)
            return fd.error();
        storage.fd = fd.value();
        if (auto moved = writeAll(storage.fd, storage.memory); !moved)
            return moved.error();
        // Swapping with an empty string releases the buffer's capacity, which clear() would keep.
        std::string().swap(storage.memory);
    }
    if (auto written = writeAll(storage.fd, bytes); !written)
        return written.error();
    // size_ grows only after a successful write.
    size_ += bytes.size();
    return {};
}

BodyPart BodyCollector::finish() {
    BodyPart whole(std::move(storage_), 0, size_);
    // A fresh storage lets the collector start a new body while the returned part keeps the old
    // one.
    storage_ = std::make_shared<BodyStorage>();
    size_ = 0;
    return whole;
}

}  // namespace orvane::server
