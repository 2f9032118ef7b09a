/*
 * Tests PulseAudioDeviceLayer, through the device commands, against the live sound server of the
 * test environment; ORVANE_TEST_MIC names the microphone source. Recording forks a real recording
 * program (parecord or pw-record) to put the microphone in use. The helpers build a fresh layer
 * for each query, and waitForMicrophoneInUse polls until the server reports the expected state.
 * The last two tests point the layer at a socket path with nothing behind it, then at a listener
 * that never answers, to check error texts and that the queries give up.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QJsonArray>
#include <QJsonObject>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "native_recorder/AudioDeviceQueries.hpp"
#include "native_recorder/PulseAudioDeviceLayer.hpp"

// The device commands on the test environment's sound server (tools/with-test-env, PulseAudio or
// PipeWire): a null sink as the system output and a pipe source described as the built-in
// microphone, the default source.

namespace orvane {
namespace {

using namespace std::chrono_literals;

// An unset variable gives an empty string, so callers can compare with == and call empty() without
// a null check.
std::string environmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? "" : value;
}

class PulseAudioDevicesTest : public ::testing::Test {
  protected:
    // Outside the environment the test fails instead of skipping, so a missing environment cannot
    // pass unnoticed.
    void SetUp() override {
        if (environmentValue("ORVANE_TEST_MIC").empty())
            FAIL() << "run inside tools/with-test-env";
    }
};

// A program that records from a source until it is stopped.
class Recording {
  public:
    // The child runs the command through execvp, which searches PATH. If exec fails, the child
    // exits with 127 and the microphone never comes into use.
    explicit Recording(const std::vector<std::string>& command) {
        pid_ = ::fork();
        if (pid_ == 0) {
            std::vector<char*> arguments;
            for (const auto& argument : command)
                arguments.push_back(const_cast<char*>(argument.c_str()));
            arguments.push_back(nullptr);
            ::execvp(arguments[0], arguments.data());
            ::_exit(127);
        }
    }
    // pid_ is -1 only when fork failed. SIGTERM followed by waitpid reaps the program, so its
    // stream has ended before the next check.
    ~Recording() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }
    // Copying is deleted: a copy would signal and wait for the same process a second time.
    Recording(const Recording&) = delete;
    Recording& operator=(const Recording&) = delete;

    pid_t pid() const { return pid_; }

  private:
    pid_t pid_ = -1;
};

// Builds a new layer for each call, with no explicit server address, a 1 s timeout and the given
// own processes. A failed query counts as not in use.
bool microphoneInUse(const std::vector<std::int64_t>& ownProcesses = {}) {
    PulseAudioDeviceLayer layer(std::nullopt, 1s, ownProcesses);
    const auto result = isMicrophoneInUse(layer);
    return result && result.value().toBool();
}

// Whether the device list shows the microphone (its only input) as running.
bool microphoneListedRunning(const std::vector<std::int64_t>& ownProcesses = {}) {
    // A failed list counts as not running.
    PulseAudioDeviceLayer layer(std::nullopt, 1s, ownProcesses);
    const auto devices = allInputDevices(layer);
    return devices && devices.value()
                          .toArray()
                          .first()
                          .toObject()
                          .value(QStringLiteral("is_running"))
                          .toBool();
}

// Polls every 50 ms for up to 5 s and returns false if the expected state never comes.
bool waitForMicrophoneInUse(bool expected, const std::vector<std::int64_t>& ownProcesses = {}) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (microphoneInUse(ownProcesses) != expected) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

// Exactly one input device means the null sink's monitor source is not listed. The id must be a
// JSON number and is_running a boolean.
TEST_F(PulseAudioDevicesTest, ListsTheMicrophoneAndNoMonitor) {
    PulseAudioDeviceLayer layer;
    const auto devices = allInputDevices(layer);
    ASSERT_TRUE(devices) << devices.error().toStdString();
    const QJsonArray list = devices.value().toArray();
    ASSERT_EQ(list.size(), 1) << "only the microphone is an input device";
    const QJsonObject microphone = list.first().toObject();
    EXPECT_EQ(microphone.value(QStringLiteral("name")).toString(),
              QStringLiteral("Built-in Microphone"));
    EXPECT_EQ(microphone.value(QStringLiteral("channel_count")).toInt(), 1);
    EXPECT_TRUE(microphone.value(QStringLiteral("id")).isDouble());
    EXPECT_TRUE(microphone.value(QStringLiteral("is_running")).isBool());

    const auto name = inputDeviceName(layer);
    ASSERT_TRUE(name) << name.error().toStdString();
    EXPECT_EQ(name.value().toString(), QStringLiteral("Built-in Microphone"));
}

// A call application records through the PulseAudio protocol, or on PipeWire possibly through
// PipeWire's own, with the microphone named or as the default source.
TEST_F(PulseAudioDevicesTest, MicrophoneInUseWhileAnotherProgramRecordsFromIt) {
    const std::string microphone = environmentValue("ORVANE_TEST_MIC");
    // Covers both a named microphone and the default source. On PipeWire, the same pair is
    // repeated with pw-record.
    std::vector<std::vector<std::string>> programs{
        {"parecord", "--device=" + microphone, "--raw", "/dev/null"},
        {"parecord", "--raw", "/dev/null"}};
    if (environmentValue("ORVANE_TEST_SOUND_SERVER") == "pipewire") {
        programs.push_back({"pw-record", "--target", microphone, "/dev/null"});
        programs.push_back({"pw-record", "/dev/null"});
    }
    for (const auto& program : programs) {
        SCOPED_TRACE(program.size() > 2 ? program[0] + " " + program[1] : program[0]);
        // If the previous program's stream lingered, this precondition fails, and the failure
        // names that program.
        ASSERT_TRUE(waitForMicrophoneInUse(false)) << "the microphone is in use before";
        {
            // The inner scope ends the program before the last check, which expects the microphone
            // to become free.
            Recording call(program);
            EXPECT_TRUE(waitForMicrophoneInUse(true));
            EXPECT_TRUE(microphoneListedRunning());
        }
        EXPECT_TRUE(waitForMicrophoneInUse(false));
    }
}

// The application's own capture must not hide the end of a call: its streams leave the
// microphone free, another program's stream beside them does not.
TEST_F(PulseAudioDevicesTest, OwnProcessesStreamsLeaveTheMicrophoneFree) {
    const std::vector<std::string> recordMicrophone{
        "parecord", "--device=" + environmentValue("ORVANE_TEST_MIC"), "--raw", "/dev/null"};
    ASSERT_TRUE(waitForMicrophoneInUse(false)) << "the microphone is in use before the test";
    Recording ours(recordMicrophone);
    // This test process and the forked recorder stand in for the application's own capture.
    const std::vector<std::int64_t> own{::getpid(), ours.pid()};
    ASSERT_TRUE(waitForMicrophoneInUse(true));
    // With only own streams open, the microphone counts as free.
    EXPECT_FALSE(microphoneInUse(own));
    {
        Recording call(recordMicrophone);
        // Another program's stream makes the microphone in use, even beside the own ones.
        EXPECT_TRUE(waitForMicrophoneInUse(true, own));
        EXPECT_TRUE(microphoneListedRunning(own));
    }
    EXPECT_TRUE(waitForMicrophoneInUse(false, own));
    // Without the own list, the remaining recorder counts again. This shows that the list, not the
    // stream's end, freed the microphone.
    EXPECT_TRUE(microphoneInUse());
}

TEST(PulseAudioWithoutServer, EveryCommandFailsWithAnErrorText) {
    // A "unix:" socket path in a folder that does not exist, so no server can be reached.
    const std::string missing =
        "unix:" +
        (std::filesystem::temp_directory_path() / "orvane-no-sound-server" / "native").string();
    PulseAudioDeviceLayer layer(missing);
    const auto inUse = isMicrophoneInUse(layer);
    ASSERT_FALSE(inUse);
    // Only the prefix and the minus sign are fixed, because the status code depends on how the
    // connection fails.
    EXPECT_TRUE(inUse.error().startsWith(QStringLiteral("Failed to get default input device: -")))
        << inUse.error().toStdString();
    const auto name = inputDeviceName(layer);
    ASSERT_FALSE(name);
    EXPECT_TRUE(name.error().startsWith(QStringLiteral("Failed to get default input device: -")));
    const auto devices = allInputDevices(layer);
    ASSERT_FALSE(devices);
    // The list fails at its size step, the first step that asks the server.
    EXPECT_TRUE(devices.error().startsWith(QStringLiteral("Failed to get devices list size: -")))
        << devices.error().toStdString();
}

TEST(PulseAudioWithoutServer, AServerThatNeverAnswersIsAnErrorNotAHang) {
    // A socket that accepts connections and never says a word.
    const auto path = std::filesystem::temp_directory_path() /
                      ("orvane-silent-server-" + std::to_string(::getpid()));
    std::filesystem::remove(path);
    // listen queues connections with nothing to accept them, so the client connects but never gets
    // an answer.
    const int silent = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // snprintf cuts a path longer than sun_path and always ends it with a null byte.
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(silent, 4), 0);

    const auto began = std::chrono::steady_clock::now();
    // A 300 ms timeout. Both queries together must still finish well below the 5 s bound.
    PulseAudioDeviceLayer layer("unix:" + path.string(), 300ms);
    const auto inUse = isMicrophoneInUse(layer);
    const auto devices = allInputDevices(layer);
    // The time covers both queries on the silent server.
    const auto took = std::chrono::steady_clock::now() - began;
    ::close(silent);
    std::filesystem::remove(path);

    ASSERT_FALSE(inUse);
    EXPECT_EQ(inUse.error(), QStringLiteral("Failed to get default input device: -8"));
    ASSERT_FALSE(devices);
    EXPECT_EQ(devices.error(), QStringLiteral("Failed to get devices list size: -8"));
    EXPECT_LT(took, 5s) << "the queries must give up on a server that does not answer";
}

}  // namespace
}  // namespace orvane
