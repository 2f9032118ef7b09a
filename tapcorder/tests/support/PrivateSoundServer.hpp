#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/AudioTestFiles.hpp"
#include "support/ChildProcess.hpp"

namespace orvane::tapcorder::testing {

// A sound server of a test's own, of the test environment's kind (PulseAudio, or PipeWire with
// WirePlumber and pipewire-pulse when ORVANE_TEST_SOUND_SERVER is "pipewire") and shaped like
// its server: a null sink "private_output" as the default output and a pipe source
// "private_mic", described as a built-in microphone, as the default source (fed through
// `microphoneFifo()`, s16le mono 48 kHz). Tests may unload its modules or stop it without
// touching the shared server. Its processes are stopped by their pids when the object goes.
class PrivateSoundServer {
  public:
    PrivateSoundServer();
    ~PrivateSoundServer();
    PrivateSoundServer(const PrivateSoundServer&) = delete;
    PrivateSoundServer& operator=(const PrivateSoundServer&) = delete;

    bool running() const { return !processes_.empty(); }
    // "PULSE_SERVER=…", for the environment of a program that should use this server.
    std::string clientEnvironment() const;
    std::string microphoneFifo() const { return (folder_.path() / "mic.fifo").string(); }
    std::string sink() const { return "private_output"; }

    // Runs `pactl ARGUMENTS` against this server; returns its exit status.
    int pactl(const std::string& arguments) const;
    // Loads the microphone (again); returns whether that worked.
    bool loadMicrophone();
    bool unloadMicrophone();
    // Ends the server (SIGTERM to each of its processes by pid, the last started first) and
    // waits for it.
    void stop();

  private:
    void startPulseAudio();
    void startPipeWire();
    // Starts a daemon with its output in FILE.log in the server's folder.
    void startDaemon(const std::string& command, const std::vector<std::string>& environment);
    bool waitUntil(const std::string& pactlArguments);

    TemporaryFolder folder_;
    std::vector<std::unique_ptr<ChildProcess>> processes_;
    std::string microphoneModule_;
};

}  // namespace orvane::tapcorder::testing
