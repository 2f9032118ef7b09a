#pragma once

#include <string_view>

#include "common/HelperEvent.hpp"

namespace orvane::tapcorder {

// Writes the event's line (helperEventLine) to `fd` with one write.
void emit(int fd, const HelperEvent& event);

// Writes all bytes to `fd` with as few writes as the system allows (one for a short line).
void writeAllTo(int fd, std::string_view bytes);

}  // namespace orvane::tapcorder
