/*
 * Provides the file steps for writing a recording without touching anything already present: a
 * hidden working name for this process, exclusive creation of that file, complete writes into it,
 * and a final rename that refuses to replace an existing name. The order of use is partialNameFor,
 * then createNewFile on that name, then writeAll for the contents, then renameWithoutReplacing to
 * give the finished file its real name.
 */
#include "TapcorderKit/NewFile.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace orvane::tapcorder {

Result<int, PlatformError> createNewFile(const std::filesystem::path& path) {
    const int handle =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (handle < 0)
        return PlatformError::fromErrno(errno, "cannot create " + path.string());
    return handle;
}

int writeAll(int handle, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(handle, bytes, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        // A zero return for a nonzero size would repeat this loop forever, so it ends it with EIO
        // instead.
        if (written == 0)
            return EIO;
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return 0;
}

Status<PlatformError> renameWithoutReplacing(const std::filesystem::path& temporary,
                                             const std::filesystem::path& destination) {
    if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE) ==
        0)
        return {};
    int error = errno;
    // Some file systems cannot rename without replacing; a hard link refuses an existing name
    // just the same.
    if (error == EINVAL || error == ENOSYS) {
        if (::link(temporary.c_str(), destination.c_str()) == 0) {
            ::unlink(temporary.c_str());
            return {};
        }
        error = errno;
    }
    return PlatformError::fromErrno(error, "cannot name " + destination.string());
}

std::filesystem::path partialNameFor(const std::filesystem::path& destination) {
    // For example, destination /rec/talk.wav in process 4242 gives /rec/.talk.wav-4242.partial:
    // the leading dot hides it, and the pid keeps two processes apart.
    return destination.parent_path() /
           ("." + destination.filename().string() + "-" + std::to_string(::getpid()) + ".partial");
}

}  // namespace orvane::tapcorder
