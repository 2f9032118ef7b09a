#pragma once

#include <cstddef>
#include <filesystem>

#include "TapcorderKit/PlatformError.hpp"
#include "common/Result.hpp"

namespace orvane::tapcorder {

// Creates a file that must not exist yet, for writing; a symbolic link in its place is refused
// too, so a recording never writes through a link or over an earlier file. Returns the open
// descriptor.
Result<int, PlatformError> createNewFile(const std::filesystem::path& path);

// Writes all bytes, continuing after partial writes and interrupted calls. Returns 0 or the
// errno of the write that failed (a short write without an error counts as EIO).
int writeAll(int handle, const void* data, std::size_t size);

// Gives the finished file at `temporary` the name `destination`, failing when something
// already has that name.
Status<PlatformError> renameWithoutReplacing(const std::filesystem::path& temporary,
                                             const std::filesystem::path& destination);

// A hidden name beside `destination` for the file while it is being written, unique to this
// process.
std::filesystem::path partialNameFor(const std::filesystem::path& destination);

}  // namespace orvane::tapcorder
