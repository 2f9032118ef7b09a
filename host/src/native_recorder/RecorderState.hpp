#pragma once

#include <mutex>

namespace orvane {

// The host's recording state, created empty at start-up. The native recording commands keep the
// running capture helper here, guarded by the lock.
class RecorderState {
  public:
    std::mutex& lock() { return lock_; }

  private:
    std::mutex lock_;
};

}  // namespace orvane
