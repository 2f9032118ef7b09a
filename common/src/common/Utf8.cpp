#include "common/Utf8.hpp"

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

// The sequence that starts at `at`: where it ends and whether it is valid. An invalid one ends
// after its longest prefix that could still have begun a valid sequence (at least one byte).
struct Sequence {
    std::size_t end = 0;
    bool valid = false;
};

Sequence sequenceAt(std::string_view bytes, std::size_t at) {
    const auto lead = static_cast<unsigned char>(bytes[at]);
    if (lead < 0x80)
        return {at + 1, true};
    const SequenceShape shape = shapeOf(lead);
    if (shape.length == 0)
        return {at + 1, false};
    std::size_t end = at + 1;
    for (; end < at + shape.length && end < bytes.size(); ++end) {
        const auto byte = static_cast<unsigned char>(bytes[end]);
        const bool second = end == at + 1;
        const unsigned char low = second ? shape.secondLow : 0x80;
        const unsigned char high = second ? shape.secondHigh : 0xBF;
        if (byte < low || byte > high)
            break;
    }
    return {end, end == at + shape.length};
}

}  // namespace

std::string decodeUtf8Lossy(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const Sequence sequence = sequenceAt(bytes, i);
        if (sequence.valid) {
            text.append(bytes.substr(i, sequence.end - i));
        } else {
            text += kReplacement;  // the invalid prefix counts as one bad sequence
        }
        i = sequence.end;
    }
    return text;
}

bool isValidUtf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        const Sequence sequence = sequenceAt(bytes, i);
        if (!sequence.valid)
            return false;
        i = sequence.end;
    }
    return true;
}

CodePoint codePointAt(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80)
        return {lead, 1};
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    std::uint32_t code = lead & (0x7Fu >> length);
    for (std::size_t i = 1; i < length; ++i)
        code = (code << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3Fu);
    return {code, length};
}

CodePoint codePointBefore(std::string_view text, std::size_t end) {
    std::size_t start = end - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
        --start;
    return codePointAt(text, start);
}

void appendUtf8(std::string& text, std::uint32_t code) {
    if (code < 0x80) {
        text += static_cast<char>(code);
    } else if (code < 0x800) {
        text += static_cast<char>(0xC0 | (code >> 6));
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        text += static_cast<char>(0xE0 | (code >> 12));
        text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | (code >> 18));
        text += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    }
}

}  // namespace orvane
