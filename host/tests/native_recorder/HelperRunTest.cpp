#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "native_recorder/NativeRecorder.hpp"

// The native recording commands with a stand-in helper (fake_tapcorder) that plays a script of
// output chunks, exits and signals.

namespace orvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The events relayed so far, shared with the reader threads.
class EventLog {
  public:
    // The notify happens while the lock is held, so a waiter that wakes sees the new size.
    void add(const std::string& payload) {
        const std::lock_guard hold(lock_);
        events_.push_back(payload);
        changed_.notify_all();
    }
    // Returns false on timeout. The predicate form also counts events that arrived before the call
    // and ignores spurious wakeups.
    bool waitForCount(std::size_t count, std::chrono::milliseconds timeout = 10s) {
        std::unique_lock hold(lock_);
        return changed_.wait_for(hold, timeout, [&] { return events_.size() >= count; });
    }
    // Returns a copy taken under the lock, so the caller can read it while reader threads keep
    // adding.
    std::vector<std::string> events() {
        const std::lock_guard hold(lock_);
        return events_;
    }

  private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::string> events_;
};

// Reads in binary mode, so the file's bytes, line feeds included, come back unchanged.
std::string readText(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

class HelperRunTest : public ::testing::Test {
  protected:
    // The folder name includes the process id and the test name, so concurrent test processes and
    // separate tests never share a folder. remove_all clears anything left by an earlier run.
    void SetUp() override {
        root_ = fs::temp_directory_path() /
                ("orvane-helper-run-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void TearDown() override { fs::remove_all(root_); }

    // The lambda holds its own shared_ptr to the log, so the callback can still log while the
    // fixture is being torn down.
    std::unique_ptr<NativeRecorder> recorder(const std::string& program = FAKE_HELPER) {
        auto log = log_;
        return std::make_unique<NativeRecorder>(state_, program,
                                                [log](const std::string& p) { log->add(p); });
    }

    // A recording folder whose script the fake helper plays.
    std::string folderWithScript(const std::string& name, const std::string& script) {
        // The script goes to FOLDER/script, the path the fake helper reads after `--out FOLDER`.
        const fs::path folder = root_ / name;
        fs::create_directories(folder);
        std::ofstream(folder / "script") << script;
        return folder.string();
    }

    // The folder is the only argument and is passed as a JSON string under "folder".
    static CommandArguments folderArgument(const std::string& folder) {
        return {QStringLiteral("start_native_recording"),
                QJsonObject{{QStringLiteral("folder"), QString::fromStdString(folder)}}};
    }

    // The state's lock must be held while reading helper(). has_value() means the recorder still
    // holds a running helper.
    bool running() {
        const std::lock_guard hold(state_->lock());
        return state_->helper().has_value();
    }

    // Waits until the reader has seen the helper end, and a little longer for a last event.
    bool waitUntilIdle() {
        // Polls every 10 ms for up to 10 s. A false result lets the caller fail instead of
        // hanging.
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (running()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(10ms);
        }
        std::this_thread::sleep_for(150ms);
        return true;
    }

    fs::path root_;
    std::shared_ptr<RecorderState> state_ = std::make_shared<RecorderState>();
    std::shared_ptr<EventLog> log_ = std::make_shared<EventLog>();
};

// The payload of a started event, which many expectations share.
const std::string kStarted = R"({"type":"started"})";

struct RunCase {
    const char* name;
    std::string script;
    // The events this script alone should add to the log, in order.
    std::vector<std::string> events;
};

// Scripts pass through two escape layers. In this C++ source, "\n" separates script steps, while
// "\\n" reaches the script as \n, which the fake helper writes as a line feed. Each out step is a
// separate write, followed by a 40 ms pause. In the split-line case, the first write ends at `"pa`
// and the recorder must join it with `th":...` from the next write. A nonzero exit or a signal
// adds an error event. An exit with 0 adds nothing.
TEST_F(HelperRunTest, RelaysEventLinesHoweverTheOutputIsCut) {
    const RunCase cases[] = {
        {"two lines in one chunk",
         R"(out {"type":"started"}\n{"type":"level","mic":0.5,"system":0.25,"t":0.1}\n)",
         {kStarted, R"({"type":"level","mic":0.5,"system":0.25,"t":0.1})"}},
        {"a line split across chunks",
         "out {\"type\":\"done\",\"pa\nout th\":\"\\\\/a\\\\/audio.m4a\",\"t\":2}\\n\n",
         {R"({"type":"done","path":"/a/audio.m4a","t":2})"}},
        {"a character split across chunks",
         "out {\"type\":\"error\",\"message\":\"\\xD0\nout "
         "\\x97\\xD0\\xB0\\xD0\\xBF\\xD0\\xB8\\xD1\\x81\\xD0\\xB8\"}\\n\n",
         {"{\"type\":\"error\",\"message\":\"\xD0\x97\xD0\xB0\xD0\xBF\xD0\xB8\xD1\x81\xD0\xB8\"}"}},
        {"a final line without a line feed",
         "out {\"type\":\"started\"}\\n{\"type\":\"done\",\"path\":\"x\",\"t\":1}\n",
         {kStarted, R"({"type":"done","path":"x","t":1})"}},
        {"level with keys in another order and an extra key",
         R"(out {"t":0.2,"system":0.5,"extra":"x","mic":0.25,"type":"level"}\n)",
         {R"({"type":"level","mic":0.25,"system":0.5,"t":0.2})"}},
        {"blank lines", "out \\n   \\n\\t\\r\\n\nout {\"type\":\"started\"}\\r\\n\n", {kStarted}},
        {"unknown type, duplicate key, trailing text",
         "out {\"type\":\"paused\"}\\n\nout {\"type\":\"started\",\"type\":\"started\"}\\n\n"
         "out {\"type\":\"started\"} and more\\n\n",
         {}},
        {"invalid UTF-8",
         "out {\"type\":\"error\",\"message\":\"caf\\xC3\"}\\n\n",
         {"{\"type\":\"error\",\"message\":\"caf\xEF\xBF\xBD\"}"}},
        {"exit code 2",
         "out {\"type\":\"started\"}\\n\nexit 2\n",
         {kStarted, R"({"type":"error","message":"sidecar exited with code 2"})"}},
        {"the helper's own failure, then its exit code 1",
         "out {\"type\":\"error\",\"message\":\"no microphone\"}\\n\nexit 1\n",
         {R"({"type":"error","message":"no microphone"})",
          R"({"type":"error","message":"sidecar exited with code 1"})"}},
        {"killed by a signal",
         "out {\"type\":\"started\"}\\n\nkill\n",
         {kStarted, R"({"type":"error","message":"sidecar exited with signal 9"})"}},
    };
    // One recorder serves every case, so each case also checks that starting again works after the
    // previous helper has ended.
    auto commands = recorder();
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Events from earlier cases stay in the log. Counting them first lets the check compare
        // only the new ones.
        const std::size_t before = log_->events().size();
        const auto started =
            commands->start(folderArgument(folderWithScript(std::to_string(number++), c.script)));
        ASSERT_TRUE(started) << started.error().toStdString();
        ASSERT_TRUE(waitUntilIdle());
        const auto all = log_->events();
        EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<long>(before), all.end()),
                  c.events);
    }
}

