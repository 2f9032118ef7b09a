#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/Result.hpp"

namespace orvane::server {

// Where the bytes of one request body are kept: in memory while small, in an unnamed temporary
// file (gone when the last part referring to it is) once larger.
class BodyStorage;

// A range of a request body, cheap to copy. Reading it never loads more than the caller asks.
class BodyPart {
  public:
    BodyPart() = default;
    // A part holding `text` in memory.
    static BodyPart ofText(std::string text);

    std::uint64_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // Copies up to `length` bytes starting at `offset` within the part. Returns the count
    // copied (less only at the part's end), or an error text when the storage cannot be read.
    Result<std::size_t, std::string> readAt(std::uint64_t offset, char* into,
                                            std::size_t length) const;
    // The part from `offset`, `length` bytes long (clamped to the part).
    BodyPart slice(std::uint64_t offset, std::uint64_t length) const;
    // The whole part as text, for parts known to be small; nothing when it cannot be read.
    std::optional<std::string> text() const;

  private:
    friend class BodyCollector;
    BodyPart(std::shared_ptr<const BodyStorage> storage, std::uint64_t offset, std::uint64_t size)
        : storage_(std::move(storage)), offset_(offset), size_(size) {}

    std::shared_ptr<const BodyStorage> storage_;
    std::uint64_t offset_ = 0;
    std::uint64_t size_ = 0;
};

// Gathers a body as it arrives. Up to `memoryLimit` bytes stay in memory; beyond that everything
// moves to a temporary file in `temporaryFolder`, so a request never holds more than the limit.
class BodyCollector {
  public:
    BodyCollector(std::size_t memoryLimit, std::string temporaryFolder);
    ~BodyCollector();
    BodyCollector(const BodyCollector&) = delete;
    BodyCollector& operator=(const BodyCollector&) = delete;

    // Fails when the temporary file cannot be made or written in full (a full disk).
    Status<std::string> append(std::string_view bytes);
    // The body gathered so far; the collector is empty afterwards.
    BodyPart finish();

  private:
    std::size_t memoryLimit_;
    std::string temporaryFolder_;
    std::shared_ptr<BodyStorage> storage_;
    std::uint64_t size_ = 0;
};

}  // namespace orvane::server
