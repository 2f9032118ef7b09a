/*
 * Serialises a helper event by hand into the compact JSON text used as the event payload, with one
 * branch per variant alternative. Each branch writes `type` first and then its fields in a fixed
 * order. Numbers go through to_chars and strings through a JSON escaper.
 */
#include "HelperEvent.hpp"

#include <array>
#include <charconv>
#include <cstdio>

namespace orvane {
namespace {

// to_chars without a format gives the shortest form that reads back as the same value of the
// argument's own type. A float level of 0.1f therefore writes 0.1 rather than its longer double
// expansion.
template <typename Number>
void appendNumber(std::string& out, Number number) {
    // The shortest text that reads back as the same value of this width.
    std::array<char, 64> buffer{};
    const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), number);
    out.append(buffer.data(), written.ptr);
}

void appendString(std::string& out, const std::string& text) {
    out += '"';
    for (const char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                // The cast keeps bytes from 0x80 up, which are negative where char is signed, from
                // being taken as control characters.
                if (static_cast<unsigned char>(c) < 0x20) {
                    std::array<char, 8> escaped{};
                    std::snprintf(escaped.data(), escaped.size(), "\\u%04x",
                                  static_cast<unsigned>(c));
                    out += escaped.data();
                } else {
                    out += c;
                }
        }
    }
    out += '"';
}

}  // namespace

std::string toPayloadJson(const HelperEvent& event) {
    std::string out;
    std::visit(
        [&out](const auto& variant) {
            using Variant = std::decay_t<decltype(variant)>;
            if constexpr (std::is_same_v<Variant, helper_event::Started>) {
                out = R"({"type":"started"})";
            } else if constexpr (std::is_same_v<Variant, helper_event::Level>) {
                out = R"({"type":"level","mic":)";
                appendNumber(out, variant.mic);
                out += R"(,"system":)";
                appendNumber(out, variant.system);
                out += R"(,"t":)";
                appendNumber(out, variant.t);
                out += '}';
            } else if constexpr (std::is_same_v<Variant, helper_event::Done>) {
                out = R"({"type":"done","path":)";
                appendString(out, variant.path);
                out += R"(,"t":)";
                appendNumber(out, variant.t);
                out += '}';
            } else {
                out = R"({"type":"error","message":)";
                appendString(out, variant.message);
                out += '}';
            }
        },
        event);
    return out;
}

}  // namespace orvane
