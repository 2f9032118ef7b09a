/*
 * Serves one GET /v3/token route that records each request and takes the configured latency and
 * the next token number under the mutex, then sleeps and answers outside it, so slow requests do
 * not hold up each other or setLatency() and requests(), which share that mutex.
 */
#include "FakeStreamingService.hpp"

#include <thread>

#include <nlohmann/json.hpp>

namespace orvane::server::testing {

FakeStreamingService::FakeStreamingService(std::string acceptedKey, std::size_t threads)
    : acceptedKey_(std::move(acceptedKey)), server_(threads) {
    server_.routes().Get(
        "/v3/token", [this](const httplib::Request& request, httplib::Response& response) {
            std::chrono::milliseconds latency;
            std::size_t issued;
            {
                // The request is recorded before the key is checked, so refused requests show up
                // in requests() too.
                const std::lock_guard lock(mutex_);
                requests_.push_back({request.get_header_value("Authorization"),
                                     request.get_param_value("expires_in_seconds")});
                latency = latency_;
                // The counter advances for every request, refused ones included, so the first
                // request of a fresh fake gets "streaming-token-1".
                issued = ++issued_;
            }
            // Sleeping after the lock is released lets concurrent requests wait their latency side
            // by side.
            std::this_thread::sleep_for(latency);
            if (request.get_header_value("Authorization") != acceptedKey_) {
                response.status = 401;
                response.set_content(R"({"error":"Invalid API key"})", "application/json");
                return;
            }
            const nlohmann::json answer{
                {"token", "streaming-token-" + std::to_string(issued)},
                {"expires_in_seconds", std::stoi(request.get_param_value("expires_in_seconds"))}};
            response.set_content(answer.dump(), "application/json");
        });
    server_.start();
}

void FakeStreamingService::setLatency(std::chrono::milliseconds latency) {
    const std::lock_guard lock(mutex_);
    latency_ = latency;
}

std::vector<FakeStreamingService::Seen> FakeStreamingService::requests() const {
    const std::lock_guard lock(mutex_);
    return requests_;
}

}  // namespace orvane::server::testing
