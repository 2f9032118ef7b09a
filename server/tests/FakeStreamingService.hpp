#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "TestHttpServer.hpp"

namespace orvane::server::testing {

// The streaming service's token endpoint, GET /v3/token?expires_in_seconds=N with the account's
// API key as Authorization, answering {"token": "...", "expires_in_seconds": N}; an unknown key
// gets 401 with {"error": "Invalid API key"}.
class FakeStreamingService {
  public:
    explicit FakeStreamingService(std::string acceptedKey, std::size_t threads = 8);

    std::string url() const { return server_.url(); }
    // Every answer waits this long first.
    void setLatency(std::chrono::milliseconds latency);

    struct Seen {
        std::string authorization;
        std::string lifetime;
    };
    std::vector<Seen> requests() const;

  private:
    std::string acceptedKey_;
    mutable std::mutex mutex_;
    std::vector<Seen> requests_;
    std::chrono::milliseconds latency_{0};
    std::size_t issued_ = 0;
    TestHttpServer server_;
};

}  // namespace orvane::server::testing
