#pragma once

// The project's value-or-error types, under the server's namespace.
#include "TapcorderKit/Result.hpp"

namespace maker {

using tapcorder::Result;
using tapcorder::Status;

}  // namespace maker