TEST_F(HelperRunTest, StartsTheHelperWithOutAndTheFolderVerbatim) {
    auto commands = recorder();
    // The folder name starts with "--" and holds a colon, a space and a non-ASCII letter. It must
    // still arrive as one argument after --out, unchanged.
    const std::string folder = folderWithScript("--26.05.2026T13:34 ü", "save-args\n");
    ASSERT_TRUE(commands->start(folderArgument(folder)));
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(readText(fs::path(folder) / "args"), "--out\n" + folder + "\n");
}

// The two err writes split "second" across chunks. The echo still prefixes whole lines, and ends
// the last line, which has no line feed, with one.
TEST_F(HelperRunTest, EchoesStandardErrorWithAPrefix) {
    auto commands = recorder();
    ::testing::internal::CaptureStderr();
    const auto started =
        commands->start(folderArgument(folderWithScript("err", "err first\\nsec\nerr ond\n")));
    // Waiting and reading the capture come before any ASSERT, so the capture always ends even if
    // an assertion fails.
    const bool idle = waitUntilIdle();
    const std::string echoed = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(started);
    ASSERT_TRUE(idle);
    EXPECT_EQ(echoed, "[sidecar] first\n[sidecar] second\n");
    EXPECT_TRUE(log_->events().empty());
}

