#pragma once

#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "MakerServer/HttpReply.hpp"
#include "MakerServer/UpstreamClient.hpp"
#include "common/Result.hpp"

namespace orvane::server {

struct PyannoteSettings {
    std::string serviceUrl;  // the API's base address
    std::string apiKey;      // the server's own key, sent as a bearer token
    UpstreamOptions upstream;
    std::chrono::milliseconds pollInterval{2'000};  // the first wait before a job is polled again
    std::chrono::milliseconds jobTimeout{600'000};
    std::chrono::milliseconds maxPollInterval{10'000};  // the waits between polls double up to this
    // The service's request limit for one key: every request of this server counts.
    int requestsPerMinute = 100;
    // How often a request the service refuses with 429 is sent again before it fails.
    int rateLimitRetries = 4;
    // The wait after a 429 without Retry-After; it doubles with each retry.
    std::chrono::milliseconds rateLimitBackoff{2'000};
};

// The hosted voiceprint service's asynchronous API: media is uploaded to a temporary media://
// address through a presigned URL, a job is created on it, and the job is polled until it ends,
// less often the longer it runs. The server keeps to the service's request limit itself, and a
// request refused with 429 is sent again after the service's Retry-After. Any other answer that
// is not a success fails with the service's status and its message.
class PyannoteClient {
  public:
    // `stopping` turns true when the server shuts down; polling then ends at once.
    PyannoteClient(PyannoteSettings settings, const std::atomic<bool>& stopping);

    // Uploads the bytes and returns their media:// address.
    Result<std::string, HttpFailure> uploadMedia(const BodyPart& bytes) const;

    // Creates a job at `path` ("/v1/voiceprint", "/v1/identify") and waits for its output.
    Result<nlohmann::json, HttpFailure> runJob(const std::string& path,
                                               const nlohmann::json& body) const;

  private:
    Result<nlohmann::json, HttpFailure> call(const std::string& method, const std::string& path,
                                             const nlohmann::json* body) const;
    Result<nlohmann::json, HttpFailure> awaitJob(const std::string& jobId) const;
    // Waits until a request fits into the last minute's limit; false when the server stops.
    bool awaitRequestSlot() const;
    // Holds every request back until `until` (the service asked to wait).
    void holdRequestsUntil(std::chrono::steady_clock::time_point until) const;
    // Sleeps until `until` in short steps; false when the server stops meanwhile.
    bool sleepUntil(std::chrono::steady_clock::time_point until) const;

    PyannoteSettings settings_;
    const std::atomic<bool>& stopping_;
    mutable std::mutex limitMutex_;
    mutable std::deque<std::chrono::steady_clock::time_point> recentRequests_;
    mutable std::chrono::steady_clock::time_point heldUntil_{};
};

}  // namespace orvane::server
