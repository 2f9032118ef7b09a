#pragma once

#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "TestHttpServer.hpp"

namespace orvane::server::testing {

// The hosted voiceprint service's public API, with a bearer key:
//   POST /v1/media/input {"url":"media://..."}            → {"url": presigned address}
//   PUT  <presigned address> (the bytes, no key)
//   POST /v1/voiceprint {"url"}                           → {"jobId", "status":"created"}
//   POST /v1/identify {"url", "voiceprints":[{label, voiceprint}]} → the same
//   GET  /v1/jobs/{jobId}                                 → {"jobId", "status", "output"?}
// A job answers "running" to its first polls, then "succeeded" with its output. The voiceprint
// made from some bytes is "vp:" and their length; identification matches the first diarization
// speaker to the first reference label with confidence 86.
// It refuses what the service refuses: an identification with no reference or more than 50, a
// label over 100 characters or beginning with "SPEAKER_", a voiceprint over 20,000 characters
// (400 with the service's validation message); more than 100 requests in a minute with one key
// (429 with Retry-After).
class FakePyannote {
  public:
    explicit FakePyannote(std::string acceptedKey);

    std::string url() const { return server_.url(); }

    // How many polls of a job answer "running" before it ends.
    void setRunningPolls(int polls);
    // Requests to `path` (as "POST /v1/identify", "PUT /presigned", "GET /v1/jobs") answer
    // `status` with `body`.
    void failAt(const std::string& route, int status, std::string body);
    // Requests to `route` wait this long before answering.
    void hangAt(const std::string& route, std::chrono::milliseconds wait);
    // Jobs end with this status ("failed", "canceled") instead of succeeding.
    void endJobsAs(std::string status);
    // The next `count` requests to `route` are refused with 429 and this Retry-After.
    void refuseAsTooMany(const std::string& route, int count, int retryAfterSeconds);
    // The request limit of one key: `count` requests in any `window`.
    void limitRequests(int count, std::chrono::milliseconds window);

    struct Seen {
        std::string route;          // "POST /v1/media/input"
        std::string authorization;  // as sent
        std::string body;           // JSON bodies; the length for uploads
    };
    std::vector<Seen> requests() const;
    // The bytes uploaded for each media:// address.
    std::map<std::string, std::string> media() const;

  private:
    struct Job {
        nlohmann::json output;
        int polls = 0;
    };
    // Records the request; answers and returns true when a failure or wait is set for it.
    bool intercept(const std::string& route, const httplib::Request& request,
                   httplib::Response& response, std::string recordedBody);
    bool authorised(const httplib::Request& request, httplib::Response& response) const;
    // Answers 429 when the key is over its limit or a refusal is due; true when it did.
    bool overLimit(const std::string& route, httplib::Response& response);
    void createJob(const httplib::Request& request, httplib::Response& response, bool identify);

    std::string acceptedKey_;
    mutable std::mutex mutex_;
    int runningPolls_ = 1;
    std::string endStatus_ = "succeeded";
    std::map<std::string, std::pair<int, std::string>> failures_;
    std::map<std::string, std::chrono::milliseconds> waits_;
    std::map<std::string, std::pair<int, int>> tooMany_;  // route → (count, Retry-After)
    int limitCount_ = 100;
    std::chrono::milliseconds limitWindow_{60'000};
    std::deque<std::chrono::steady_clock::time_point> recent_;
    std::vector<Seen> requests_;
    std::map<std::string, std::string> pendingUploads_;  // upload id → media address
    std::map<std::string, std::string> media_;
    std::map<std::string, Job> jobs_;
    int nextId_ = 0;
    TestHttpServer server_;
};

}  // namespace orvane::server::testing
