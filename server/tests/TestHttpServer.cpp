#include "TestHttpServer.hpp"

#include <stdexcept>

namespace orvane::server::testing {

TestHttpServer::TestHttpServer(std::size_t threads) {
    server_.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
}

void TestHttpServer::start() {
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0)
        throw std::runtime_error("test server cannot listen");
    server_.widenBacklog();
    thread_ = std::thread([this] { server_.listen_after_bind(); });
}

TestHttpServer::~TestHttpServer() {
    server_.closeListeningSocket();
    if (thread_.joinable())
        thread_.join();
}

}  // namespace orvane::server::testing
