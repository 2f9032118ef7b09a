#pragma once

#include <optional>
#include <string_view>

#include "common/HelperEvent.hpp"

namespace orvane {

// Reads one event line of the helper (already trimmed, UTF-8): exactly one JSON object whose
// `type` names a known event and which holds every field of that event with its JSON type, in
// any order. Other keys are ignored; a key given twice, a missing or mistyped field, a number
// that does not fit its field, or any text after the object makes the line no event.
std::optional<HelperEvent> parseHelperEvent(std::string_view text);

}  // namespace orvane
