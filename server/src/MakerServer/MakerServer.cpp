/*
 * Routes each HTTP request of the server: service paths go to the streaming-token relay and the
 * voiceprint proxy, and /dist/ and page paths are answered from two optional static folders. A few
 * fixed paths are answered inline. create opens the folders first, so the constructor only wires
 * members together, and HttpServer calls answer for each request, which routes and then adds
 * cross-origin headers. Members are built in their declaration order, so config_, stopping_ and
 * the shared upstream connection pool exist before the clients that read them, and http_ comes
 * last. stop sets stopping_ before stopping http_, so voiceprint jobs waiting on the service give
 * up.
 */
#include "MakerServer/MakerServer.hpp"

#include <algorithm>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "MakerServer/FileAnswer.hpp"
#include "MakerServer/MultipartForm.hpp"
#include "common/ContentPolicy.hpp"

namespace orvane::server {
namespace {

using Json = nlohmann::json;

// Matches only at the start of the path (rfind from position 0), so "/x/api/pyannote/" is not a
// service path. Only these paths get preflight answers and cross-origin headers.
bool isServicePath(const std::string& path) {
    return path.rfind("/api/pyannote/", 0) == 0 || path.rfind("/assemblyai-streaming/", 0) == 0;
}

// One set of kept-alive upstream connections per server: they close when the server goes.
UpstreamOptions upstreamOptions(const ServerConfig& config,
                                const std::shared_ptr<UpstreamConnections>& connections) {
    UpstreamOptions options;
    options.connections = connections;
    // The one timeout and CA file of the configuration apply to every upstream call: the token
    // relay, the service API and presigned uploads alike.
    options.timeout = config.upstreamTimeout;
    options.caCertFile = config.caCertFile;
    return options;
}

PyannoteSettings pyannoteSettings(const ServerConfig& config,
                                  const std::shared_ptr<UpstreamConnections>& connections) {
    return PyannoteSettings{config.pyannoteUrl, config.pyannoteApiKey,
                            upstreamOptions(config, connections), config.jobPollInterval,
                            config.jobTimeout};
}

ClientLimits clientLimits(const ServerConfig& config) {
    ClientLimits limits;
    limits.maxBodyBytes = config.maxBodyBytes;
    // Request bodies spill into the system's temporary folder; temp_directory_path throws
    // std::filesystem::filesystem_error when it cannot determine one.
    limits.temporaryFolder = std::filesystem::temp_directory_path().string();
    limits.headerTimeout = config.headerTimeout;
    limits.bodyTimeout = config.bodyTimeout;
    limits.idleTimeout = config.idleTimeout;
    limits.connectionsPerAddress = config.connectionsPerAddress;
    return limits;
}

Result<std::optional<StaticFolder>, std::string> openOptionalFolder(const std::string& folder,
                                                                    const std::string& name) {
    // An empty path means the folder is not configured: this succeeds with no folder, and the
    // routes that use it then answer 404.
    if (folder.empty())
        return std::optional<StaticFolder>();
    auto opened = StaticFolder::open(folder);
    // The error names the setting, e.g. "ui_dir: " followed by the open error, so the operator can
    // tell which folder failed.
    if (!opened)
        return name + ": " + opened.error();
    return std::optional<StaticFolder>(std::move(opened.value()));
}

ServerResponse failure(const HttpFailure& failure) {
    return ServerResponse::of(replyOf(failure));
}

// Compressed copies made when the page is built, beside each file: the best one the client
// takes is sent in its place.
const struct {
    // The token matched against Accept-Encoding and sent as Content-Encoding; the list's order, br
    // before gzip, is the order of preference.
    const char* encoding;
    const char* suffix;
} kPrecompressed[] = {{"br", ".br"}, {"gzip", ".gz"}};

}  // namespace

Result<std::unique_ptr<MakerServer>, std::string> MakerServer::create(ServerConfig config,
                                                                      LogSink log) {
    // Both folders are opened before the object exists, so a bad folder fails create with a text
    // instead of leaving a half-built server.
    auto ui = openOptionalFolder(config.uiDir, "ui_dir");
    if (!ui)
        return ui.error();
    auto dist = openOptionalFolder(config.distDir, "dist_dir");
    if (!dist)
        return dist.error();
    // make_unique cannot reach the private constructor, hence the plain new.
    return std::unique_ptr<MakerServer>(new MakerServer(
        std::move(config), std::move(log), std::move(ui.value()), std::move(dist.value())));
}

// Members initialise in their declaration order in the class, not in this list's order: config_
// comes first because later members read it, pyannote_ keeps a reference to stopping_,
// voiceprints_ uses pyannote_, and http_ is built last with handlers that call back into the
// finished object.
MakerServer::MakerServer(ServerConfig config, LogSink log, std::optional<StaticFolder> ui,
                         std::optional<StaticFolder> dist)
    : config_(std::move(config)),
      ui_(std::move(ui)),
      dist_(std::move(dist)),
      upstreamConnections_(makeUpstreamConnections()),
      tokens_(config_.streamingTokenUrl, upstreamOptions(config_, upstreamConnections_)),
      pyannote_(pyannoteSettings(config_, upstreamConnections_), stopping_),
      voiceprints_(pyannote_),
      contentPolicy_(contentSecurityPolicy(
          {originOf(config_.transcriptionRestUrl), originOf(config_.transcriptionStreamingUrl)})),
      http_(clientLimits(config_),
            RequestHandling{[](const ServerRequest& request) {
                                // Tells HttpServer which requests are service calls: any method
                                // but OPTIONS on a service path.
                                return request.method != "OPTIONS" && isServicePath(request.path);
                            },
                            [this](const ServerRequest& request) { return answer(request); }},
            std::move(log), config_.threads) {}

// Stopping first ends job polls and the listener before any member, beginning with http_, is
// destroyed.
MakerServer::~MakerServer() {
    stop();
}

ServerResponse MakerServer::answer(const ServerRequest& request) const {
    // Cross-origin headers are added after routing, so an allowed page can also read failures such
    // as a 400 or a relayed 502.
    ServerResponse response = route(request);
    allowOrigin(request, response);
    return response;
}

ServerResponse MakerServer::route(const ServerRequest& request) const {
    const std::string& path = request.path;
    // HEAD is routed exactly like GET.
    const bool get = request.method == "GET" || request.method == "HEAD";

    // The desktop window's page calls the service paths from its own origin.
    if (request.method == "OPTIONS" && isServicePath(path)) {
        ServerResponse response;
        response.status = 204;
        // A preflight from an origin not on the list still gets 204, but without the Allow headers
        // the browser refuses the real request.
        if (allowOrigin(request, response)) {
            response.setHeader("Access-Control-Allow-Methods", "GET, POST");
            response.setHeader("Access-Control-Allow-Headers", "Authorization, Content-Type");
            // The browser may reuse this preflight answer for 600 seconds.
            response.setHeader("Access-Control-Max-Age", "600");
        }
        return response;
    }
    if (get && path == "/healthz")
        return ServerResponse::of(HttpReply{200, R"({"status":"ok"})"});
    if (get && path == "/assemblyai-streaming/v3/token")
        return ServerResponse::of(tokens_.relay(request.header("Authorization"),
                                                request.queryValue("expires_in_seconds")));
    if (request.method == "POST" && path == "/api/pyannote/voiceprint")
        return voiceprintRequest(request, false);
    if (request.method == "POST" && path == "/api/pyannote/identify")
        return voiceprintRequest(request, true);
    // The size check leaves a bare "/dist/" to the page folder; "/dist/latest.json" becomes the
    // name "latest.json" in the dist folder.
    if (get && path.rfind("/dist/", 0) == 0 && path.size() > 6)
        return updateFile(request, path.substr(6));
    if (get && path == "/service-addresses.json") {
        const Json addresses{{"transcriptionRestUrl", config_.transcriptionRestUrl},
                             {"transcriptionStreamingUrl", config_.transcriptionStreamingUrl},
                             {"makerServerUrl", ""}};
        ServerResponse response = ServerResponse::of(HttpReply{200, addresses.dump()});
        // Clients revalidate each time, so changed addresses in the configuration reach the page
        // on its next load.
        response.setHeader("Cache-Control", "no-cache");
        return response;
    }
    // Last among the GET routes, so every fixed path above wins over a page file of the same name;
    // "/" maps to index.html and "/app.js" to "app.js".
    if (get && !path.empty() && path.front() == '/')
        return pageFile(request, path.size() == 1 ? "index.html" : path.substr(1));
    return failure({404, "Not found"});
}

ServerResponse MakerServer::voiceprintRequest(const ServerRequest& request, bool identify) const {
    // A missing or non-multipart Content-Type is the client's fault: 400 before the body is read.
    const auto boundary = formBoundary(request.header("Content-Type"));
    if (!boundary)
        return failure({400, "expected a multipart form"});
    auto form = readForm(request.body, *boundary);
    if (!form)
        return failure({400, form.error()});
    // A missing field becomes nullopt and the proxy decides whether it is required; a found part
    // is a BodyPart copy, which shares the body's storage instead of copying bytes.
    const auto part = [&form](const std::string& name) -> std::optional<BodyPart> {
        const auto found = form.value().find(name);
        if (found == form.value().end())
            return std::nullopt;
        return found->second;
    };
    // Creating a voiceprint needs only the audio; identify also passes the voiceprints field.
    if (!identify)
        return ServerResponse::of(voiceprints_.createVoiceprint(part("audio")));
    return ServerResponse::of(voiceprints_.identify(part("audio"), part("voiceprints")));
}

ServerResponse MakerServer::updateFile(const ServerRequest& request,
                                       const std::string& name) const {
    // With no dist folder configured, every /dist/ path answers 404.
    auto file = dist_ ? dist_->openFile(name)
                      : Result<OpenedFile, HttpFailure>(HttpFailure{404, "Not found"});
    if (!file)
        return failure(file.error());
    ServerResponse response = fileAnswer(request, file.value());
    response.setHeader("Cache-Control", "no-cache");
    // Everything but JSON, such as packages and the installer, is marked as a download; the JSON
    // manifest stays readable inline.
    if (file.value().contentType != "application/json")
        response.setHeader("Content-Disposition", "attachment");
    return response;
}

ServerResponse MakerServer::pageFile(const ServerRequest& request, const std::string& path) const {
    if (!ui_)
        return failure({404, "Not found"});
    // The uncompressed file must exist: a .br or .gz file alone is never served for its plain
    // name.
    auto file = ui_->openFile(path);
    if (!file)
        return failure(file.error());
    std::string encoding;
    const std::string accepted = request.header("Accept-Encoding");
    for (const auto& variant : kPrecompressed) {
        if (!acceptsEncoding(accepted, variant.encoding))
            continue;
        // A variant is used only when the client accepts it and its file exists; a failed open
        // just tries the next one.
        if (auto compressed = ui_->openFile(path + variant.suffix)) {
            // The compressed file keeps the original's type, so "app.js.br" is still sent with the
            // script's type and Content-Encoding br.
            compressed.value().contentType = file.value().contentType;
            file = std::move(compressed);
            encoding = variant.encoding;
            break;
        }
    }
    ServerResponse response = fileAnswer(request, file.value());
    // Content-Encoding is added only to a 200 answer; Vary is set either way because which file is
    // sent depends on Accept-Encoding.
    if (!encoding.empty() && response.status == 200)
        response.setHeader("Content-Encoding", encoding);
    response.setHeader("Vary", "Accept-Encoding");
    response.setHeader("Content-Security-Policy", contentPolicy_);
    response.setHeader("X-Content-Type-Options", "nosniff");
    // Vite names the bundles by their content: they never change under one name.
    response.setHeader("Cache-Control", path.rfind("assets/", 0) == 0
                                            ? "public, max-age=31536000, immutable"
                                            : "no-cache");
    return response;
}

bool MakerServer::allowOrigin(const ServerRequest& request, ServerResponse& response) const {
    const std::string origin = request.header("Origin");
    const auto& allowed = config_.allowedOrigins;
    // Only service paths can be read across origins, and only for an Origin listed exactly in
    // allowedOrigins; page files never get these headers.
    if (!isServicePath(request.path) ||
        std::find(allowed.begin(), allowed.end(), origin) == allowed.end())
        return false;
    // The request's own origin is echoed rather than a wildcard, and Vary: Origin keeps shared
    // caches from handing one origin's answer to another.
    response.setHeader("Access-Control-Allow-Origin", origin);
    response.setHeader("Vary", "Origin");
    return true;
}

Result<int, std::string> MakerServer::bind() {
    return http_.bind(config_.listenHost, config_.listenPort);
}

void MakerServer::run() {
    http_.run();
}

void MakerServer::stop() {
    // The flag is set before http_ stops, so requests waiting in the voiceprint client give up
    // within one sleep step and run can return.
    stopping_.store(true);
    http_.stop();
}

}  // namespace orvane::server
