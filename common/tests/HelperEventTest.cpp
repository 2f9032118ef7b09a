#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "common/HelperEvent.hpp"
#include "common/HelperEventParser.hpp"

// The capture helper's event lines: how the helper writes them, how they are read, and the form
// in which the host passes them on.

namespace orvane {
namespace {

using namespace helper_event;

TEST(HelperEvent, WritesCompactLinesWithEscapedSlashes) {
    EXPECT_EQ(helperEventLine(Started{}), "{\"type\":\"started\"}\n");
    EXPECT_EQ(helperEventLine(Level{0.5f, 0.25f, 1.5}),
              "{\"type\":\"level\",\"mic\":0.5,\"system\":0.25,\"t\":1.5}\n");
    EXPECT_EQ(helperEventLine(Level{0, 0, 0}),
              "{\"type\":\"level\",\"mic\":0,\"system\":0,\"t\":0}\n");
    EXPECT_EQ(helperEventLine(Level{0.1f, 2.5f, 0.1}),
              "{\"type\":\"level\",\"mic\":0.1,\"system\":2.5,\"t\":0.1}\n");
    EXPECT_EQ(
        helperEventLine(Done{"/rec/26.05.2026T13:34/audio.m4a", 12.25}),
        "{\"type\":\"done\",\"path\":\"\\/rec\\/26.05.2026T13:34\\/audio.m4a\",\"t\":12.25}\n");
    EXPECT_EQ(helperEventLine(Error{"say \"hi\"\\\n\t\x01 — ok"}),
              "{\"type\":\"error\",\"message\":\"say \\\"hi\\\"\\\\\\n\\t\\u0001 — ok\"}\n");
}

TEST(HelperEvent, UnserialisableEventsBecomeTheFixedLine) {
    const std::string fixed = "{\"type\":\"error\",\"message\":\"event serialization failed\"}\n";
    EXPECT_EQ(helperEventLine(Level{std::nanf(""), 0, 0}), fixed);
    EXPECT_EQ(helperEventLine(Level{0, INFINITY, 0}), fixed);
    EXPECT_EQ(helperEventLine(Done{"/tmp/\xff/audio.m4a", 1}), fixed);
    EXPECT_EQ(helperEventLine(Error{"\xc3"}), fixed);          // cut sequence
    EXPECT_EQ(helperEventLine(Error{"\xed\xa0\x80"}), fixed);  // a surrogate
    EXPECT_EQ(helperEventLine(Error{"\xc0\xaf"}), fixed);      // overlong slash
}

TEST(HelperEvent, PayloadKeepsSlashesAndHasNoLineFeed) {
    EXPECT_EQ(helperEventPayload(Done{"/rec/a b/audio.m4a", 2}),
              R"({"type":"done","path":"/rec/a b/audio.m4a","t":2})");
    EXPECT_EQ(helperEventPayload(Error{"a/b\n"}), R"({"type":"error","message":"a/b\n"})");
}

TEST(HelperEvent, WhatTheHelperWritesReadsBackAsTheSameEvent) {
    const HelperEvent events[] = {
        Started{},
        Level{0.123456789f, 3.4028235e38f, 12345.678901234567},
        Level{-0.0f, 1e-7f, 0},
        Done{"/tmp/Запись 26.05.2026T13:34/\xF0\x9F\x98\x80/audio.m4a", 5.1},
        Error{"finish failed: \"x\" \\ \n\t\x01\x1f/"},
    };
    for (const auto& event : events) {
        std::string line = helperEventLine(event);
        ASSERT_EQ(line.back(), '\n');
        line.pop_back();
        EXPECT_EQ(parseHelperEvent(line), event) << line;
        EXPECT_EQ(parseHelperEvent(helperEventPayload(event)), event) << line;
    }
}

struct LineCase {
    const char* name;
    std::string line;
    std::optional<std::string> payload;  // none: the line is no event
};

std::string nested(int depth) {
    return R"({"type":"started","deep":)" + std::string(static_cast<std::size_t>(depth), '[') +
           std::string(static_cast<std::size_t>(depth), ']') + "}";
}

std::optional<std::string> payloadOf(const std::string& line) {
    const auto event = parseHelperEvent(line);
    if (!event)
        return std::nullopt;
    return helperEventPayload(*event);
}

TEST(HelperEventParser, ReadsValidEventsStrictly) {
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
        {"white space inside and after", "{ \"type\" : \"started\" }\r\n", R"({"type":"started"})"},
        {"escapes and characters outside the BMP",
         R"({"type":"error","message":"\u0417\u0430\ud83d\ude00 \"q\"\n\u0001"})",
         "{\"type\":\"error\",\"message\":\"\xD0\x97\xD0\xB0\xF0\x9F\x98\x80 "
         "\\\"q\\\"\\n\\u0001\"}"},
        {"nesting within the limit", nested(100), R"({"type":"started"})"},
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
        EXPECT_EQ(payloadOf(c.line), c.payload) << c.name;
    }
}

}  // namespace
}  // namespace orvane
