// Stands in for the capture helper in the event-latency benchmark: `--out FOLDER` writes
// `started`, then every 100 ms a `level` event whose `t` is the wall-clock time of writing (in
// seconds since the epoch), until "stop" or the end of standard input; then `done` and exit 0.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

namespace {

void writeLine(const std::string& line) {
    const std::string bytes = line + "\n";
    if (::write(STDOUT_FILENO, bytes.data(), bytes.size()) < 0)
        std::_Exit(1);
}

double wallClockSeconds() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration<double>(now).count();
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc < 3 || std::string(argv[1]) != "--out")
        return 1;
    std::atomic<bool> stop{false};
    std::thread input([&stop] {
        std::string line;
        while (std::getline(std::cin, line) && line != "stop") {
        }
        stop = true;
    });
    writeLine(R"({"type":"started"})");
    char buffer[128];
    while (!stop) {
        std::snprintf(buffer, sizeof buffer, R"({"type":"level","mic":0.5,"system":0.25,"t":%.6f})",
                      wallClockSeconds());
        writeLine(buffer);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    input.join();
    writeLine(R"({"type":"done","path":"none","t":0})");
    return 0;
}
