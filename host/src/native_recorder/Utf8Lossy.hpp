#pragma once

#include <string>
#include <string_view>

namespace orvane {

// The bytes as UTF-8 text, each maximal invalid sequence replaced by U+FFFD.
std::string decodeUtf8Lossy(std::string_view bytes);

}  // namespace orvane
