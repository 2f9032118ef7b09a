/*
 * Turns a capture-helper event into one JSON object. The visitor writes "type" first and then that
 * alternative's fields in a fixed order. The two public forms differ only in slash escaping and
 * the trailing line feed, and a failed write is replaced by a fixed error object.
 */
#include "common/HelperEvent.hpp"

#include <type_traits>

#include "common/JsonText.hpp"

namespace orvane {
namespace {

constexpr std::string_view serializationFailed =
    R"({"type":"error","message":"event serialization failed"})";

std::string helperEventJson(const HelperEvent& event, Slashes slashes) {
    JsonObjectWriter object(slashes);
    std::visit(
        [&object](const auto& variant) {
            using Variant = std::decay_t<decltype(variant)>;
            if constexpr (std::is_same_v<Variant, helper_event::Started>) {
                object.add("type", "started");
            } else if constexpr (std::is_same_v<Variant, helper_event::Level>) {
                object.add("type", "level")
                    .add("mic", variant.mic)
                    .add("system", variant.system)
                    .add("t", variant.t);
            } else if constexpr (std::is_same_v<Variant, helper_event::Done>) {
                object.add("type", "done").add("path", variant.path).add("t", variant.t);
            } else {
                // Reached only for helper_event::Error, the one alternative the branches above
                // leave.
                object.add("type", "error").add("message", variant.message);
            }
        },
        event);
    // finish is empty when a string was not UTF-8 or a number was not finite. The fixed text keeps
    // the output valid JSON even then.
    if (auto text = object.finish())
        return *std::move(text);
    return std::string(serializationFailed);
}

}  // namespace

std::string helperEventLine(const HelperEvent& event) {
    // The line feed is also appended to the fixed failure text.
    return helperEventJson(event, Slashes::escaped) + '\n';
}

std::string helperEventPayload(const HelperEvent& event) {
    return helperEventJson(event, Slashes::plain);
}

}  // namespace orvane
