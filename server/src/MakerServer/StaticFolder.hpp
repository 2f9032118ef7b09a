#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

#include "MakerServer/HttpReply.hpp"
#include "common/Result.hpp"

namespace orvane::server {

// A file opened for sending: the descriptor of the file that was checked, its size, its
// modification time and its media type.
struct OpenedFile {
    std::shared_ptr<const int> fd;  // closed when the last holder lets go
    std::uint64_t size = 0;
    std::timespec modified{};
    std::string contentType;
};

// Files below one folder, addressed by request paths. A path that leaves the folder (through
// "..", or a link pointing outside) is answered like a missing file.
class StaticFolder {
  public:
    static Result<StaticFolder, std::string> open(const std::string& folder);

    // `relativePath` is the decoded request path below the folder's mount point.
    Result<OpenedFile, HttpFailure> openFile(const std::string& relativePath) const;

  private:
    explicit StaticFolder(std::filesystem::path root) : root_(std::move(root)) {}
    std::filesystem::path root_;
};

// The media type of a file name by its extension; unknown ones are application/octet-stream.
std::string contentTypeFor(const std::string& fileName);

}  // namespace orvane::server
