#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "common/Utf8.hpp"

namespace orvane {
namespace {

// Each case: bytes and their text with replacements; the bytes are valid exactly when the text
// is the same.
TEST(Utf8, ReplacesEachMaximalInvalidSequenceAndTellsValidText) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"plain \xD0\x97", "plain \xD0\x97"},
        {"\xFF", "\xEF\xBF\xBD"},
        {"\xE2\x82", "\xEF\xBF\xBD"},  // truncated: one replacement
        {"\xE2\x82"
         "a",
         "\xEF\xBF\xBD"
         "a"},
        {"\xC0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong slash
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
        {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},  // the last code point
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(decodeUtf8Lossy(bytes), text);
        EXPECT_EQ(isValidUtf8(bytes), bytes == text) << bytes;
    }
}

}  // namespace
}  // namespace orvane
