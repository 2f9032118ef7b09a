#include "TapcorderKit/Events.hpp"

#include <unistd.h>

#include <cerrno>

namespace orvane::tapcorder {

void emit(int fd, const HelperEvent& event) {
    writeAllTo(fd, helperEventLine(event));
}

void writeAllTo(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;  // the reader is gone; nothing else can be done with the line
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

}  // namespace orvane::tapcorder
