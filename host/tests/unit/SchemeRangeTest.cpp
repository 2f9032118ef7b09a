#include <gtest/gtest.h>

#include "fs/SchemeRange.hpp"

namespace orvane {
namespace {

using Kind = RangeAnswer::Kind;

struct RangeCase {
    const char* header;
    qint64 size;
    Kind kind;
    qint64 start;
};

class RangeAnswers : public testing::TestWithParam<RangeCase> {};

TEST_P(RangeAnswers, FollowTheEnginesReadingOfTheHeader) {
    const RangeCase& example = GetParam();
    const RangeAnswer answer = answerRange(QByteArray(example.header), example.size);
    EXPECT_EQ(answer.kind, example.kind) << example.header;
    if (example.kind != Kind::Whole) {
        EXPECT_EQ(answer.start, example.start) << example.header;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RangeAnswers,
    testing::Values(
        // Ranges inside the body.
        RangeCase{"bytes=0-", 100, Kind::FromStart, 0},
        RangeCase{"bytes=10-19", 100, Kind::FromStart, 10},
        RangeCase{"bytes=99-", 100, Kind::FromStart, 99},
        RangeCase{"bytes=50-1000", 100, Kind::FromStart, 50},
        RangeCase{" Bytes = 7 - 8 ", 100, Kind::FromStart, 7},
        RangeCase{"bytes=+5-", 100, Kind::FromStart, 5},
        RangeCase{"bytes=3--1", 100, Kind::FromStart, 3},
        RangeCase{"bytes=,5-,", 100, Kind::FromStart, 5},
        // The last bytes: the body is positioned by us.
        RangeCase{"bytes=-4", 100, Kind::Suffix, 96}, RangeCase{"bytes=-100", 100, Kind::Suffix, 0},
        RangeCase{"bytes=-1000", 100, Kind::Suffix, 0},
        // At or after the end: refused before the engine sees them.
        RangeCase{"bytes=100-", 100, Kind::Unsatisfiable, 100},
        RangeCase{"bytes=100-200", 100, Kind::Unsatisfiable, 100},
        RangeCase{"bytes=9223372036854775807-", 100, Kind::Unsatisfiable, 9223372036854775807},
        // Nothing the engine would apply.
        RangeCase{"", 100, Kind::Whole, 0}, RangeCase{"bytes=100-", 0, Kind::Whole, 0},
        RangeCase{"bytes=0-1,5-6", 100, Kind::Whole, 0},
        RangeCase{"bytes=200-,5-6", 100, Kind::Whole, 0},
        RangeCase{"bytes=-0", 100, Kind::Whole, 0}, RangeCase{"bytes=--4", 100, Kind::Whole, 0},
        RangeCase{"bytes=5-2", 100, Kind::Whole, 0}, RangeCase{"bytes=5", 100, Kind::Whole, 0},
        RangeCase{"bytes=-", 100, Kind::Whole, 0},
        RangeCase{"bytes=9223372036854775808-", 100, Kind::Whole, 0},
        RangeCase{"bytes=1 0-", 100, Kind::Whole, 0}, RangeCase{"bytes=0x10-", 100, Kind::Whole, 0},
        RangeCase{"items=200-", 100, Kind::Whole, 0}, RangeCase{"200-", 100, Kind::Whole, 0}));

}  // namespace
}  // namespace orvane
