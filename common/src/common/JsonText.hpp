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
