/*
 * Runs the built tapcorder binary against a private sound server. The fixture starts the server
 * with a 1000 Hz tone played into its sink and a parecord client reading the sink's monitor. One
 * test removes and then restores the microphone during a recording, and checks the M4A's length
 * and which tone is heard in each period. The other test stops the server and checks the error
 * line and its timing, and that the WAV header and the M4A length match the data captured. Both
 * tests are skipped when the server does not start.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>

#include "TapcorderKit/M4AWriter.hpp"
#include "support/AudioTestFiles.hpp"
#include "support/ChildProcess.hpp"
#include "support/MicrophoneFeeder.hpp"
#include "support/PrivateSoundServer.hpp"

// The real tapcorder binary on a sound server of the test's own, whose microphone is
// unplugged and plugged back in, or which goes away altogether.

namespace orvane::tapcorder {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::ChildProcess;
using testing::meanSquare;
using testing::PrivateSoundServer;
using testing::slice;
using testing::toneShare;

// Path of the binary under test, supplied as a macro by the build.
const char* const binary = TAPCORDER_BINARY;

// Parses the number after "key": with atof, and a missing key gives -1. For example, {"t":3.2}
// with key t gives 3.2.
double numberField(const std::string& line, const std::string& key) {
    const std::string marker = "\"" + key + "\":";
    const auto start = line.find(marker);
    return start == std::string::npos ? -1 : std::atof(line.c_str() + start + marker.size());
}

// The server, a tone played to its output the whole time, and a listener that keeps the null
// sink rendering just in time (as a call application would).
class OwnServer : public ::testing::Test {
  protected:
    void SetUp() override {
        std::signal(SIGPIPE, SIG_IGN);  // the microphone's feeder outlives its FIFO's reader
        // GTEST_SKIP in SetUp skips the test body, but TearDown still runs with null client
        // pointers, which is why it checks them.
        if (!server_.running())
            GTEST_SKIP() << "the sound server did not start";
        const auto tone = folder_.path() / "tone1000.wav";
        testing::writeStereoToneWav(tone, 48000, 30, 1000, 1000);
        // Every client gets the server's environment, so it connects to this server.
        const std::vector<std::string> environment{server_.clientEnvironment()};
        listener_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{"parecord", "--latency-msec=20", "--raw",
                                     "--device=" + server_.sink() + ".monitor", "/dev/null"},
            environment);
        player_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{"paplay", "--latency-msec=20", "--device=" + server_.sink(),
                                     tone.string()},
            environment);
        // Gives the player and listener half a second to get going before a test starts the
        // helper.
        std::this_thread::sleep_for(500ms);
    }
    void TearDown() override {
        // The second test calls this early, before stopping the server, so each client may be sent
        // SIGTERM twice.
        for (auto* client : {player_.get(), listener_.get()}) {
            if (client != nullptr)
                client->signal(SIGTERM);
        }
    }

    std::unique_ptr<ChildProcess> startHelper(const std::filesystem::path& target) {
        return std::make_unique<ChildProcess>(
            std::vector<std::string>{binary, "--out", target.string()},
            std::vector<std::string>{server_.clientEnvironment()});
    }

    testing::TemporaryFolder folder_;
    PrivateSoundServer server_;
    std::unique_ptr<ChildProcess> listener_;
    std::unique_ptr<ChildProcess> player_;
};

TEST_F(OwnServer, AMicrophoneUnpluggedAndPluggedBackInKeepsTheRecordingWhole) {
    // A 440 Hz tone at 48000 Hz, fed into the microphone's FIFO.
    auto microphone =
        std::make_unique<testing::MicrophoneFeeder>(server_.microphoneFifo(), 48000, 440, 0.5);
    const auto target = folder_.path() / "rec";
    auto helper = startHelper(target);
    ASSERT_EQ(helper->nextLine(), "{\"type\":\"started\"}");
    const auto started = Clock::now();

    // Timeline from started: unplug at 2 s, plug back in with a 660 Hz tone at 4.5 s, stop at 7.5
    // s.
    std::this_thread::sleep_until(started + 2s);
    ASSERT_TRUE(server_.unloadMicrophone());
    microphone.reset();
    std::this_thread::sleep_until(started + 4500ms);
    ASSERT_TRUE(server_.loadMicrophone());
    microphone =
        std::make_unique<testing::MicrophoneFeeder>(server_.microphoneFifo(), 48000, 660, 0.5);
    std::this_thread::sleep_until(started + 7500ms);
    helper->writeInput("stop\n");
    // The wall time up to the stop is the expected length of the recording.
    const double wallSeconds = std::chrono::duration<double>(Clock::now() - started).count();

    const auto lines = helper->remainingLines();
    EXPECT_EQ(helper->wait(), 0);
    const std::string errorText = helper->errorText();
    // Standard error must report both rebuilds: first without a microphone, then with it.
    EXPECT_NE(errorText.find("capture rebuilt without a microphone\n"), std::string::npos)
        << errorText;
    EXPECT_NE(errorText.find("capture rebuilt\n"), std::string::npos) << errorText;
    ASSERT_GE(lines.size(), 2u);
    ASSERT_EQ(lines.back().rfind("{\"type\":\"done\",", 0), 0u) << lines.back();
    // The time goes on while the microphone is away.
    double tWhileAway = 0;
    // Takes the t of the first line at index 40 or later, checking that the time kept counting
    // while the microphone was away.
    for (std::size_t i = 0; i < lines.size() && tWhileAway == 0; ++i) {
        if (i >= 40)  // about 4 s after the start
            tWhileAway = numberField(lines[i], "t");
    }
    EXPECT_GT(tWhileAway, 3.0);

    const auto audio = testing::decodeAudioFile(target / "audio.m4a");
    ASSERT_EQ(audio.error, "");
    ASSERT_EQ(audio.channels.size(), 2u);
    const int rate = audio.sampleRate;
    const double seconds = static_cast<double>(audio.channels[0].size()) / rate;
    // The M4A must last as long as the wall time, within 2 %, so the gap is filled rather than
    // dropped.
    EXPECT_NEAR(seconds, wallSeconds, wallSeconds * 0.02) << errorText;
    const auto& left = audio.channels[0];
    const auto& right = audio.channels[1];
    // Each window stays clear of the switch times: 440 Hz before the unplug, near silence while
    // away, 660 Hz after plugging back in, and the 1000 Hz system tone on the right channel
    // throughout the gap.
    EXPECT_GT(toneShare(slice(left, rate, 0.5, 1.8), rate, 440), 0.3);
    EXPECT_LT(meanSquare(slice(left, rate, 2.8, 4.2)), 1e-6) << "no microphone: silence";
    EXPECT_GT(toneShare(slice(left, rate, 5.5, 7.0), rate, 660), 0.3) << "picked up again";
    EXPECT_GT(toneShare(slice(right, rate, 2.8, 4.2), rate, 1000), 0.3)
        << "the system audio goes on without the microphone";
}

TEST_F(OwnServer, AServerThatIsGoneEndsTheRecordingWithAnErrorAndKeepsItsFiles) {
    const testing::MicrophoneFeeder microphone(server_.microphoneFifo(), 48000, 440, 0.5);
    const auto target = folder_.path() / "rec";
    auto helper = startHelper(target);
    ASSERT_EQ(helper->nextLine(), "{\"type\":\"started\"}");
    std::this_thread::sleep_for(2s);
    TearDown();  // its clients would outlive it otherwise
    const auto gone = Clock::now();
    server_.stop();

    // From a second after the loss on, the level lines show no signal and a time that stands.
    std::string last;
    std::string timeAfterASecond;
    std::size_t liveLevelsAfterASecond = 0;
    // Reads until the first line that is not a level line, or until nextLine returns nothing.
    while (auto line = helper->nextLine(15000)) {
        last = *line;
        if (last.rfind("{\"type\":\"level\",", 0) != 0)
            break;
        // Lines within a second of the loss are not checked.
        if (Clock::now() - gone < 1s)
            continue;
        if (numberField(last, "mic") != 0 || numberField(last, "system") != 0)
            ++liveLevelsAfterASecond;
        // The first checked t is kept as text, and every later one must print the same, which
        // shows that the time has stopped.
        if (timeAfterASecond.empty())
            timeAfterASecond = std::to_string(numberField(last, "t"));
        else
            EXPECT_EQ(std::to_string(numberField(last, "t")), timeAfterASecond);
    }
    const double errorAfter = std::chrono::duration<double>(Clock::now() - gone).count();
    EXPECT_EQ(liveLevelsAfterASecond, 0u);
    EXPECT_EQ(helper->wait(), 1);
    EXPECT_EQ(last.rfind("{\"type\":\"error\",\"message\":\"capture lost and not rebuilt within 5 "
                         "s: ",
                         0),
              0u)
        << last;
    // The error must come about 5 s after the loss: at least 4.5 s and at most 7 s.
    EXPECT_GE(errorAfter, 4.5);
    EXPECT_LE(errorAfter, 7.0);
    // A finished WAV file: its header counts every byte after it.
    std::ifstream wav(target / "audio.wav", std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(wav), {}};
    ASSERT_GT(bytes.size(), 44u);
    std::uint32_t dataSize = 0;
    // The data size field at offset 40 is read in host byte order, which matches the little-endian
    // file on little-endian hosts.
    std::memcpy(&dataSize, bytes.data() + 40, 4);
    EXPECT_EQ(dataSize, bytes.size() - 44);
    // 4 bytes per frame at 48000 Hz, that is stereo 16-bit, makes 192000 bytes per second.
    const double wavSeconds = static_cast<double>(dataSize) / (4 * 48000);
    EXPECT_GT(wavSeconds, 1.5);
    const auto m4aSeconds = m4aDurationSeconds(target / "audio.m4a");
    ASSERT_TRUE(m4aSeconds.ok()) << m4aSeconds.error().text;
    // The M4A made from the cut-short recording must match the WAV's length within 50 ms.
    EXPECT_NEAR(m4aSeconds.value(), wavSeconds, 0.05);
}

}  // namespace
}  // namespace orvane::tapcorder
