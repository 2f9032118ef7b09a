#include "native_recorder/HelperLine.hpp"

#include <cstdint>

#include "common/HelperEventParser.hpp"
#include "common/Utf8.hpp"

namespace orvane {
namespace {

bool isWhitespace(std::uint32_t code) {
    return (code >= 0x09 && code <= 0x0D) || code == 0x20 || code == 0x85 || code == 0xA0 ||
           code == 0x1680 || (code >= 0x2000 && code <= 0x200A) || code == 0x2028 ||
           code == 0x2029 || code == 0x202F || code == 0x205F || code == 0x3000;
}

std::size_t sequenceLength(unsigned char lead) {
    if (lead < 0x80)
        return 1;
    if (lead >= 0xF0)
        return 4;
    if (lead >= 0xE0)
        return 3;
    return 2;
}

// The code point starting at `at` in valid UTF-8.
std::uint32_t codePointAt(std::string_view text, std::size_t at, std::size_t length) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (length == 1)
        return lead;
    std::uint32_t code = lead & (0x7Fu >> length);
    for (std::size_t i = 1; i < length; ++i)
        code = (code << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3Fu);
    return code;
}

}  // namespace

std::string_view trimWhitespace(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const std::size_t length = sequenceLength(static_cast<unsigned char>(text[begin]));
        if (begin + length > text.size() || !isWhitespace(codePointAt(text, begin, length)))
            break;
        begin += length;
    }
    std::size_t end = text.size();
    while (end > begin) {
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
            --start;
        const std::size_t length = end - start;
        if (length != sequenceLength(static_cast<unsigned char>(text[start])) ||
            !isWhitespace(codePointAt(text, start, length)))
            break;
        end = start;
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
