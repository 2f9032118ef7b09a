#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "MakerServer/RequestLog.hpp"
#include "MakerServer/ServerExchange.hpp"
#include "common/Result.hpp"

namespace orvane::server {

// What one client may cost the server.
struct ClientLimits {
    std::size_t maxBodyBytes = 512u * 1024u * 1024u;  // larger bodies: 413
    std::size_t bodyMemoryBytes = 64 * 1024;          // beyond this a body goes to a file
    std::string temporaryFolder;                      // where such files are made
    std::chrono::milliseconds headerTimeout{10'000};  // from a request's first byte to its end
    std::chrono::milliseconds bodyTimeout{30'000};    // for each 64 KB of a body
    std::chrono::milliseconds idleTimeout{75'000};    // a kept-alive connection's wait
    std::chrono::milliseconds sendTimeout{60'000};    // for each piece of an answer
    std::size_t connectionsPerAddress = 1024;         // 0: no cap
};

// How requests are answered, apart from how they travel.
struct RequestHandling {
    // True when answering may wait on another service: such requests are answered on worker
    // threads, so that waiting never holds up other connections.
    std::function<bool(const ServerRequest&)> waits;
    std::function<ServerResponse(const ServerRequest&)> answer;
};

// An event-driven HTTP/1.1 server: connections cost memory, not threads. A few threads carry
// every connection; `workerThreads` more answer the requests that wait on other services.
class HttpServer {
  public:
    HttpServer(ClientLimits limits, RequestHandling handling, LogSink log,
               std::size_t workerThreads);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Opens the listening socket; port 0 takes a free one. Returns the port.
    Result<int, std::string> bind(const std::string& host, int port);
    // Serves until stop(); returns once every request in progress has been answered.
    void run();
    // Callable from any thread (and before run): stops taking connections, closes idle ones and
    // lets requests in progress finish.
    void stop();

  private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace orvane::server
