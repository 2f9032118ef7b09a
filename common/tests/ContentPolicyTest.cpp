#include <gtest/gtest.h>

#include "common/ContentPolicy.hpp"

namespace orvane {
namespace {

TEST(ContentPolicy, OriginOfAnAddress) {
    const std::pair<const char*, const char*> cases[] = {
        {"https://api.assemblyai.com", "https://api.assemblyai.com"},
        {"http://127.0.0.1:8101/v2/transcript?x=1", "http://127.0.0.1:8101"},
        {"wss://streaming.assemblyai.com#f", "wss://streaming.assemblyai.com"},
        // Credentials never reach a header.
        {"https://user:secret@orvane.app/dist", "https://orvane.app"},
        {"no-scheme", "no-scheme"},
    };
    for (const auto& [url, origin] : cases)
        EXPECT_EQ(originOf(url), origin) << url;
}

TEST(ContentPolicy, ServiceOriginsJoinConnectSourcesOnce) {
    const std::string policy =
        contentSecurityPolicy({"http://localhost:8103", "https://*.assemblyai.com",
                               "http://localhost:8103", "ws://127.0.0.1:8102"});
    const auto start = policy.find("connect-src ");
    ASSERT_NE(start, std::string::npos) << policy;
    const std::string connect = policy.substr(start, policy.find(';', start) - start);
    EXPECT_EQ(connect,
              "connect-src 'self' https://*.googleapis.com https://*.google.com "
              "https://accounts.google.com https://*.assemblyai.com http://localhost:8103 "
              "ws://127.0.0.1:8102");
}

}  // namespace
}  // namespace orvane
