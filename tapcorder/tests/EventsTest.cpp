/*
 * Checks that HelperEvent turns each event into one compact JSON line ending in a newline, with
 * slashes written as "\/" and control characters escaped. It also checks that an event that cannot
 * become valid JSON, because of a non-finite number or bytes that are not valid UTF-8, is replaced
 * by a fixed error line.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Events.hpp"

namespace tapcorder {
namespace {

TEST(HelperEvent, WritesCompactLinesWithEscapedSlashes) {
    EXPECT_EQ(HelperEvent::started().line(), "{\"type\":\"started\"}\n");
    EXPECT_EQ(HelperEvent::level(0.5f, 0.25f, 1.5).line(),
              "{\"type\":\"level\",\"mic\":0.5,\"system\":0.25,\"t\":1.5}\n");
    // Zero levels and time print as plain 0, with no decimal point or exponent.
    EXPECT_EQ(HelperEvent::level(0, 0, 0).line(),
              "{\"type\":\"level\",\"mic\":0,\"system\":0,\"t\":0}\n");
    // The float 0.1f prints as 0.1, its shortest form, not as the longer digits it gains when
    // widened to double.
    EXPECT_EQ(HelperEvent::level(0.1f, 2.5f, 0.1).line(),
              "{\"type\":\"level\",\"mic\":0.1,\"system\":2.5,\"t\":0.1}\n");
    EXPECT_EQ(
        HelperEvent::done("/rec/26.05.2026T13:34/audio.m4a", 12.25).line(),
        "{\"type\":\"done\",\"path\":\"\\/rec\\/26.05.2026T13:34\\/audio.m4a\",\"t\":12.25}\n");
    EXPECT_EQ(HelperEvent::error("say \"hi\"\\\n\t\x01 — ok").line(),
              "{\"type\":\"error\",\"message\":\"say \\\"hi\\\"\\\\\\n\\t\\u0001 — ok\"}\n");
}

TEST(HelperEvent, UnserialisableEventsBecomeTheFixedLine) {
    const std::string fixed = "{\"type\":\"error\",\"message\":\"event serialization failed\"}\n";
    // NaN and infinity have no JSON spelling, so either level being non-finite gives the fixed
    // line.
    EXPECT_EQ(HelperEvent::level(std::nanf(""), 0, 0).line(), fixed);
    EXPECT_EQ(HelperEvent::level(0, INFINITY, 0).line(), fixed);
    // A byte 0xff cannot occur in UTF-8, so a path holding it is rejected too.
    EXPECT_EQ(HelperEvent::done("/tmp/\xff/audio.m4a", 1).line(), fixed);
    EXPECT_EQ(HelperEvent::error("\xc3").line(), fixed);          // cut sequence
    EXPECT_EQ(HelperEvent::error("\xed\xa0\x80").line(), fixed);  // a surrogate
    EXPECT_EQ(HelperEvent::error("\xc0\xaf").line(), fixed);      // overlong slash
}

}  // namespace
}  // namespace tapcorder
