/*
 * Writes compact JSON objects. JsonObjectWriter appends each key and value straight into one
 * buffer, records any failure in a flag and closes the object only in finish. Keys and values
 * share the same string and number helpers.
 */
#include "common/JsonText.hpp"

#include <charconv>
#include <cmath>

#include "common/Utf8.hpp"

namespace orvane {
namespace {

bool appendString(std::string& out, std::string_view text, Slashes slashes) {
    // Validation comes before any output, so nothing of a bad string is written. finish then
    // discards the object anyway.
    if (!isValidUtf8(text))
        return false;
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    for (const char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '/':
                out += slashes == Slashes::escaped ? "\\/" : "/";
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
                if (static_cast<unsigned char>(c) < 0x20) {
                    out += "\\u00";
                    out += hex[static_cast<unsigned char>(c) >> 4];
                    out += hex[static_cast<unsigned char>(c) & 0x0F];
                } else {
                    out += c;
                }
        }
    }
    out += '"';
    return true;
}

template <typename Number>
bool appendNumber(std::string& out, Number number) {
    if (!std::isfinite(number))
        return false;
    char digits[64];
    // to_chars without a format writes the shortest text that reads back to the same value of its
    // own type. So 0.1f gives "0.1", not the digits of its double widening; 64 bytes is more than
    // either type needs.
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, number);
    if (error != std::errc())
        return false;
    out.append(digits, end);
    return true;
}

}  // namespace

void JsonObjectWriter::addKey(std::string_view key) {
    // The first key opens the object and each later one is preceded by a comma. The body stays
    // empty until a key is added.
    body_ += body_.empty() ? '{' : ',';
    if (!appendString(body_, key, slashes_))
        failed_ = true;
    body_ += ':';
}

JsonObjectWriter& JsonObjectWriter::add(std::string_view key, std::string_view text) {
    addKey(key);
    if (!appendString(body_, text, slashes_))
        failed_ = true;
    return *this;
}

JsonObjectWriter& JsonObjectWriter::add(std::string_view key, float number) {
    addKey(key);
    if (!appendNumber(body_, number))
        failed_ = true;
    return *this;
}

JsonObjectWriter& JsonObjectWriter::add(std::string_view key, double number) {
    addKey(key);
    if (!appendNumber(body_, number))
        failed_ = true;
    return *this;
}

std::optional<std::string> JsonObjectWriter::finish() const {
    if (failed_)
        return std::nullopt;
    // With no key added the result is "{}". finish leaves the body unchanged, so it may be called
    // again.
    return body_.empty() ? std::string("{}") : body_ + '}';
}

}  // namespace orvane
