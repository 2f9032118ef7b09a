#include <gtest/gtest.h>

#include "app/EngineSettings.hpp"

namespace orvane {
namespace {

struct SwitchCase {
    const char* name;
    const char* user;
    const char* expected;
};

class EngineSwitches : public testing::TestWithParam<SwitchCase> {};

TEST_P(EngineSwitches, JoinTheApplicationsWithTheUsers) {
    EXPECT_EQ(engineSwitches(QString::fromUtf8(GetParam().user)).toStdString(),
              GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EngineSwitches,
    testing::Values(
        SwitchCase{"None", "", "--js-flags=--expose-gc --enable-low-end-device-mode"},
        SwitchCase{"UsersKeptAfterOurs", "  --disable-gpu   --no-sandbox ",
                   "--js-flags=--expose-gc --enable-low-end-device-mode --disable-gpu "
                   "--no-sandbox"},
        SwitchCase{"SameSwitchTheUsersWins", "--enable-low-end-device-mode=0",
                   "--js-flags=--expose-gc --enable-low-end-device-mode=0"},
        SwitchCase{"PagesOwnSwitchReplacesTheUsers", "--js-flags=--max-lazy --disable-gpu",
                   "--js-flags=--expose-gc --enable-low-end-device-mode --disable-gpu"},
        SwitchCase{"RestartedHostGetsTheSame",
                   "--js-flags=--expose-gc --enable-low-end-device-mode --disable-gpu",
                   "--js-flags=--expose-gc --enable-low-end-device-mode --disable-gpu"}),
    [](const testing::TestParamInfo<SwitchCase>& testCase) { return testCase.param.name; });

}  // namespace
}  // namespace orvane
