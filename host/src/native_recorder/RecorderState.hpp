#pragma once

#include <mutex>
#include <optional>

#include "native_recorder/HelperProcess.hpp"

namespace orvane {

// The host's recording state, created empty at start-up: the running capture helper, from a
// successful start until its reader sees it end. Held briefly, and only under the lock.
class RecorderState {
  public:
    std::mutex& lock() { return lock_; }

    // Guarded by lock().
    std::optional<HelperHandle>& helper() { return helper_; }

  private:
    std::mutex lock_;
    std::optional<HelperHandle> helper_;
};

}  // namespace orvane
