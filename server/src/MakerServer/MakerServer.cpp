#include "MakerServer/MakerServer.hpp"

#include <algorithm>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "MakerServer/ListeningServer.hpp"
#include "common/ContentPolicy.hpp"

namespace orvane::server {
namespace {

using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kFileChunk = 64 * 1024;
constexpr std::size_t kRequestsPerConnection = 1000;

// When the request being handled on this worker thread started, for its log line.
thread_local Clock::time_point requestStarted;

void answer(httplib::Response& response, const HttpReply& reply) {
    response.status = reply.status;
    response.set_content(reply.body, reply.contentType);
}

void sendFile(httplib::Response& response, const OpenedFile& file) {
    auto stream = file.stream;
    response.status = 200;
    response.set_content_provider(
        static_cast<std::size_t>(file.size), file.contentType,
        [stream](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            std::vector<char> buffer(std::min(length, kFileChunk));
            stream->clear();
            stream->seekg(static_cast<std::streamoff>(offset));
            stream->read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
            const auto got = static_cast<std::size_t>(stream->gcount());
            return got > 0 && sink.write(buffer.data(), got);
        });
}

// A part of the request's form, read in place (get_file_value would copy it).
std::optional<std::string_view> formPart(const httplib::Request& request, const std::string& name) {
    const auto part = request.files.find(name);
    if (part == request.files.end())
        return std::nullopt;
    return std::string_view(part->second.content);
}

PyannoteSettings pyannoteSettings(const ServerConfig& config) {
    return PyannoteSettings{config.pyannoteUrl, config.pyannoteApiKey,
                            UpstreamOptions{config.upstreamTimeout, config.caCertFile},
                            config.jobPollInterval, config.jobTimeout};
}

Result<std::optional<StaticFolder>, std::string> openOptionalFolder(const std::string& folder,
                                                                    const std::string& name) {
    if (folder.empty())
        return std::optional<StaticFolder>();
    auto opened = StaticFolder::open(folder);
    if (!opened)
        return name + ": " + opened.error();
    return std::optional<StaticFolder>(std::move(opened.value()));
}

}  // namespace

Result<std::unique_ptr<MakerServer>, std::string> MakerServer::create(ServerConfig config,
                                                                      LogSink log) {
    auto ui = openOptionalFolder(config.uiDir, "ui_dir");
    if (!ui)
        return ui.error();
    auto dist = openOptionalFolder(config.distDir, "dist_dir");
    if (!dist)
        return dist.error();
    return std::unique_ptr<MakerServer>(new MakerServer(
        std::move(config), std::move(log), std::move(ui.value()), std::move(dist.value())));
}

MakerServer::MakerServer(ServerConfig config, LogSink log, std::optional<StaticFolder> ui,
                         std::optional<StaticFolder> dist)
    : config_(std::move(config)),
      log_(std::move(log)),
      ui_(std::move(ui)),
      dist_(std::move(dist)),
      tokens_(config_.streamingTokenUrl,
              UpstreamOptions{config_.upstreamTimeout, config_.caCertFile}),
      pyannote_(pyannoteSettings(config_), stopping_),
      voiceprints_(pyannote_),
      contentPolicy_(contentSecurityPolicy(
          {originOf(config_.transcriptionRestUrl), originOf(config_.transcriptionStreamingUrl)})),
      http_(std::make_unique<ListeningServer>()) {
    const std::size_t threads = config_.threads;
    http_->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    http_->set_payload_max_length(config_.maxBodyBytes);
    // The library closes a kept-alive connection after 5 requests by default.
    http_->set_keep_alive_max_count(kRequestsPerConnection);
    // Headers and body go out in separate writes: without this, Nagle's algorithm holds the
    // body back until the client's delayed acknowledgement (up to 40 ms per answer).
    http_->set_tcp_nodelay(true);
    addRoutes();
}

MakerServer::~MakerServer() {
    stop();
}

void MakerServer::addRoutes() {
    httplib::Server& http = *http_;

    http.set_pre_routing_handler([](const httplib::Request&, httplib::Response&) {
        requestStarted = Clock::now();
        return httplib::Server::HandlerResponse::Unhandled;
    });
    http.set_logger([this](const httplib::Request& request, const httplib::Response& response) {
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - requestStarted);
        const std::size_t bytes =
            response.content_length_ > 0 ? response.content_length_ : response.body.size();
        log_(requestLogLine(
            {request.remote_addr, request.method, request.path, response.status, bytes, took},
            std::chrono::system_clock::now()));
    });
    http.set_error_handler([](const httplib::Request&, httplib::Response& response) {
        if (!response.body.empty() || response.content_length_ > 0)
            return;
        const char* text = response.status == 404   ? "Not found"
                           : response.status == 413 ? "Request body too large"
                           : response.status < 500  ? "Bad request"
                                                    : "Server error";
        response.set_content(text, "text/plain; charset=utf-8");
    });
    http.set_exception_handler(
        [](const httplib::Request&, httplib::Response& response, std::exception_ptr) {
            answer(response, replyOf({500, "internal error"}));
        });

