#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "common/Result.hpp"

namespace orvane::server {

// Everything the server is told by its operator. Read from an optional JSON file, then from
// ORVANE_* environment variables, which win. Nothing here is ever written back or logged whole.
struct ServerConfig {
    std::string listenHost = "127.0.0.1";  // listen_host, ORVANE_SERVER_HOST
    int listenPort = 8080;                 // listen_port, ORVANE_SERVER_PORT
    std::string uiDir;                     // ui_dir, ORVANE_SERVER_UI_DIR: the built page
    std::string distDir;                   // dist_dir, ORVANE_SERVER_DIST_DIR: update files

    // Upstream services.
    std::string streamingTokenUrl =
        "https://streaming.assemblyai.com";               // ORVANE_STREAMING_TOKEN_URL
    std::string pyannoteUrl = "https://api.pyannote.ai";  // ORVANE_PYANNOTE_URL
    std::string pyannoteApiKey;  // ORVANE_PYANNOTE_API_KEY, or the file pyannote_api_key_file
    std::string caCertFile;      // ca_cert_file: trusted roots for https upstreams

    // What the page is told (service-addresses.json) and what its content policy admits.
    std::string transcriptionRestUrl =
        "https://api.assemblyai.com";  // ORVANE_TRANSCRIPTION_API_URL
    std::string transcriptionStreamingUrl =
        "wss://streaming.assemblyai.com";  // ORVANE_TRANSCRIPTION_STREAMING_URL

    // Pages of other origins allowed to call the token and voiceprint paths (the desktop
    // window's page). allowed_origins, ORVANE_SERVER_ALLOWED_ORIGINS: separated by commas.
    std::vector<std::string> allowedOrigins{"orvane://localhost"};

    // Limits.
    std::size_t maxBodyBytes =
        512u * 1024u * 1024u;   // max_body_bytes, ORVANE_SERVER_MAX_BODY_BYTES
    std::size_t threads = 256;  // threads, ORVANE_SERVER_THREADS: service requests at once
    std::chrono::milliseconds upstreamTimeout{30'000};  // upstream_timeout_ms
    std::chrono::milliseconds jobPollInterval{2'000};   // job_poll_interval_ms
    std::chrono::milliseconds jobTimeout{600'000};      // job_timeout_ms

    // What one client may cost.
    std::chrono::milliseconds headerTimeout{10'000};  // header_timeout_ms: a request's header
    std::chrono::milliseconds bodyTimeout{30'000};    // body_timeout_ms: each 64 KB of a body
    std::chrono::milliseconds idleTimeout{75'000};    // idle_timeout_ms: a kept-alive connection
    std::size_t connectionsPerAddress = 1024;         // max_connections_per_address (0: no cap)
};

using Environment = std::map<std::string, std::string>;

// Reads the configuration: the file at `configPath` (none when empty), then the environment.
// An unknown key, a value of the wrong kind or an unusable address is an error naming it.
Result<ServerConfig, std::string> loadServerConfig(const std::string& configPath,
                                                   const Environment& environment);

// The process environment as a map, for loadServerConfig.
Environment processEnvironment();

}  // namespace orvane::server
