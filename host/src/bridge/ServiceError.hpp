#pragma once

#include <QString>

#include "common/Result.hpp"

namespace orvane {

// The failure of a command that the page calls (an argument it cannot use, or the host service
// behind the command): one message text, which the page receives as the rejection of its call.
// A type of its own so that a service may also return plain text as its value.
struct ServiceError {
    QString message;
};

template <typename T>
using ServiceResult = Result<T, ServiceError>;

inline ServiceError failure(QString message) {
    return ServiceError{std::move(message)};
}

}  // namespace orvane
