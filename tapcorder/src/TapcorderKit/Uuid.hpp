#pragma once

#include <string>

namespace orvane::tapcorder {

// A new random (version 4) UUID in its standard textual form, upper-case hexadecimal.
std::string makeRandomUuid();

}  // namespace orvane::tapcorder
