#include "native_recorder/Utf8Lossy.hpp"

#include <cstddef>

namespace orvane {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

struct SequenceShape {
    std::size_t length = 0;  // 0: the byte cannot start a sequence
    unsigned char secondLow = 0x80;
    unsigned char secondHigh = 0xBF;
};

// The length of the sequence a lead byte starts and the range its second byte must lie in,
// which rules out overlong forms, surrogates and values above U+10FFFF.
SequenceShape shapeOf(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF)
        return {2, 0x80, 0xBF};
    if (lead == 0xE0)
        return {3, 0xA0, 0xBF};
    if (lead == 0xED)
        return {3, 0x80, 0x9F};
    if (lead >= 0xE1 && lead <= 0xEF)
        return {3, 0x80, 0xBF};
    if (lead == 0xF0)
        return {4, 0x90, 0xBF};
    if (lead >= 0xF1 && lead <= 0xF3)
        return {4, 0x80, 0xBF};
    if (lead == 0xF4)
        return {4, 0x80, 0x8F};
    return {};
}

}  // namespace

std::string decodeUtf8Lossy(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            text += bytes[i++];
            continue;
        }
        const SequenceShape shape = shapeOf(lead);
        if (shape.length == 0) {
            text += kReplacement;
            ++i;
            continue;
        }
        std::size_t end = i + 1;
        for (; end < i + shape.length && end < bytes.size(); ++end) {
            const auto byte = static_cast<unsigned char>(bytes[end]);
            const bool second = end == i + 1;
            const unsigned char low = second ? shape.secondLow : 0x80;
            const unsigned char high = second ? shape.secondHigh : 0xBF;
            if (byte < low || byte > high)
                break;
        }
        if (end == i + shape.length) {
            text.append(bytes.substr(i, shape.length));
        } else {
            text += kReplacement;  // the valid prefix so far counts as one bad sequence
        }
        i = end;
    }
    return text;
}

}  // namespace orvane
