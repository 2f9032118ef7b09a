// orvane-server [--config FILE]: the maker's server. Settings come from the JSON file and from
// ORVANE_* environment variables (see ServerConfig.hpp); SIGTERM or SIGINT stop it gracefully.
#include <pthread.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <thread>

#include "MakerServer/MakerServer.hpp"

namespace {

const char* const kUsage = "usage: orvane-server [--config FILE]\n";

}  // namespace

int main(int argc, char** argv) {
    std::string configPath;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--config" && i + 1 < argc) {
            configPath = argv[++i];
        } else if (argument == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }

    auto config =
        orvane::server::loadServerConfig(configPath, orvane::server::processEnvironment());
    if (!config) {
        std::fprintf(stderr, "orvane-server: %s\n", config.error().c_str());
        return 1;
    }

    // Writing to a connection the client closed must fail the write, not end the process.
    std::signal(SIGPIPE, SIG_IGN);
    // Termination signals are taken by one thread, which stops the server; every other thread
    // inherits the blocked mask.
    sigset_t termination;
    sigemptyset(&termination);
    sigaddset(&termination, SIGTERM);
    sigaddset(&termination, SIGINT);
    pthread_sigmask(SIG_BLOCK, &termination, nullptr);

    auto server =
        orvane::server::MakerServer::create(config.value(), orvane::server::standardErrorSink());
    if (!server) {
        std::fprintf(stderr, "orvane-server: %s\n", server.error().c_str());
        return 1;
    }
    auto port = server.value()->bind();
    if (!port) {
        std::fprintf(stderr, "orvane-server: %s\n", port.error().c_str());
        return 1;
    }
    if (config.value().pyannoteApiKey.empty())
        std::fputs("orvane-server: no voiceprint service key; voiceprint requests will fail\n",
                   stderr);
    std::fprintf(stderr, "orvane-server: listening on http://%s:%d\n",
                 config.value().listenHost.c_str(), port.value());

    std::thread signals([&termination, &server] {
        int received = 0;
        sigwait(&termination, &received);
        std::fprintf(stderr, "orvane-server: stopping\n");
        server.value()->stop();
    });
    server.value()->run();
    // Ends the signal thread's wait when the server stopped for another reason.
    pthread_kill(signals.native_handle(), SIGTERM);
    signals.join();
    std::fputs("orvane-server: stopped\n", stderr);
    return 0;
}
