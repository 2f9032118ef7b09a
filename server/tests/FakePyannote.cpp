#include "FakePyannote.hpp"

#include <algorithm>
#include <cctype>
#include <thread>

namespace orvane::server::testing {
namespace {

using Json = nlohmann::json;

void answerJson(httplib::Response& response, int status, const Json& body) {
    response.status = status;
    response.set_content(body.dump(), "application/json");
}

// Counts code points by skipping UTF-8 continuation bytes (10xxxxxx): "é" is two bytes but counts
// as one.
std::size_t utf8Length(const std::string& text) {
    return static_cast<std::size_t>(std::count_if(
        text.begin(), text.end(), [](unsigned char c) { return (c & 0xC0) != 0x80; }));
}

}  // namespace

FakePyannote::FakePyannote(std::string acceptedKey) : acceptedKey_(std::move(acceptedKey)) {
    auto& routes = server_.routes();
    routes.Post(
        "/v1/media/input", [this](const httplib::Request& request, httplib::Response& response) {
            // intercept runs before the key check, so every request is recorded, and injected
            // failures and limits apply even when the key is wrong.
            if (intercept("POST /v1/media/input", request, response, request.body) ||
                !authorised(request, response))
                return;
            const Json body = Json::parse(request.body, nullptr, false);
            if (!body.is_object() || !body.contains("url") || !body["url"].is_string() ||
                body["url"].get<std::string>().rfind("media://", 0) != 0)
                return answerJson(response, 400, {{"message", "url must be a media:// address"}});
            const std::lock_guard lock(mutex_);
            // nextId_ also numbers jobs, so an upload and a job never share a number.
            const std::string id = "upload" + std::to_string(++nextId_);
            pendingUploads_[id] = body["url"].get<std::string>();
            // The presigned address points back at this server, so the code under test sends its
            // second request to the PUT route below.
            answerJson(response, 201, {{"url", url() + "/presigned/" + id}});
        });
    routes.Put("/presigned/([a-z0-9]+)", [this](const httplib::Request& request,
                                                httplib::Response& response) {
        // Only the body's size is recorded for uploads, not its bytes.
        if (intercept("PUT /presigned", request, response, std::to_string(request.body.size())))
            return;
        const std::lock_guard lock(mutex_);
        const auto pending = pendingUploads_.find(request.matches[1].str());
        // An id is erased after its one upload, so a second PUT to the same address gets 403.
        if (pending == pendingUploads_.end())
            return answerJson(response, 403, {{"message", "unknown upload"}});
        media_[pending->second] = request.body;
        pendingUploads_.erase(pending);
        response.status = 200;
    });
    routes.Post("/v1/voiceprint",
                [this](const httplib::Request& request, httplib::Response& response) {
                    if (!intercept("POST /v1/voiceprint", request, response, request.body) &&
                        authorised(request, response))
                        createJob(request, response, false);
                });
    routes.Post("/v1/identify",
                [this](const httplib::Request& request, httplib::Response& response) {
                    if (!intercept("POST /v1/identify", request, response, request.body) &&
                        authorised(request, response))
                        createJob(request, response, true);
                });
    routes.Get(
        "/v1/jobs/([^/]+)", [this](const httplib::Request& request, httplib::Response& response) {
            if (intercept("GET /v1/jobs", request, response, {}) || !authorised(request, response))
                return;
            const std::lock_guard lock(mutex_);
            const std::string id = request.matches[1].str();
            const auto job = jobs_.find(id);
            if (job == jobs_.end())
                return answerJson(response, 404, {{"message", "job not found"}});
            // polls counts every poll: with runningPolls_ at 2, the first two polls answer running
            // and the third gives the end status.
            if (job->second.polls++ < runningPolls_)
                return answerJson(response, 200, {{"jobId", id}, {"status", "running"}});
            // An end status other than succeeded is reported with an error output in place of the
            // job's output.
            if (endStatus_ != "succeeded")
                return answerJson(response, 200,
                                  {{"jobId", id},
                                   {"status", endStatus_},
                                   {"output", {{"error", "the audio could not be processed"}}}});
            answerJson(response, 200,
                       {{"jobId", id}, {"status", "succeeded"}, {"output", job->second.output}});
        });
    server_.start();
}

// Returns true when it has written the response itself. The request is logged before any wait or
// failure, so a test also sees requests that were then refused.
bool FakePyannote::intercept(const std::string& route, const httplib::Request& request,
                             httplib::Response& response, std::string recordedBody) {
    std::chrono::milliseconds wait{0};
    std::optional<std::pair<int, std::string>> failure;
    {
        const std::lock_guard lock(mutex_);
        requests_.push_back(
            {route, request.get_header_value("Authorization"), std::move(recordedBody)});
        if (const auto found = waits_.find(route); found != waits_.end())
            wait = found->second;
        if (const auto found = failures_.find(route); found != failures_.end())
            failure = found->second;
    }
    // Sleeps outside the lock so that a hung route does not block other handlers.
    std::this_thread::sleep_for(wait);
    // Uploads to the presigned address count toward neither the rate limit nor the forced 429s,
    // though a set failure still applies to them.
    if (route != "PUT /presigned" && overLimit(route, response))
        return true;
    if (!failure)
        return false;
    response.status = failure->first;
    response.set_content(failure->second, "application/json");
    return true;
}

bool FakePyannote::overLimit(const std::string& route, httplib::Response& response) {
    const std::lock_guard lock(mutex_);
    // Forced refusals come first: refuseAsTooMany(route, 2, 7) answers that route's next two calls
    // with 429 and Retry-After 7, and later calls go on to the window check.
    if (auto due = tooMany_.find(route); due != tooMany_.end() && due->second.first > 0) {
        --due->second.first;
        response.set_header("Retry-After", std::to_string(due->second.second));
        answerJson(response, 429, {{"message", "Too many requests"}});
        return true;
    }
    const auto now = std::chrono::steady_clock::now();
    // A sliding window: timestamps older than the window are dropped, and a request is let in
    // while fewer than limitCount_ remain. A refused request adds no timestamp.
    while (!recent_.empty() && recent_.front() <= now - limitWindow_)
        recent_.pop_front();
    if (recent_.size() < static_cast<std::size_t>(limitCount_)) {
        recent_.push_back(now);
        return false;
    }
    // Retry-After is the time until the oldest request leaves the window, rounded up to whole
    // seconds and at least 1: with a 5 s window and the oldest request 1.5 s old, 3.5 s gives 4.
    const auto freed = recent_.front() + limitWindow_ - now;
    const auto seconds = std::chrono::ceil<std::chrono::seconds>(freed).count();
    response.set_header("Retry-After", std::to_string(std::max<long long>(seconds, 1)));
    answerJson(response, 429, {{"message", "Too many requests"}});
    return true;
}

bool FakePyannote::authorised(const httplib::Request& request, httplib::Response& response) const {
    // Only the exact text "Bearer " followed by the accepted key passes; any other value, or none,
    // gets 401.
    if (request.get_header_value("Authorization") == "Bearer " + acceptedKey_)
        return true;
    answerJson(response, 401, {{"message", "Unauthorized"}});
    return false;
}

void FakePyannote::createJob(const httplib::Request& request, httplib::Response& response,
                             bool identify) {
    // Invalid JSON parses to a discarded value, which is not an object, so it ends as "media not
    // found".
    const Json body = Json::parse(request.body, nullptr, false);
    const std::lock_guard lock(mutex_);
    const auto media = body.is_object() && body.contains("url") && body["url"].is_string()
                           ? media_.find(body["url"].get<std::string>())
                           : media_.end();
    if (media == media_.end())
        return answerJson(response, 400, {{"message", "media not found"}});
    Json output;
    if (!identify) {
        // The voiceprint only encodes the stored byte count: 1,234 bytes give "vp:1234".
        output = {{"voiceprint", "vp:" + std::to_string(media->second.size())}};
    } else {
        if (!body.contains("voiceprints") || !body["voiceprints"].is_array() ||
            body["voiceprints"].empty())
            return answerJson(response, 400, {{"message", "voiceprints required"}});
        if (body["voiceprints"].size() > 50)
            return answerJson(response, 400,
                              {{"message", "voiceprints must contain no more than 50 elements"}});
        for (const Json& reference : body["voiceprints"]) {
            // A missing label reads as empty and is refused. The prefix check lowercases the first
            // 8 bytes, so "Speaker_1" is refused as well.
            const std::string label = reference.value("label", "");
            std::string prefix = label.substr(0, 8);
            std::transform(prefix.begin(), prefix.end(), prefix.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            if (label.empty() || utf8Length(label) > 100 || prefix == "speaker_")
                return answerJson(response, 400,
                                  {{"message",
                                    "voiceprints.label must be at most 100 characters "
                                    "and can't start with \"SPEAKER_\""}});
            if (reference.value("voiceprint", "").size() > 20'000)
                return answerJson(
                    response, 400,
                    {{"message", "voiceprints.voiceprint must be at most 20000 characters"}});
        }
        // The first reference scores 86 and every later one 12. The first label is the match in
        // both lists, so a label mapped back can be checked in match, speaker and the confidence
        // keys.
        Json confidence = Json::object();
        int score = 86;
        for (const Json& reference : body["voiceprints"]) {
            confidence[reference["label"].get<std::string>()] = score;
            score = 12;
        }
        const std::string first = body["voiceprints"][0]["label"];
        output = {
            {"diarization", {{{"speaker", "SPEAKER_00"}, {"start", 0.5}, {"end", 4.25}}}},
            {"identification",
             {{{"speaker", first},
               {"diarizationSpeaker", "SPEAKER_00"},
               {"match", first},
               {"start", 0.5},
               {"end", 4.25}}}},
            {"voiceprints",
             {{{"speaker", "SPEAKER_00"}, {"match", first}, {"confidence", confidence}}}},
        };
    }
    const std::string id = "job-" + std::to_string(++nextId_);
    // A new job starts with no polls counted.
    jobs_[id] = Job{output, 0};
    answerJson(response, 200, {{"jobId", id}, {"status", "created"}});
}

void FakePyannote::setRunningPolls(int polls) {
    const std::lock_guard lock(mutex_);
    runningPolls_ = polls;
}

// A failure set for a route lasts until it is replaced and applies to every later call, after the
// rate-limit check.
void FakePyannote::failAt(const std::string& route, int status, std::string body) {
    const std::lock_guard lock(mutex_);
    failures_[route] = {status, std::move(body)};
}

void FakePyannote::hangAt(const std::string& route, std::chrono::milliseconds wait) {
    const std::lock_guard lock(mutex_);
    waits_[route] = wait;
}

void FakePyannote::refuseAsTooMany(const std::string& route, int count, int retryAfterSeconds) {
    const std::lock_guard lock(mutex_);
    tooMany_[route] = {count, retryAfterSeconds};
}

void FakePyannote::limitRequests(int count, std::chrono::milliseconds window) {
    const std::lock_guard lock(mutex_);
    limitCount_ = count;
    limitWindow_ = window;
}

void FakePyannote::endJobsAs(std::string status) {
    const std::lock_guard lock(mutex_);
    endStatus_ = std::move(status);
}

// Returns a copy taken under the lock, so a test can read it while handlers are still running.
std::vector<FakePyannote::Seen> FakePyannote::requests() const {
    const std::lock_guard lock(mutex_);
    return requests_;
}

std::map<std::string, std::string> FakePyannote::media() const {
    const std::lock_guard lock(mutex_);
    return media_;
}

}  // namespace orvane::server::testing
