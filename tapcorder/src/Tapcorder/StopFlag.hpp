#pragma once

#include <mutex>

namespace orvane::tapcorder {

// Set once a stop was requested; never reset. Shared by the standard-input reader and the
// main loop.
class StopFlag {
  public:
    void set() {
        std::lock_guard guard(lock_);
        value_ = true;
    }
    bool isSet() {
        std::lock_guard guard(lock_);
        return value_;
    }

  private:
    std::mutex lock_;
    bool value_ = false;
};

}  // namespace orvane::tapcorder
