#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "MakerServer/HttpServer.hpp"
#include "MakerServer/PyannoteClient.hpp"
#include "MakerServer/RequestLog.hpp"
#include "MakerServer/ServerConfig.hpp"
#include "MakerServer/ServerExchange.hpp"
#include "MakerServer/StaticFolder.hpp"
#include "MakerServer/TokenRelay.hpp"
#include "MakerServer/VoiceprintProxy.hpp"
#include "common/Result.hpp"

namespace orvane::server {

// The maker's server. It keeps no state between requests, so any number of instances can run
// behind one reverse proxy:
//   GET  /healthz                          → {"status":"ok"}
//   GET  /assemblyai-streaming/v3/token    → a streaming token, with the caller's API key
//   POST /api/pyannote/voiceprint|identify → the voiceprint service, with the server's key
//   GET  /dist/<file>                      → update manifest, packages, installer
//   GET  /service-addresses.json           → the service addresses the page uses
//   GET  /<file>                           → the built page, with its content policy
class MakerServer {
  public:
    // Fails when a configured folder cannot be read.
    static Result<std::unique_ptr<MakerServer>, std::string> create(ServerConfig config,
                                                                    LogSink log);
    ~MakerServer();
    MakerServer(const MakerServer&) = delete;
    MakerServer& operator=(const MakerServer&) = delete;

    // Opens the listening socket; the configured port 0 takes a free one. Returns the port.
    Result<int, std::string> bind();
    // Serves until stop(); returns once every request in progress has been answered.
    void run();
    // Callable from any thread (and before run): stops taking connections and ends job waits.
    void stop();

  private:
    MakerServer(ServerConfig config, LogSink log, std::optional<StaticFolder> ui,
                std::optional<StaticFolder> dist);
    ServerResponse answer(const ServerRequest& request) const;
    ServerResponse route(const ServerRequest& request) const;
    ServerResponse voiceprintRequest(const ServerRequest& request, bool identify) const;
    ServerResponse pageFile(const ServerRequest& request, const std::string& path) const;
    ServerResponse updateFile(const ServerRequest& request, const std::string& name) const;
    // Lets a page of an allowed origin read the answer of a service path; false otherwise.
    bool allowOrigin(const ServerRequest& request, ServerResponse& response) const;

    ServerConfig config_;
    std::optional<StaticFolder> ui_;
    std::optional<StaticFolder> dist_;
    std::atomic<bool> stopping_{false};
    std::shared_ptr<UpstreamConnections> upstreamConnections_;
    TokenRelay tokens_;
    PyannoteClient pyannote_;
    VoiceprintProxy voiceprints_;
    std::string contentPolicy_;
    HttpServer http_;
};

}  // namespace orvane::server
