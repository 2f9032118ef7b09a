/*
 * Starts a PulseAudio server as a child process, with its own home, runtime directory and
 * configuration in a temporary folder, so tests can change its devices without affecting other
 * servers. The constructor polls until pactl can reach the socket, then adds a null sink and a
 * pipe-source microphone and makes both the defaults. If any step fails it stops the server, and
 * running() then reports false. Every pactl call runs through runCommand with clientEnvironment()
 * prefixed, so it reaches this server's socket only.
 */
#include "PrivateSoundServer.hpp"

#include <chrono>
#include <csignal>
#include <fstream>
#include <iterator>
#include <thread>

namespace orvane::tapcorder::testing {
namespace {

// Returns an empty string when the file is missing or empty, which loadMicrophone treats as
// failure.
std::string firstLine(const std::filesystem::path& path) {
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

}  // namespace

PrivateSoundServer::PrivateSoundServer() {
    const auto runtime = folder_.path() / "runtime";
    std::filesystem::create_directories(runtime / "pulse");
    std::filesystem::create_directories(folder_.path() / "home");
    // The runtime directory is limited to owner permissions (0700).
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    // The only protocol module listens on a socket in this private runtime directory, and
    // anonymous authentication means clients need no cookie file.
    std::ofstream(folder_.path() / "server.pa")
        << "load-module module-native-protocol-unix auth-anonymous=1 socket="
        << (runtime / "pulse" / "native").string() << "\n";
    // "-n" skips the default startup script, so only server.pa is loaded. Not daemonizing keeps
    // the server a child that signal and wait can act on, and the idle and exit flags keep it
    // alive until stop.
    server_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
                                 "--disallow-exit", "--use-pid-file=no",
                                 "--log-target=newfile:" + (folder_.path() / "server.log").string(),
                                 "-F", (folder_.path() / "server.pa").string()},
        // Off the session bus, where the shared server holds the server's name.
        std::vector<std::string>{
            "HOME=" + (folder_.path() / "home").string(), "XDG_RUNTIME_DIR=" + runtime.string(),
            "DBUS_SESSION_BUS_ADDRESS=unix:path=" + (folder_.path() / "no-bus").string(),
            "DISPLAY="});
    bool answered = false;
    // Up to 100 tries 100 ms apart, about 10 s in all, for the socket to start answering.
    for (int i = 0; i < 100 && !answered; ++i) {
        answered = pactl("info >/dev/null 2>&1") == 0;
        if (!answered)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // The conditions short-circuit, so setup stops at the first failing step and later steps never
    // run against a half-configured server.
    if (!answered ||
        pactl("load-module module-null-sink sink_name=private_output rate=48000 "
              "channels=2 >/dev/null") != 0 ||
        pactl("set-default-sink private_output") != 0 || !loadMicrophone()) {
        stop();
    }
}

PrivateSoundServer::~PrivateSoundServer() {
    stop();
}

// The socket path must match the one written into server.pa.
std::string PrivateSoundServer::clientEnvironment() const {
    return "PULSE_SERVER=unix:" + (folder_.path() / "runtime" / "pulse" / "native").string();
}

// The command is a shell line, so arguments may carry redirections, and the environment assignment
// applies to that single pactl.
int PrivateSoundServer::pactl(const std::string& arguments) const {
    return runCommand(clientEnvironment() + " pactl " + arguments);
}

bool PrivateSoundServer::loadMicrophone() {
    const auto moduleFile = folder_.path() / "mic-module.txt";
    // load-module prints the new module's index, which is redirected into moduleFile. The nested
    // quoting keeps the source properties as one argument through both the shell and PulseAudio.
    const int status = pactl(
        "load-module module-pipe-source source_name=private_mic file=" + microphoneFifo() +
        " format=s16le rate=48000 channels=1 source_properties=\"'device.description=\\\"Built-in "
        "Microphone\\\" device.form_factor=internal device.bus=builtin device.class=sound'\" >" +
        moduleFile.string());
    // Kept so that unloadMicrophone can remove this same module later.
    microphoneModule_ = firstLine(moduleFile);
    return status == 0 && !microphoneModule_.empty() &&
           pactl("set-default-source private_mic") == 0;
}

bool PrivateSoundServer::unloadMicrophone() {
    return pactl("unload-module " + microphoneModule_) == 0;
}

// Returns at once when already stopped, so calling it again, as the destructor does after a failed
// setup, is harmless.
void PrivateSoundServer::stop() {
    if (!server_)
        return;
    server_->signal(SIGTERM);
    server_->wait();
    // Resetting the pointer is what makes running() report false.
    server_.reset();
}

}  // namespace orvane::tapcorder::testing