    // The desktop window's page calls the service paths from its own origin.
    const std::string servicePaths = "/(assemblyai-streaming|api/pyannote)/.*";
    http.set_post_routing_handler(
        [this](const httplib::Request& request, httplib::Response& response) {
            allowOrigin(request, response);
        });
    http.Options(
        servicePaths, [this](const httplib::Request& request, httplib::Response& response) {
            response.status = 204;
            if (allowOrigin(request, response)) {
                response.set_header("Access-Control-Allow-Methods", "GET, POST");
                response.set_header("Access-Control-Allow-Headers", "Authorization, Content-Type");
                response.set_header("Access-Control-Max-Age", "600");
            }
        });

    http.Get("/healthz", [](const httplib::Request&, httplib::Response& response) {
        answer(response, HttpReply{200, R"({"status":"ok"})"});
    });

    http.Get("/assemblyai-streaming/v3/token",
             [this](const httplib::Request& request, httplib::Response& response) {
                 answer(response, tokens_.relay(request.get_header_value("Authorization"),
                                                request.get_param_value("expires_in_seconds")));
             });

    const auto needsForm = [](const httplib::Request& request, httplib::Response& response) {
        if (request.is_multipart_form_data())
            return true;
        answer(response, replyOf({400, "expected a multipart form"}));
        return false;
    };
    http.Post("/api/pyannote/voiceprint",
              [this, needsForm](const httplib::Request& request, httplib::Response& response) {
                  if (needsForm(request, response))
                      answer(response, voiceprints_.createVoiceprint(formPart(request, "audio")));
              });
    http.Post("/api/pyannote/identify",
              [this, needsForm](const httplib::Request& request, httplib::Response& response) {
                  if (needsForm(request, response))
                      answer(response, voiceprints_.identify(formPart(request, "audio"),
                                                             formPart(request, "voiceprints")));
              });

    http.Get("/dist/(.+)", [this](const httplib::Request& request, httplib::Response& response) {
        auto file = dist_ ? dist_->openFile(request.matches[1].str())
                          : Result<OpenedFile, HttpFailure>(HttpFailure{404, "Not found"});
        if (!file)
            return answer(response, replyOf(file.error()));
        sendFile(response, file.value());
        response.set_header("Cache-Control", "no-cache");
        if (file.value().contentType != "application/json")
            response.set_header("Content-Disposition", "attachment");
    });

    http.Get(
        "/service-addresses.json", [this](const httplib::Request&, httplib::Response& response) {
            const Json addresses{{"transcriptionRestUrl", config_.transcriptionRestUrl},
                                 {"transcriptionStreamingUrl", config_.transcriptionStreamingUrl},
                                 {"makerServerUrl", ""}};
            answer(response, HttpReply{200, addresses.dump()});
            response.set_header("Cache-Control", "no-cache");
        });

    http.Get("/(.*)", [this](const httplib::Request& request, httplib::Response& response) {
        std::string path = request.matches[1].str();
        if (path.empty())
            path = "index.html";
        auto file = ui_ ? ui_->openFile(path)
                        : Result<OpenedFile, HttpFailure>(HttpFailure{404, "Not found"});
        if (!file)
            return answer(response, replyOf(file.error()));
        sendFile(response, file.value());
        response.set_header("Content-Security-Policy", contentPolicy_);
        response.set_header("X-Content-Type-Options", "nosniff");
        // Vite names the bundles by their content: they never change under one name.
        response.set_header("Cache-Control", path.rfind("assets/", 0) == 0
                                                 ? "public, max-age=31536000, immutable"
                                                 : "no-cache");
    });
}

bool MakerServer::allowOrigin(const httplib::Request& request, httplib::Response& response) const {
    const bool servicePath = request.path.rfind("/api/pyannote/", 0) == 0 ||
                             request.path.rfind("/assemblyai-streaming/", 0) == 0;
    const std::string origin = request.get_header_value("Origin");
    const auto& allowed = config_.allowedOrigins;
    if (!servicePath || std::find(allowed.begin(), allowed.end(), origin) == allowed.end())
        return false;
    response.set_header("Access-Control-Allow-Origin", origin);
    response.set_header("Vary", "Origin");
    return true;
}

Result<int, std::string> MakerServer::bind() {
    const std::string& host = config_.listenHost;
    int port = config_.listenPort;
    if (port == 0) {
        port = http_->bind_to_any_port(host);
        if (port < 0)
            return "cannot listen on " + host;
    } else if (!http_->bind_to_port(host, port)) {
        return "cannot listen on " + host + ":" + std::to_string(port);
    }
    http_->widenBacklog();
    return port;
}

void MakerServer::run() {
    http_->listen_after_bind();
}

void MakerServer::stop() {
    stopping_.store(true);
    http_->closeListeningSocket();
}

}  // namespace orvane::server
