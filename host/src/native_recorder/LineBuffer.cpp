/*
 * Cuts each chunk at its line feeds, putting any bytes held from earlier chunks in front of the
 * first piece and holding the tail after the last feed for later.
 */
#include "native_recorder/LineBuffer.hpp"

#include <utility>

namespace orvane {

std::vector<std::string> LineBuffer::append(std::string_view chunk) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t feed = chunk.find('\n'); feed != std::string_view::npos;
         feed = chunk.find('\n', start)) {
        pending_.append(chunk.substr(start, feed - start));
        // std::exchange hands out the finished line and leaves pending_ empty for the next one.
        lines.push_back(std::exchange(pending_, {}));
        start = feed + 1;
    }
    pending_.append(chunk.substr(start));
    return lines;
}

std::string LineBuffer::takeRest() {
    return std::exchange(pending_, {});
}

}  // namespace orvane
