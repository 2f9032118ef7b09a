/*
 * Turns one raw line of helper output into an event payload. The line is decoded as lossy UTF-8,
 * trimmed of Unicode white space by whole code points at both ends, then parsed and serialised
 * again.
 */
#include "native_recorder/HelperLine.hpp"

#include <cstdint>

#include "common/HelperEventParser.hpp"
#include "common/Utf8.hpp"

namespace orvane {
namespace {

// Matches Unicode's white-space code points. For example, a trailing no-break space (U+00A0, two
// bytes in UTF-8) is trimmed as well.
bool isWhitespace(std::uint32_t code) {
    return (code >= 0x09 && code <= 0x0D) || code == 0x20 || code == 0x85 || code == 0xA0 ||
           code == 0x1680 || (code >= 0x2000 && code <= 0x200A) || code == 0x2028 ||
           code == 0x2029 || code == 0x202F || code == 0x205F || code == 0x3000;
}

}  // namespace

std::string_view trimWhitespace(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const CodePoint code = codePointAt(text, begin);
        if (!isWhitespace(code.value))
            break;
        begin += code.length;
    }
    std::size_t end = text.size();
    // Stopping at begin means an all-white-space text is not walked a second time; it yields an
    // empty view.
    while (end > begin) {
        const CodePoint code = codePointBefore(text, end);
        if (!isWhitespace(code.value))
            break;
        end -= code.length;
    }
    return text.substr(begin, end - begin);
}

std::optional<std::string> eventPayloadOfLine(std::string_view line) {
    const std::string text = decodeUtf8Lossy(line);
    const std::string_view trimmed = trimWhitespace(text);
    if (trimmed.empty())
        return std::nullopt;
    const auto event = parseHelperEvent(trimmed);
    if (!event)
        return std::nullopt;
    return helperEventPayload(*event);
}

}  // namespace orvane
