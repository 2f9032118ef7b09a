#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "MakerServer/HttpReply.hpp"
#include "MakerServer/UpstreamClient.hpp"
#include "common/Result.hpp"

namespace orvane::server {

struct PyannoteSettings {
    std::string serviceUrl;  // the API's base address
    std::string apiKey;      // the server's own key, sent as a bearer token
    UpstreamOptions upstream;
    std::chrono::milliseconds pollInterval{2'000};
    std::chrono::milliseconds jobTimeout{600'000};
};

// The hosted voiceprint service's asynchronous API: media is uploaded to a temporary media://
// address through a presigned URL, a job is created on it, and the job is polled until it ends.
// Any answer that is not a success fails with the service's status and text.
class PyannoteClient {
  public:
    // `stopping` turns true when the server shuts down; polling then ends at once.
    PyannoteClient(PyannoteSettings settings, const std::atomic<bool>& stopping);

    // Uploads the bytes and returns their media:// address.
    Result<std::string, HttpFailure> uploadMedia(std::string_view bytes) const;

    // Creates a job at `path` ("/v1/voiceprint", "/v1/identify") and waits for its output.
    Result<nlohmann::json, HttpFailure> runJob(const std::string& path,
                                               const nlohmann::json& body) const;

  private:
    Result<nlohmann::json, HttpFailure> call(const std::string& method, const std::string& path,
                                             const nlohmann::json* body) const;
    Result<nlohmann::json, HttpFailure> awaitJob(const std::string& jobId) const;

    PyannoteSettings settings_;
    const std::atomic<bool>& stopping_;
};

}  // namespace orvane::server
