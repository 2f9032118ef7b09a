#pragma once

#include <optional>
#include <string_view>

#include "common/HelperEvent.hpp"

namespace orvane {

// Reads one event line of the helper (already trimmed, UTF-8): exactly one JSON object whose
// `type` names a known event and which holds every field of that event with its JSON type, in
// any order. Other keys are ignored; a key given twice, a missing or mistyped field, a number
// that does not fit its field, or any text after the object makes the line no event.
//
// A reader of its own rather than the JSON library the server uses (nlohmann): that library
// keeps the last of a repeated key without a word, reads "-0" as the integer 0 (losing the sign
// a level may carry), and reads nesting of any depth; the helper's lines must be refused or kept
// exactly as written, so the line format is read here, strictly, and nothing else is.
std::optional<HelperEvent> parseHelperEvent(std::string_view text);

}  // namespace orvane
