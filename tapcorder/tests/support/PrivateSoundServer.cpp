/*
 * Starts a private PulseAudio or PipeWire server in a temporary folder, each daemon a
 * ChildProcess. It then adds an output sink and a microphone source through pactl, polling until
 * the server answers. Every pactl call reaches this server through the PULSE_SERVER prefix from
 * clientEnvironment. If any setup step fails, the daemons are stopped and running() reports false.
 */
#include "support/PrivateSoundServer.hpp"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

namespace orvane::tapcorder::testing {
namespace {

// Empty when the file is missing or empty.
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
    // Owner-only access, as a runtime folder is expected to have.
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    const char* kind = std::getenv("ORVANE_TEST_SOUND_SERVER");
    if (kind != nullptr && std::string(kind) == "pipewire")
        startPipeWire();
    else
        startPulseAudio();
    // On PipeWire the default sink can be set once WirePlumber has made its metadata.
    if (!waitUntil("info") ||
        pactl("load-module module-null-sink sink_name=private_output rate=48000 "
              "channels=2 >/dev/null") != 0 ||
        !waitUntil("set-default-sink private_output") || !loadMicrophone()) {
        // Stopping leaves processes_ empty, which is how running() reports the failure.
        stop();
    }
}

void PrivateSoundServer::startDaemon(const std::string& command,
                                     const std::vector<std::string>& environment) {
    // Named after the command's first word: "dbus-daemon --session …" logs to dbus-daemon.log.
    const auto log = folder_.path() / (command.substr(0, command.find(' ')) + ".log");
    // exec replaces the shell with the daemon, so the pid held is the daemon's own and SIGTERM
    // from stop reaches it.
    processes_.push_back(std::make_unique<ChildProcess>(
        std::vector<std::string>{"sh", "-c", "exec " + command + " >" + log.string() + " 2>&1"},
        environment));
}

void PrivateSoundServer::startPulseAudio() {
    const auto runtime = folder_.path() / "runtime";
    // The daemon's only configuration: the native protocol on the private socket, open to clients
    // without a cookie.
    std::ofstream(folder_.path() / "server.pa")
        << "load-module module-native-protocol-unix auth-anonymous=1 socket="
        << (runtime / "pulse" / "native").string() << "\n";
    startDaemon(
        "pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit "
        "--use-pid-file=no --log-target=stderr -F " +
            (folder_.path() / "server.pa").string(),
        // Off the session bus, where the shared server holds the server's name.
        {"HOME=" + (folder_.path() / "home").string(), "XDG_RUNTIME_DIR=" + runtime.string(),
         "DBUS_SESSION_BUS_ADDRESS=unix:path=" + (folder_.path() / "no-bus").string(), "DISPLAY="});
}

// PipeWire, WirePlumber (on a session bus of its own, which it needs) and pipewire-pulse, with
// the test environment's configuration: no hardware, only the devices made here.
void PrivateSoundServer::startPipeWire() {
    const auto runtime = folder_.path() / "runtime";
    const std::string bus = "unix:path=" + (folder_.path() / "bus").string();
    const char* environmentFolder = std::getenv("ORVANE_TEST_ENV");
    const std::vector<std::string> environment{
        "HOME=" + (folder_.path() / "home").string(),
        "XDG_CONFIG_HOME=" +
            (std::filesystem::path(environmentFolder != nullptr ? environmentFolder : "") / "home" /
             ".config")
                .string(),
        "XDG_STATE_HOME=" + (folder_.path() / "home" / "state").string(),
        "XDG_RUNTIME_DIR=" + runtime.string(),
        "PIPEWIRE_RUNTIME_DIR=" + runtime.string(),
        "DBUS_SESSION_BUS_ADDRESS=" + bus,
        "DISPLAY="};
    startDaemon("dbus-daemon --session --nofork --nopidfile --address=" + bus, environment);
    startDaemon("pipewire", environment);
    // Waits up to 10 s (100 × 100 ms) for pipewire's socket before WirePlumber and pipewire-pulse
    // start. They are started anyway if it never appears.
    for (int i = 0; i < 100 && !std::filesystem::exists(runtime / "pipewire-0"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    startDaemon("wireplumber", environment);
    startDaemon("pipewire-pulse", environment);
}

// Retries the pactl command up to 100 times, 100 ms apart, which is about 10 s, until it exits
// with 0.
bool PrivateSoundServer::waitUntil(const std::string& pactlArguments) {
    for (int i = 0; i < 100; ++i) {
        if (pactl(pactlArguments + " >/dev/null 2>&1") == 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

PrivateSoundServer::~PrivateSoundServer() {
    stop();
}

std::string PrivateSoundServer::clientEnvironment() const {
    return "PULSE_SERVER=unix:" + (folder_.path() / "runtime" / "pulse" / "native").string();
}

int PrivateSoundServer::pactl(const std::string& arguments) const {
    return runCommand(clientEnvironment() + " pactl " + arguments);
}

bool PrivateSoundServer::loadMicrophone() {
    const auto moduleFile = folder_.path() / "mic-module.txt";
    // pactl prints the new module's index. It goes to the file and is kept for unloadMicrophone.
    const int status = pactl(
        "load-module module-pipe-source source_name=private_mic file=" + microphoneFifo() +
        " format=s16le rate=48000 channels=1 source_properties=\"'device.description=\\\"Built-in "
        "Microphone\\\" device.form_factor=internal device.bus=builtin device.class=sound'\" >" +
        moduleFile.string());
    microphoneModule_ = firstLine(moduleFile);
    // Fails on a non-zero status, on a missing index, or when the default source does not take
    // within the wait.
    return status == 0 && !microphoneModule_.empty() && waitUntil("set-default-source private_mic");
}

bool PrivateSoundServer::unloadMicrophone() {
    return pactl("unload-module " + microphoneModule_) == 0;
}

void PrivateSoundServer::stop() {
    // Last started, first stopped. Each wait reaps the daemon before its ChildProcess is
    // destroyed, so that object's own wait returns at once.
    while (!processes_.empty()) {
        processes_.back()->signal(SIGTERM);
        processes_.back()->wait();
        processes_.pop_back();
    }
}

}  // namespace orvane::tapcorder::testing
