#pragma once

#include <string>
#include <string_view>

namespace orvane {

// The bytes as UTF-8 text, each maximal invalid sequence replaced by U+FFFD.
std::string decodeUtf8Lossy(std::string_view bytes);

// Whether the bytes are UTF-8 as the standard defines it: no cut sequences, overlong forms,
// surrogates or values above U+10FFFF.
bool isValidUtf8(std::string_view bytes);

}  // namespace orvane
