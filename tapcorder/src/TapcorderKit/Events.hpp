#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tapcorder {

// One event of the capture helper, written to its host as one JSON line.
class HelperEvent {
  public:
    enum class Type { level, done, error, started };

    static HelperEvent level(float mic, float system, double seconds);
    static HelperEvent done(std::string path, double seconds);
    static HelperEvent error(std::string message);
    static HelperEvent started();

    Type type() const { return type_; }

    // Writes the event and its line feed with one write; an event that cannot be serialised
    // is replaced by the fixed serialisation-failure line.
    void emit(int fd) const;

    // The bytes `emit` writes.
    std::string line() const;

    static constexpr std::string_view serializationFailedLine =
        "{\"type\":\"error\",\"message\":\"event serialization failed\"}\n";

  private:
    explicit HelperEvent(Type type) : type_(type) {}
    std::optional<std::string> json() const;

    Type type_;
    float mic_ = 0;
    float system_ = 0;
    double seconds_ = 0;
    std::string text_;  // path of `done`, message of `error`
};

// Writes all bytes to `fd` with as few writes as the system allows (one for a short line).
void writeAllTo(int fd, std::string_view bytes);

}  // namespace tapcorder
