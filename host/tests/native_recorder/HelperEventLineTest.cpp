#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "HelperEvent.hpp"
#include "HelperLine.hpp"
#include "HelperOutputReader.hpp"
#include "LineBuffer.hpp"
#include "Utf8Lossy.hpp"

// How one line of the helper's output becomes the payload of `native-recording-event`.

namespace orvane {
namespace {

struct LineCase {
    const char* name;
    std::string line;
    std::optional<std::string> payload;  // none: the line is ignored
};

std::string nested(int depth) {
    return R"({"type":"started","deep":)" + std::string(static_cast<std::size_t>(depth), '[') +
           std::string(static_cast<std::size_t>(depth), ']') + "}";
}

TEST(HelperEventLine, ReadsValidEventsAndIgnoresEverythingElse) {
    const LineCase cases[] = {
        {"started", R"({"type":"started"})", R"({"type":"started"})"},
        {"level in another key order with an extra key",
         R"({"t":1.5,"system":0.25,"extra":[1,{"a":null}],"mic":0.125,"type":"level"})",
         R"({"type":"level","mic":0.125,"system":0.25,"t":1.5})"},
        {"done with escaped slashes as the helper writes them",
         R"({"type":"done","path":"\/tmp\/26.05.2026T13:34\/audio.m4a","t":5.1})",
         R"({"type":"done","path":"/tmp/26.05.2026T13:34/audio.m4a","t":5.1})"},
        {"error", R"({"message":"finish failed: x","type":"error"})",
         R"({"type":"error","message":"finish failed: x"})"},
        {"32-bit levels in their shortest form",
         R"({"type":"level","mic":0.30000001192092896,"system":1e-7,"t":3})",
         R"({"type":"level","mic":0.3,"system":1e-07,"t":3})"},
        {"negative zero and a too small number",
         R"({"type":"level","mic":-0,"system":0,"t":1e-400})",
         R"({"type":"level","mic":-0,"system":0,"t":0})"},
        {"white space around and inside", " \t{ \"type\" : \"started\" }\r",
         R"({"type":"started"})"},
        {"Unicode white space around", "\xC2\xA0{\"type\":\"started\"}\xE3\x80\x80",
         R"({"type":"started"})"},
        {"escapes and characters outside the BMP",
         R"({"type":"error","message":"\u0417\u0430\ud83d\ude00 \"q\"\n\u0001"})",
         "{\"type\":\"error\",\"message\":\"\xD0\x97\xD0\xB0\xF0\x9F\x98\x80 "
         "\\\"q\\\"\\n\\u0001\"}"},
        {"invalid UTF-8 replaced", "{\"type\":\"error\",\"message\":\"caf\xC3 \xFF\"}",
         "{\"type\":\"error\",\"message\":\"caf\xEF\xBF\xBD \xEF\xBF\xBD\"}"},
        {"nesting within the limit", nested(100), R"({"type":"started"})"},
        {"empty line", "", std::nullopt},
        {"blank line", " \t \r", std::nullopt},
        {"unknown type", R"({"type":"paused"})", std::nullopt},
        {"type in capitals", R"({"type":"Started"})", std::nullopt},
        {"type not a string", R"({"type":1})", std::nullopt},
        {"no type", R"({"mic":0.1,"system":0.1,"t":1})", std::nullopt},
        {"duplicate field", R"({"type":"level","mic":0.1,"mic":0.2,"system":0,"t":0})",
         std::nullopt},
        {"duplicate type", R"({"type":"started","type":"started"})", std::nullopt},
        {"duplicate extra key", R"({"type":"started","x":1,"x":2})", std::nullopt},
        {"text after the object", R"({"type":"started"} x)", std::nullopt},
        {"two objects on one line", R"({"type":"started"}{"type":"started"})", std::nullopt},
        {"missing field", R"({"type":"level","mic":0.1,"system":0.1})", std::nullopt},
        {"number as a string", R"({"type":"level","mic":"0.1","system":0.1,"t":1})", std::nullopt},
        {"path as a number", R"({"type":"done","path":5,"t":1})", std::nullopt},
        {"null time", R"({"type":"done","path":"a","t":null})", std::nullopt},
        {"the largest float, as its shortest text gives it",
         R"({"type":"level","mic":3.4028235e38,"system":-3.4028235e+38,"t":1})",
         R"({"type":"level","mic":3.4028235e+38,"system":-3.4028235e+38,"t":1})"},
        {"level beyond the float range", R"({"type":"level","mic":1e39,"system":0,"t":1})",
         std::nullopt},
        {"time beyond the double range", R"({"type":"done","path":"a","t":1e400})", std::nullopt},
        {"leading zero", R"({"type":"done","path":"a","t":01})", std::nullopt},
        {"bare decimal point", R"({"type":"done","path":"a","t":1.})", std::nullopt},
        {"plus sign", R"({"type":"done","path":"a","t":+1})", std::nullopt},
        {"lone surrogate", R"({"type":"error","message":"\ud800"})", std::nullopt},
        {"raw control character", "{\"type\":\"error\",\"message\":\"a\tb\"}", std::nullopt},
        {"unknown escape", R"({"type":"error","message":"\q"})", std::nullopt},
        {"unterminated", R"({"type":"started")", std::nullopt},
        {"trailing comma", R"({"type":"started",})", std::nullopt},
        {"array", R"([{"type":"started"}])", std::nullopt},
        {"not JSON", "started", std::nullopt},
        {"nesting beyond the limit", nested(200), std::nullopt},
        {"nesting far beyond the limit", nested(100000), std::nullopt},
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
    const std::string payload = toPayloadJson(helper_event::Level{mic, mic, t});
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

TEST(Utf8LossyTest, ReplacesEachMaximalInvalidSequence) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain \xD0\x97", "plain \xD0\x97"},
        {"\xFF", "\xEF\xBF\xBD"},
        {"\xE2\x82", "\xEF\xBF\xBD"},  // truncated: one replacement
        {"\xE2\x82"
         "a",
         "\xEF\xBF\xBD"
         "a"},
        {"\xC0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
        {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(decodeUtf8Lossy(bytes), text);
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
