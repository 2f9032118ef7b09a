#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace orvane::tapcorder {

// A labelled worker thread that runs submitted work one item at a time, in submission order.
class SerialQueue {
  public:
    explicit SerialQueue(std::string label);
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const std::string& label() const { return label_; }

    // Runs `work` on the queue after everything submitted before it, and waits for it.
    void sync(const std::function<void()>& work);

  private:
    void run();

    std::string label_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> pending_;
    bool closing_ = false;
    std::thread worker_;
};

}  // namespace orvane::tapcorder
