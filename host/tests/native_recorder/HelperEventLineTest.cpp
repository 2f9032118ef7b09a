#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "common/HelperEvent.hpp"
#include "native_recorder/HelperLine.hpp"
#include "native_recorder/HelperOutputReader.hpp"
#include "native_recorder/LineBuffer.hpp"

// How one line of the helper's output becomes the payload of `native-recording-event`.

namespace orvane {
namespace {

struct LineCase {
    const char* name;
    std::string line;
    std::optional<std::string> payload;  // none: the line is ignored
};

// The strict reading of the event itself is tested with the event lines; these cases are what
// the host adds: bytes decoded with replacements, white space trimmed, the event passed on.
TEST(HelperEventLine, ReadsValidEventsAndIgnoresEverythingElse) {
    const LineCase cases[] = {
        {"started", R"({"type":"started"})", R"({"type":"started"})"},
        {"done with escaped slashes as the helper writes them",
         R"({"type":"done","path":"\/tmp\/26.05.2026T13:34\/audio.m4a","t":5.1})",
         R"({"type":"done","path":"/tmp/26.05.2026T13:34/audio.m4a","t":5.1})"},
        {"white space around and inside", " \t{ \"type\" : \"started\" }\r",
         R"({"type":"started"})"},
        {"Unicode white space around", "\xC2\xA0{\"type\":\"started\"}\xE3\x80\x80",
         R"({"type":"started"})"},
        {"invalid UTF-8 replaced", "{\"type\":\"error\",\"message\":\"caf\xC3 \xFF\"}",
         "{\"type\":\"error\",\"message\":\"caf\xEF\xBF\xBD \xEF\xBF\xBD\"}"},
        {"empty line", "", std::nullopt},
        {"blank line", " \t \r", std::nullopt},
        {"unknown type", R"({"type":"paused"})", std::nullopt},
        {"text after the object", R"({"type":"started"} x)", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(eventPayloadOfLine(c.line), c.payload) << c.name;
    }
}

TEST(HelperEventLine, ExitCodeEventNamesTheCode) {
    EXPECT_EQ(exitCodeEventPayload(2),
              R"({"type":"error","message":"sidecar exited with code 2"})");
}

TEST(HelperEventLine, PayloadNumbersReadBackExactly) {
    const float mic = 0.123456789f;
    const double t = 12345.678901234567;
    const std::string payload = helperEventPayload(helper_event::Level{mic, mic, t});
    const auto reread = eventPayloadOfLine(payload);
    ASSERT_TRUE(reread);
    EXPECT_EQ(*reread, payload);
    EXPECT_EQ(payload,
              R"({"type":"level","mic":0.12345679,"system":0.12345679,"t":12345.678901234567})");
}

TEST(LineBufferTest, CutsLinesAnywhereInTheChunks) {
    LineBuffer buffer;
    EXPECT_EQ(buffer.append("a\nb"), (std::vector<std::string>{"a"}));
    EXPECT_EQ(buffer.append("c"), std::vector<std::string>{});
    EXPECT_EQ(buffer.append("\n\nd\xD0"), (std::vector<std::string>{"bc", ""}));
    EXPECT_EQ(buffer.append("\x97\n"), (std::vector<std::string>{"d\xD0\x97"}));
    EXPECT_EQ(buffer.append("rest"), std::vector<std::string>{});
    EXPECT_EQ(buffer.takeRest(), "rest");
    EXPECT_EQ(buffer.takeRest(), "");
}

// Inputs that once broke the line reader (kept from fuzzing): each must be handled without
// a crash, and what it gives must read back as itself.
TEST(HelperEventLine, FuzzRegressions) {
    namespace fs = std::filesystem;
    for (const auto& entry : fs::directory_iterator(LINE_REGRESSIONS)) {
        if (!entry.is_regular_file() || entry.path().filename() == "README")
            continue;
        std::ifstream file(entry.path(), std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(file), {}};
        if (const auto payload = eventPayloadOfLine(bytes)) {
            EXPECT_EQ(eventPayloadOfLine(*payload), payload) << entry.path();
        }
    }
}

}  // namespace
}  // namespace orvane
