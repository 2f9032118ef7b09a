#include "MakerServer/PyannoteClient.hpp"

#include <algorithm>
#include <cctype>
#include <random>
#include <thread>

namespace orvane::server {
namespace {

using Json = nlohmann::json;

std::string randomMediaKey() {
    static thread_local std::mt19937_64 generator{std::random_device{}()};
    static constexpr char kHex[] = "0123456789abcdef";
    std::string key = "media://orvane-";
    for (int i = 0; i < 32; ++i)
        key += kHex[generator() % 16];
    return key;
}

// Job identifiers go into a request path: only letters, digits, '-' and '_' are accepted.
bool isJobId(const std::string& id) {
    return !id.empty() && id.size() <= 128 &&
           std::all_of(id.begin(), id.end(), [](unsigned char c) {
               return std::isalnum(c) != 0 || c == '-' || c == '_';
           });
}

bool isSuccess(int status) {
    return status >= 200 && status < 300;
}

}  // namespace

PyannoteClient::PyannoteClient(PyannoteSettings settings, const std::atomic<bool>& stopping)
    : settings_(std::move(settings)), stopping_(stopping) {}

Result<Json, HttpFailure> PyannoteClient::call(const std::string& method, const std::string& path,
                                               const Json* body) const {
    const std::string text = body != nullptr ? body->dump() : std::string();
    UpstreamRequest request{method,
                            settings_.serviceUrl + path,
                            {{"Authorization", "Bearer " + settings_.apiKey}},
                            text,
                            body != nullptr ? "application/json" : ""};
    auto answer = sendUpstream(request, settings_.upstream);
    if (!answer)
        return answer.error();
    if (!isSuccess(answer.value().status))
        return HttpFailure{answer.value().status, answer.value().body};
    Json document = Json::parse(answer.value().body, nullptr, false);
    if (document.is_discarded() || !document.is_object())
        return HttpFailure{502, "voiceprint service answered " + path + " with no JSON object"};
    return document;
}

Result<std::string, HttpFailure> PyannoteClient::uploadMedia(std::string_view bytes) const {
    if (settings_.apiKey.empty())
        return HttpFailure{503, "voiceprint service key is not configured on this server"};
    const std::string mediaUrl = randomMediaKey();
    const Json body{{"url", mediaUrl}};
    auto input = call("POST", "/v1/media/input", &body);
    if (!input)
        return input.error();
    const auto presigned = input.value().find("url");
    if (presigned == input.value().end() || !presigned->is_string())
        return HttpFailure{502, "voiceprint service gave no upload address"};

    // The presigned address carries its own authorisation: the server's key is not sent there.
    UpstreamRequest put{
        "PUT", presigned->get<std::string>(), {}, bytes, "application/octet-stream"};
    auto stored = sendUpstream(put, settings_.upstream);
    if (!stored)
        return stored.error();
    if (!isSuccess(stored.value().status))
        return HttpFailure{stored.value().status, stored.value().body};
    return mediaUrl;
}

Result<Json, HttpFailure> PyannoteClient::runJob(const std::string& path, const Json& body) const {
    auto created = call("POST", path, &body);
    if (!created)
        return created.error();
    const auto id = created.value().find("jobId");
    if (id == created.value().end() || !id->is_string() || !isJobId(id->get<std::string>()))
        return HttpFailure{502, "voiceprint service gave no usable job id"};
    return awaitJob(id->get<std::string>());
}

Result<Json, HttpFailure> PyannoteClient::awaitJob(const std::string& jobId) const {
    const auto deadline = std::chrono::steady_clock::now() + settings_.jobTimeout;
    for (;;) {
        auto job = call("GET", "/v1/jobs/" + jobId, nullptr);
        if (!job)
            return job.error();
        const std::string status = job.value().value("status", "");
        if (status == "succeeded") {
            const auto output = job.value().find("output");
            if (output == job.value().end() || !output->is_object())
                return HttpFailure{502, "voiceprint job succeeded without output"};
            return *output;
        }
        if (status == "failed" || status == "canceled") {
            std::string text = "voiceprint job " + status;
            if (const auto output = job.value().find("output");
                output != job.value().end() && output->is_object() && output->contains("error") &&
                (*output)["error"].is_string())
                text += ": " + (*output)["error"].get<std::string>();
            return HttpFailure{502, text};
        }
        // Sleep in short steps so that a shutdown ends the wait promptly.
        const auto wakeUp =
            std::min(deadline, std::chrono::steady_clock::now() + settings_.pollInterval);
        while (std::chrono::steady_clock::now() < wakeUp) {
            if (stopping_.load())
                return HttpFailure{503, "server is shutting down"};
            std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
                std::chrono::milliseconds(20), wakeUp - std::chrono::steady_clock::now()));
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return HttpFailure{504, "voiceprint job did not finish in time"};
    }
}

}  // namespace orvane::server
