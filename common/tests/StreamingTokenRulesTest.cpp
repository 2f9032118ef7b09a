#include <gtest/gtest.h>

#include "common/StreamingTokenRules.hpp"

namespace orvane::streaming_token {
namespace {

TEST(StreamingTokenRules, LifetimeIsAWholeNumberInTheServicesRange) {
    const std::pair<const char*, std::optional<int>> cases[] = {
        {"1", 1},
        {"60", 60},
        {"600", 600},
        {"060", 60},
        {"0", std::nullopt},
        {"601", std::nullopt},
        {"", std::nullopt},
        {"+60", std::nullopt},
        {" 60", std::nullopt},
        {"6e1", std::nullopt},
        {"0600", std::nullopt},
        {"99999999999999999999", std::nullopt},
    };
    for (const auto& [text, lifetime] : cases)
        EXPECT_EQ(lifetimeOf(text), lifetime) << '"' << text << '"';
}

TEST(StreamingTokenRules, KeyMustFitInAHeader) {
    EXPECT_TRUE(isUsableApiKey("0123abcd"));
    EXPECT_FALSE(isUsableApiKey(""));
    EXPECT_FALSE(isUsableApiKey("key\r\nX-Other: 1"));
    EXPECT_FALSE(isUsableApiKey(std::string("key\0", 4)));
    EXPECT_EQ(serviceRequestTarget(60), "/v3/token?expires_in_seconds=60");
}

}  // namespace
}  // namespace orvane::streaming_token
