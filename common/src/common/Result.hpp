#pragma once

#include <optional>
#include <utility>
#include <variant>

namespace orvane {

// The outcome of an operation that returns nothing or fails with an error value.
template <typename Error>
class [[nodiscard]] Status {
  public:
    Status() = default;
    Status(Error error) : error_(std::move(error)) {}  // NOLINT(google-explicit-constructor)

    bool ok() const { return !error_.has_value(); }
    explicit operator bool() const { return ok(); }
    const Error& error() const { return *error_; }

  private:
    std::optional<Error> error_;
};

// The outcome of an operation that returns a value or fails with an error value.
template <typename Value, typename Error>
class [[nodiscard]] Result {
  public:
    Result(Value value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT
    Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}  // NOLINT

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }
    Value& value() { return std::get<0>(state_); }
    const Value& value() const { return std::get<0>(state_); }
    const Error& error() const { return std::get<1>(state_); }

  private:
    std::variant<Value, Error> state_;
};

}  // namespace orvane
