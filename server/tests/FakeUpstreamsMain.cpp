// Runs the fakes of the streaming token endpoint and the voiceprint service on 127.0.0.1 until
// SIGTERM or SIGINT, printing their addresses as one JSON line:
//   maker_server_fake_upstreams [--streaming-key K] [--pyannote-key K] [--token-latency-ms N]
//                               [--threads N]
#include <pthread.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "FakePyannote.hpp"
#include "FakeStreamingService.hpp"

int main(int argc, char** argv) {
    std::string streamingKey = "test-streaming-key";
    std::string pyannoteKey = "test-pyannote-key";
    long latencyMs = 0;
    std::size_t threads = 8;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const std::string value = argv[i + 1];
        if (name == "--streaming-key")
            streamingKey = value;
        else if (name == "--pyannote-key")
            pyannoteKey = value;
        else if (name == "--token-latency-ms")
            latencyMs = std::stol(value);
        else if (name == "--threads")
            threads = std::stoul(value);
    }

    sigset_t termination;
    sigemptyset(&termination);
    sigaddset(&termination, SIGTERM);
    sigaddset(&termination, SIGINT);
    pthread_sigmask(SIG_BLOCK, &termination, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    orvane::server::testing::FakeStreamingService streaming(streamingKey, threads);
    streaming.setLatency(std::chrono::milliseconds(latencyMs));
    orvane::server::testing::FakePyannote pyannote(pyannoteKey);
    pyannote.setRunningPolls(1);
    std::printf("{\"streaming\":\"%s\",\"pyannote\":\"%s\"}\n", streaming.url().c_str(),
                pyannote.url().c_str());
    std::fflush(stdout);

    int received = 0;
    sigwait(&termination, &received);
    return 0;
}
