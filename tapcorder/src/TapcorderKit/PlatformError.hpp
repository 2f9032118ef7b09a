#pragma once

#include <string>
#include <system_error>

namespace orvane::tapcorder {

// An error reported by the operating system or a platform library, carried with its own text.
struct PlatformError {
    std::string text;

    static PlatformError fromErrno(int code, const std::string& context);
};

inline PlatformError PlatformError::fromErrno(int code, const std::string& context) {
    const std::string reason = std::generic_category().message(code);
    return PlatformError{context.empty() ? reason : context + ": " + reason};
}

}  // namespace orvane::tapcorder
