#include "RecordingMeta.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "common/JsonText.hpp"

namespace orvane::tapcorder {

bool writeRecordingMeta(const std::filesystem::path& folder, double durationSeconds) {
    const auto text = JsonObjectWriter().add("duration", durationSeconds).finish();
    if (!text)
        return false;
    const auto target = folder / "meta.json";
    const auto temporary = folder / (".meta.json." + std::to_string(::getpid()) + ".tmp");
    const int handle = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (handle < 0)
        return false;
    std::string_view bytes = *text;
    bool written = true;
    while (!bytes.empty()) {
        const ssize_t count = ::write(handle, bytes.data(), bytes.size());
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            written = false;
            break;
        }
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
    written = ::fsync(handle) == 0 && written;
    written = ::close(handle) == 0 && written;
    if (!written || ::rename(temporary.c_str(), target.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace orvane::tapcorder
