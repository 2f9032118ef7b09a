/*
 * Runs submitted work on a single worker thread, one item at a time in submission order. The
 * constructor starts the worker at once; sync queues a wrapper that raises a per-call flag and
 * blocks the caller until that flag is set. The destructor marks the queue closing, and the worker
 * still runs every item queued before it exits.
 */
#include "TapcorderKit/SerialQueue.hpp"

namespace orvane::tapcorder {

SerialQueue::SerialQueue(std::string label)
    : label_(std::move(label)), worker_([this] { run(); }) {}

SerialQueue::~SerialQueue() {
    {
        std::lock_guard guard(mutex_);
        closing_ = true;
    }
    wake_.notify_all();
    worker_.join();
}

void SerialQueue::sync(const std::function<void()>& work) {
    if (std::this_thread::get_id() == worker_.get_id()) {
        work();  // already on the queue: waiting for itself would never end
        return;
    }
    std::mutex doneMutex;
    std::condition_variable doneSignal;
    bool done = false;
    {
        std::lock_guard guard(mutex_);
        pending_.emplace_back([&] {
            work();
            std::lock_guard doneGuard(doneMutex);
            done = true;
            doneSignal.notify_all();
        });
    }
    wake_.notify_all();
    std::unique_lock doneLock(doneMutex);
    doneSignal.wait(doneLock, [&] { return done; });
}

void SerialQueue::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return closing_ || !pending_.empty(); });
        // Reached with an empty queue only when closing_ is set, so items still pending at close
        // are run first.
        if (pending_.empty())
            return;
        auto work = std::move(pending_.front());
        pending_.pop_front();
        lock.unlock();
        work();
        lock.lock();
    }
}

}  // namespace orvane::tapcorder
