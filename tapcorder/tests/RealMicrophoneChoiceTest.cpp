#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "support/AudioTestFiles.hpp"
#include "support/ChildProcess.hpp"
#include "support/MicrophoneFeeder.hpp"
#include "support/PrivateSoundServer.hpp"

// The real tapcorder binary picks the built-in microphone from what a sound server of the test's
// own lists, whatever comes before it and whatever the default source is.

namespace orvane::tapcorder {
namespace {

using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::slice;
using testing::toneShare;

TEST(OwnServerMicrophoneChoice, TheBuiltInMicrophoneWinsOverAVirtualSourceListedFirst) {
    std::signal(SIGPIPE, SIG_IGN);
    testing::PrivateSoundServer server;
    if (!server.running())
        GTEST_SKIP() << "the sound server did not start";
    testing::TemporaryFolder folder;
    // A pipe source with nothing real behind it, which stands first in the list once the
    // microphone is plugged in again after it, and is made the default source.
    const auto virtualFifo = folder.path() / "virtual.fifo";
    ASSERT_TRUE(server.unloadMicrophone());
    ASSERT_EQ(server.pactl("load-module module-pipe-source source_name=virtual_source file=" +
                           virtualFifo.string() + " format=s16le rate=48000 channels=1 >/dev/null"),
              0);
    ASSERT_TRUE(server.loadMicrophone());
    ASSERT_EQ(server.pactl("set-default-source virtual_source"), 0);
    const testing::MicrophoneFeeder builtIn(server.microphoneFifo(), 48000, 440, 0.5);
    const testing::MicrophoneFeeder virtualSource(virtualFifo.string(), 48000, 660, 0.5);

    const auto target = folder.path() / "rec";
    ChildProcess helper({TAPCORDER_BINARY, "--out", target.string()}, {server.clientEnvironment()});
    ASSERT_EQ(helper.nextLine(), "{\"type\":\"started\"}");
    std::this_thread::sleep_for(2500ms);
    helper.writeInput("stop\n");
    helper.remainingLines();
    ASSERT_EQ(helper.wait(), 0) << helper.errorText();

    const auto audio = testing::decodeAudioFile(target / "audio.m4a");
    ASSERT_EQ(audio.error, "");
    ASSERT_EQ(audio.channels.size(), 2u);
    const auto left = slice(audio.channels[0], audio.sampleRate, 0.5, 2.0);
    EXPECT_GT(toneShare(left, audio.sampleRate, 440), 0.3) << "the built-in microphone";
    EXPECT_LT(toneShare(left, audio.sampleRate, 660), 0.05) << "not the virtual source";
}

}  // namespace
}  // namespace orvane::tapcorder
