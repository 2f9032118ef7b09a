#include "MakerServer/PyannoteClient.hpp"

#include <algorithm>
#include <cctype>
#include <optional>
#include <random>
#include <thread>

namespace orvane::server {
namespace {

using Json = nlohmann::json;

std::string randomMediaKey() {
    // One generator per thread, seeded once, so concurrent uploads draw keys without sharing or
    // locking its state.
    static thread_local std::mt19937_64 generator{std::random_device{}()};
    static constexpr char kHex[] = "0123456789abcdef";
    std::string key = "media://orvane-";
    // 32 hex digits give 128 random bits; taking the value modulo 16 is unbiased because 2^64 is a
    // multiple of 16.
    for (int i = 0; i < 32; ++i)
        key += kHex[generator() % 16];
    return key;
}

// Job identifiers go into a request path: only letters, digits, '-' and '_' are accepted.
bool isJobId(const std::string& id) {
    // At most 128 characters; the id is appended to "/v1/jobs/", so characters such as '/', '?' or
    // '%' would otherwise change the request's path or query.
    return !id.empty() && id.size() <= 128 &&
           std::all_of(id.begin(), id.end(), [](unsigned char c) {
               return std::isalnum(c) != 0 || c == '-' || c == '_';
           });
}

bool isSuccess(int status) {
    return status >= 200 && status < 300;
}

// The service explains a refusal in {"message": ...} (or "error", "detail"); other bodies are
// passed on as they are.
std::string messageOf(const std::string& body) {
    // Parses without exceptions: an invalid body gives a discarded value, which is not an object,
    // so the raw body is returned.
    const Json document = Json::parse(body, nullptr, false);
    if (document.is_object()) {
        // The first of these fields holding a string wins; a non-string "message" falls through to
        // "error".
        for (const char* field : {"message", "error", "detail"}) {
            const auto found = document.find(field);
            if (found != document.end() && found->is_string())
                return found->get<std::string>();
        }
    }
    return body;
}

// Retry-After in whole seconds, at most a minute; nothing for a date or anything else.
std::optional<std::chrono::milliseconds> retryAfterOf(const std::string& header) {
    // Six digits at most keep std::stoi within int range, and signs, spaces and HTTP dates are
    // rejected.
    if (header.empty() || header.size() > 6 ||
        !std::all_of(header.begin(), header.end(),
                     [](unsigned char c) { return std::isdigit(c) != 0; }))
        return std::nullopt;
    // "5" gives 5 s, while "120" is capped to 60 s.
    return std::chrono::seconds(std::min(std::stoi(header), 60));
}

// The longest sleep between checks of the stopping flag.
constexpr auto kStep = std::chrono::milliseconds(20);
// The length of the sliding window the request limit counts over.
constexpr auto kMinute = std::chrono::seconds(60);

}  // namespace

PyannoteClient::PyannoteClient(PyannoteSettings settings, const std::atomic<bool>& stopping)
    : settings_(std::move(settings)), stopping_(stopping) {}

bool PyannoteClient::sleepUntil(std::chrono::steady_clock::time_point until) const {
    while (std::chrono::steady_clock::now() < until) {
        if (stopping_.load())
            return false;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
            kStep, until - std::chrono::steady_clock::now()));
    }
    // Checked again after the last step, so a stop during it is still reported.
    return !stopping_.load();
}

bool PyannoteClient::awaitRequestSlot() const {
    for (;;) {
        std::chrono::steady_clock::time_point wakeUp;
        {
            const std::lock_guard lock(limitMutex_);
            const auto now = std::chrono::steady_clock::now();
            // Drops requests older than a minute, so the deque holds only those still counting
            // against the limit.
            while (!recentRequests_.empty() && recentRequests_.front() <= now - kMinute)
                recentRequests_.pop_front();
            // A configured limit of 0 or less is treated as 1 request per minute.
            const bool underLimit = recentRequests_.size() < static_cast<std::size_t>(std::max(
                                                                 settings_.requestsPerMinute, 1));
            if (now >= heldUntil_ && underLimit) {
                recentRequests_.push_back(now);
                return true;
            }
            // Wakes when the hold ends and, if the window is full, when its oldest request leaves
            // it: with a full window whose oldest entry is 50 s old, that is after 10 s. After
            // waking, the slot is checked again under the lock, since another thread may have
            // taken it.
            wakeUp = std::max(heldUntil_, underLimit ? now : recentRequests_.front() + kMinute);
        }
        // The sleep happens outside the lock, so other threads can check and record requests
        // meanwhile.
        if (!sleepUntil(wakeUp))
            return false;
    }
}

void PyannoteClient::holdRequestsUntil(std::chrono::steady_clock::time_point until) const {
    const std::lock_guard lock(limitMutex_);
    // Taking the later time keeps a shorter Retry-After from cutting an earlier, longer hold.
    heldUntil_ = std::max(heldUntil_, until);
}

