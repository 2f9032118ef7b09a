// Stands in for the capture helper in the host's tests: started as `fake_tapcorder --out
// FOLDER`, it plays the script FOLDER/script, one step per line:
//   out TEXT      one write of TEXT to standard output (escapes \n \r \t \\ \xHH), then 40 ms
//   err TEXT      the same on standard error
//   sleep MS      waits
//   await-stop    reads standard input up to a "stop" line or its end
//   close-input   closes standard input
//   save-input    after 300 ms, writes everything read from standard input to FOLDER/input
//   save-args     writes the arguments, one per line, to FOLDER/args
//   exit N        exits with N
//   kill          ends itself with SIGKILL
// Without an exit step it exits with 0.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

namespace {

std::string unescape(const std::string& text) {
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            bytes += text[i];
            continue;
        }
        const char kind = text[++i];
        if (kind == 'n') {
            bytes += '\n';
        } else if (kind == 'r') {
            bytes += '\r';
        } else if (kind == 't') {
            bytes += '\t';
        } else if (kind == 'x' && i + 2 < text.size()) {
            bytes += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            bytes += kind;
        }
    }
    return bytes;
}

void writeAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            std::exit(3);
        done += static_cast<std::size_t>(written);
    }
}

void pause(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::string input;  // every byte read from standard input

bool readInput() {
    char buffer[256];
    const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (got <= 0)
        return false;
    input.append(buffer, static_cast<std::size_t>(got));
    return true;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 3 || std::string(argv[1]) != "--out")
        return 64;
    const std::string folder = argv[2];
    std::ifstream script(folder + "/script");
    std::string line;
    while (std::getline(script, line)) {
        const auto space = line.find(' ');
        const std::string step = line.substr(0, space);
        const std::string argument = space == std::string::npos ? "" : line.substr(space + 1);
        if (step == "out" || step == "err") {
            writeAll(step == "out" ? STDOUT_FILENO : STDERR_FILENO, unescape(argument));
            pause(40);
        } else if (step == "sleep") {
            pause(std::stoi(argument));
        } else if (step == "await-stop") {
            while (input.find("stop\n") == std::string::npos && readInput()) {
            }
        } else if (step == "close-input") {
            ::close(STDIN_FILENO);
        } else if (step == "save-input") {
            pause(300);
            ::fcntl(STDIN_FILENO, F_SETFL, O_NONBLOCK);
            while (readInput()) {
            }
            std::ofstream(folder + "/input", std::ios::binary) << input;
        } else if (step == "save-args") {
            std::ofstream args(folder + "/args");
            for (int i = 1; i < argc; ++i)
                args << argv[i] << '\n';
        } else if (step == "exit") {
            return std::stoi(argument);
        } else if (step == "kill") {
            std::raise(SIGKILL);
        }
    }
    return 0;
}