TEST_F(HelperRunTest, RefusesASecondStartUntilTheHelperHasExited) {
    auto commands = recorder();
    // The helper sends started and done, then stays alive for 700 ms. This makes room for a second
    // start while it still runs.
    const std::string script =
        "out {\"type\":\"started\"}\\n\nout {\"type\":\"done\",\"path\":\"p\",\"t\":1}\\n\n"
        "sleep 700\n";
    ASSERT_TRUE(commands->start(folderArgument(folderWithScript("first", script))));
    ASSERT_TRUE(log_->waitForCount(2));  // done has arrived; the helper has not exited yet
    const auto refused = commands->start(folderArgument(folderWithScript("second", "")));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), QStringLiteral("recording already in progress"));
    ASSERT_TRUE(waitUntilIdle());
    // The empty script exits with 0 and relays nothing, so the log stays at the first run's two
    // events.
    EXPECT_TRUE(commands->start(folderArgument(folderWithScript("third", ""))));
    EXPECT_TRUE(waitUntilIdle());
    EXPECT_EQ(log_->events().size(), 2u);
}

// await-stop returns at the first "stop" line. save-input waits 300 ms and then drains standard
// input without blocking, so it also catches the second stop. That is why the input file holds
// both.
TEST_F(HelperRunTest, StopWritesStopEachTimeAndSucceedsWhenNothingRuns) {
    auto commands = recorder();
    EXPECT_TRUE(commands->stop());  // nothing runs
    const std::string folder =
        folderWithScript("stop",
                         "out {\"type\":\"started\"}\\n\nawait-stop\nsave-input\n"
                         "out {\"type\":\"done\",\"path\":\"p\",\"t\":1}\\n\n");
    ASSERT_TRUE(commands->start(folderArgument(folder)));
    ASSERT_TRUE(log_->waitForCount(1));
    EXPECT_TRUE(commands->stop());
    EXPECT_TRUE(commands->stop());
    EXPECT_TRUE(running());  // stopping only asks; the state changes when the helper ends
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(readText(fs::path(folder) / "input"), "stop\nstop\n");
    EXPECT_EQ(log_->events().back(), R"({"type":"done","path":"p","t":1})");
    // Once the helper has ended, stop succeeds again as a no-op.
    EXPECT_TRUE(commands->stop());
}

TEST_F(HelperRunTest, StopFailsWithTheWriteErrorOnceTheHelperClosedItsInput) {
    auto commands = recorder();
    // The helper closes its standard input before sending started, so the stop after
    // waitForCount(1) writes into a closed pipe.
    ASSERT_TRUE(commands->start(
        folderArgument(folderWithScript("closed",
                                        "close-input\nout {\"type\":\"started\"}\\n\n"
                                        "sleep 500\n"))));
    ASSERT_TRUE(log_->waitForCount(1));
    const auto stopped = commands->stop();  // must not end this process with SIGPIPE
    ASSERT_FALSE(stopped);
    // The failed write's error text is reported as the command's error. A failed stop leaves the
    // helper recorded as running.
    EXPECT_EQ(stopped.error(), QStringLiteral("Broken pipe"));
    EXPECT_TRUE(running());
    EXPECT_TRUE(waitUntilIdle());
}

TEST_F(HelperRunTest, AMissingHelperFailsTheStartAndLeavesTheStateEmpty) {
    // The program path does not exist, so the start fails at launch with the system's error text.
    auto commands = recorder((root_ / "no-such-helper").string());
    // Two attempts show that a failed start leaves nothing behind that would refuse the next one.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto started = commands->start(folderArgument(root_.string()));
        ASSERT_FALSE(started);
        EXPECT_TRUE(started.error().endsWith(QStringLiteral("No such file or directory")))
            << started.error().toStdString();
    }
    EXPECT_FALSE(running());
}

TEST_F(HelperRunTest, TheFolderArgumentIsRequiredAsAString) {
    auto commands = recorder();
    const auto missing =
        commands->start(CommandArguments(QStringLiteral("start_native_recording"), {}));
    ASSERT_FALSE(missing);
    // The error names the argument and the command, then adds the parser's own reason.
    EXPECT_EQ(missing.error(), QStringLiteral("invalid args `folder` for command "
                                              "`start_native_recording`: command "
                                              "start_native_recording missing required key "
                                              "folder"));
    const auto mistyped = commands->start(CommandArguments(
        QStringLiteral("start_native_recording"), QJsonObject{{QStringLiteral("folder"), 5}}));
    ASSERT_FALSE(mistyped);
    EXPECT_TRUE(mistyped.error().endsWith(QStringLiteral("expected a string")));
    // Neither bad call left a helper running.
    EXPECT_FALSE(running());
}

}  // namespace
}  // namespace orvane