Result<Json, HttpFailure> PyannoteClient::call(const std::string& method, const std::string& path,
                                               const Json* body) const {
    // The body is serialised once and reused by every retry.
    const std::string text = body != nullptr ? body->dump() : std::string();
    UpstreamRequest request{method,
                            settings_.serviceUrl + path,
                            {{"Authorization", "Bearer " + settings_.apiKey}},
                            BodyPart::ofText(text),
                            body != nullptr ? "application/json" : ""};
    auto backoff = settings_.rateLimitBackoff;
    for (int retries = 0;; ++retries) {
        // Each attempt, retries included, takes its own slot under the limit.
        if (!awaitRequestSlot())
            return HttpFailure{503, "server is shutting down"};
        auto answer = sendUpstream(request, settings_.upstream);
        if (!answer)
            return answer.error();
        const HttpReply& reply = answer.value();
        if (reply.status == 429) {
            // With the default 4 retries, a request is sent at most 5 times.
            if (retries >= settings_.rateLimitRetries)
                return HttpFailure{429,
                                   "voiceprint service is busy (too many requests); try again "
                                   "in a minute"};
            // Every request of this server waits: they all count against the same limit.
            holdRequestsUntil(std::chrono::steady_clock::now() +
                              retryAfterOf(reply.retryAfter).value_or(backoff));
            // Doubles whether or not Retry-After was given, so without it the default waits are 2,
            // 4, 8 and 16 s.
            backoff *= 2;
            continue;
        }
        if (!isSuccess(reply.status))
            return HttpFailure{reply.status, messageOf(reply.body)};
        Json document = Json::parse(reply.body, nullptr, false);
        // A 2xx body must be a JSON object; anything else becomes 502.
        if (document.is_discarded() || !document.is_object())
            return HttpFailure{502, "voiceprint service answered " + path + " with no JSON object"};
        return document;
    }
}

Result<std::string, HttpFailure> PyannoteClient::uploadMedia(const BodyPart& bytes) const {
    // Without a configured key nothing is sent and the caller gets 503.
    if (settings_.apiKey.empty())
        return HttpFailure{503, "voiceprint service key is not configured on this server"};
    const std::string mediaUrl = randomMediaKey();
    const Json body{{"url", mediaUrl}};
    // Registers the random key with the service, which answers with a presigned address to put the
    // bytes at.
    auto input = call("POST", "/v1/media/input", &body);
    if (!input)
        return input.error();
    const auto presigned = input.value().find("url");
    if (presigned == input.value().end() || !presigned->is_string())
        return HttpFailure{502, "voiceprint service gave no upload address"};

    // The presigned address carries its own authorisation: the server's key is not sent there.
    UpstreamRequest put{
        "PUT", presigned->get<std::string>(), {}, bytes, "application/octet-stream"};
    // Sent straight through sendUpstream rather than call, so this request takes no slot from the
    // limit and a 429 from it is not retried.
    auto stored = sendUpstream(put, settings_.upstream);
    if (!stored)
        return stored.error();
    if (!isSuccess(stored.value().status))
        return HttpFailure{stored.value().status, messageOf(stored.value().body)};
    return mediaUrl;
}

Result<Json, HttpFailure> PyannoteClient::runJob(const std::string& path, const Json& body) const {
    auto created = call("POST", path, &body);
    if (!created)
        return created.error();
    const auto id = created.value().find("jobId");
    // A job id that is missing, not a string or outside isJobId's characters is treated as a bad
    // answer: 502.
    if (id == created.value().end() || !id->is_string() || !isJobId(id->get<std::string>()))
        return HttpFailure{502, "voiceprint service gave no usable job id"};
    return awaitJob(id->get<std::string>());
}

Result<Json, HttpFailure> PyannoteClient::awaitJob(const std::string& jobId) const {
    // The deadline counts from the first poll, after the job was created.
    const auto deadline = std::chrono::steady_clock::now() + settings_.jobTimeout;
    auto interval = settings_.pollInterval;
    for (;;) {
        auto job = call("GET", "/v1/jobs/" + jobId, nullptr);
        if (!job)
            return job.error();
        // A missing status reads as empty and, like any status not handled below, means the job is
        // still running.
        const std::string status = job.value().value("status", "");
        if (status == "succeeded") {
            const auto output = job.value().find("output");
            if (output == job.value().end() || !output->is_object())
                return HttpFailure{502, "voiceprint job succeeded without output"};
            return *output;
        }
        // A failed or canceled job becomes 502, with the job's output.error text appended when it
        // is a string.
        if (status == "failed" || status == "canceled") {
            std::string text = "voiceprint job " + status;
            if (const auto output = job.value().find("output");
                output != job.value().end() && output->is_object() && output->contains("error") &&
                (*output)["error"].is_string())
                text += ": " + (*output)["error"].get<std::string>();
            return HttpFailure{502, text};
        }
        // The wait never runs past the deadline.
        const auto wakeUp = std::min(deadline, std::chrono::steady_clock::now() + interval);
        // Doubles up to maxPollInterval but never drops below pollInterval: the defaults give
        // waits of 2, 4, 8, 10, 10 s. The first wait uses pollInterval because the update comes
        // after wakeUp is set.
        interval =
            std::max(settings_.pollInterval, std::min(interval * 2, settings_.maxPollInterval));
        if (!sleepUntil(wakeUp))
            return HttpFailure{503, "server is shutting down"};
        // The timeout is checked only after a wait, so at least one poll is made however short
        // jobTimeout is.
        if (std::chrono::steady_clock::now() >= deadline)
            return HttpFailure{504, "voiceprint job did not finish in time"};
    }
}

}  // namespace orvane::server
