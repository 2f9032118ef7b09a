#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace orvane {

// The bytes as UTF-8 text, each maximal invalid sequence replaced by U+FFFD.
std::string decodeUtf8Lossy(std::string_view bytes);

// Whether the bytes are UTF-8 as the standard defines it: no cut sequences, overlong forms,
// surrogates or values above U+10FFFF.
bool isValidUtf8(std::string_view bytes);

// The code point whose sequence starts at `at` in valid UTF-8, and the sequence's length.
struct CodePoint {
    std::uint32_t value = 0;
    std::size_t length = 0;
};
CodePoint codePointAt(std::string_view text, std::size_t at);

// The code point that ends just before `end` in valid UTF-8 (end > 0).
CodePoint codePointBefore(std::string_view text, std::size_t end);

// Appends the UTF-8 sequence of a code point (not a surrogate, at most U+10FFFF).
void appendUtf8(std::string& text, std::uint32_t code);

}  // namespace orvane
