#pragma once

#include <memory>
#include <string>
#include <thread>

#include "ListeningServer.hpp"

namespace orvane::server::testing {

// An HTTP server on 127.0.0.1 with a free port, serving on a thread of its own until destroyed.
class TestHttpServer {
  public:
    explicit TestHttpServer(std::size_t threads = 8);
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    // Routes are added before start().
    httplib::Server& routes() { return server_; }
    void start();
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

  private:
    ListeningServer server_;
    int port_ = 0;
    std::thread thread_;
};

}  // namespace orvane::server::testing
