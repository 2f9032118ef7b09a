#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "AudioTestFiles.hpp"
#include "ChildProcess.hpp"

namespace orvane::tapcorder::testing {

// A PulseAudio server of a test's own, shaped like the test environment's: a null sink
// "private_output" as the default output and a pipe source "private_mic", described as a
// built-in microphone, as the default source (fed through `microphoneFifo()`, s16le mono 48 kHz).
// Tests may unload its modules or stop it without touching the shared server. Stopped by its
// pid when the object goes.
class PrivateSoundServer {
  public:
    PrivateSoundServer();
    ~PrivateSoundServer();
    PrivateSoundServer(const PrivateSoundServer&) = delete;
    PrivateSoundServer& operator=(const PrivateSoundServer&) = delete;

    bool running() const { return server_ != nullptr; }
    // "PULSE_SERVER=…", for the environment of a program that should use this server.
    std::string clientEnvironment() const;
    std::string microphoneFifo() const { return (folder_.path() / "mic.fifo").string(); }
    std::string sink() const { return "private_output"; }

    // Runs `pactl ARGUMENTS` against this server; returns its exit status.
    int pactl(const std::string& arguments) const;
    // Loads the microphone (again); returns whether that worked.
    bool loadMicrophone();
    bool unloadMicrophone();
    // Ends the server (SIGTERM, by its pid) and waits for it.
    void stop();

  private:
    TemporaryFolder folder_;
    std::unique_ptr<ChildProcess> server_;
    std::string microphoneModule_;
};

}  // namespace orvane::tapcorder::testing
