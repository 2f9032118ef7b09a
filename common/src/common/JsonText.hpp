#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// Whether a JSON writer escapes the forward slash ("\/"), which JSON allows but does not need.
enum class Slashes { escaped, plain };

// Builds one compact JSON object, key by key. Strings get the standard escapes, and the forward
// slash as chosen; a string that is not valid UTF-8, or a number that JSON cannot hold
// (not-a-number, infinity), makes the whole object fail.
//
// Numbers are written in their shortest form (a 32-bit level as its own shortest digits, a
// whole number without a fraction, negative zero as "-0"), which the helper's event lines and
// its meta.json are written in; nlohmann's writer would add ".0" to whole numbers ("0.0",
// "-0.0") and write a level with the digits of the 64-bit number it widens to, and it never
// escapes the slash.
class JsonObjectWriter {
  public:
    explicit JsonObjectWriter(Slashes slashes = Slashes::escaped) : slashes_(slashes) {}

    JsonObjectWriter& add(std::string_view key, std::string_view text);
    JsonObjectWriter& add(std::string_view key, float number);
    JsonObjectWriter& add(std::string_view key, double number);

    // The object's text, or none if a value could not be written.
    std::optional<std::string> finish() const;

  private:
    void addKey(std::string_view key);

    Slashes slashes_;
    std::string body_;
    bool failed_ = false;
};

}  // namespace orvane
