/*
 * Table-driven test of parseTranscriptTurns, which splits a stored transcript into turns at
 * headings of the form [time] speaker:. Each turn gets its start in milliseconds, its speaker and
 * its text. Each case lists the expected turns in order, and they are compared field by field.
 */
#include <gtest/gtest.h>

#include "search/TranscriptTurns.hpp"

namespace orvane {
namespace {

// startMs is -1 for text before any heading, or for a transcript without headings.
struct Expected {
    long long startMs;
    std::string speaker;
    std::string text;
};

struct TurnsCase {
    std::string name;
    std::string transcript;
    std::vector<Expected> turns;
};

class TranscriptTurnsTest : public testing::TestWithParam<TurnsCase> {};

TEST_P(TranscriptTurnsTest, ReadsTheTurnsOfAStoredTranscript) {
    const auto turns = parseTranscriptTurns(GetParam().transcript);
    ASSERT_EQ(turns.size(), GetParam().turns.size());
    for (std::size_t i = 0; i < turns.size(); ++i) {
        EXPECT_EQ(turns[i].startMs, GetParam().turns[i].startMs) << i;
        EXPECT_EQ(turns[i].speaker, GetParam().turns[i].speaker) << i;
        EXPECT_EQ(turns[i].text, GetParam().turns[i].text) << i;
    }
}

// Worked times: [12:05] is 725 s, and [01:02:03] is 3600 + 120 + 3 = 3723 s. [1:00:00] shows a
// one-digit hour. Speaker names lose the space before the colon, CRLF line ends are read, and a
// blank line between paragraphs collapses to one newline. Lines with a seconds value of 75,
// letters in the time, or no speaker stay as text.
INSTANTIATE_TEST_SUITE_P(
    Cases, TranscriptTurnsTest,
    testing::Values(
        TurnsCase{"ServiceLabelsAndNames",
                  "[00:05] Speaker A:\nДобрый день.\n\n[12:05] Анна:\nВыручка выросла.\nДа.",
                  {{5000, "Speaker A", "Добрый день."}, {725000, "Анна", "Выручка выросла.\nДа."}}},
        TurnsCase{"HoursAndWindowsLineEnds",
                  "[01:02:03] Speaker B:\r\nтекст\r\n\r\n[1:00:00] Иван Петров :\r\nещё",
                  {{3723000, "Speaker B", "текст"}, {3600000, "Иван Петров", "ещё"}}},
        TurnsCase{"TextBeforeTheFirstHeading",
                  "вступление\n[00:10] Speaker A:\nответ",
                  {{-1, "", "вступление"}, {10000, "Speaker A", "ответ"}}},
        TurnsCase{"PlainTranscriptWithoutHeadings",
                  "Просто текст.\n\nВторой абзац.",
                  {{-1, "", "Просто текст.\nВторой абзац."}}},
        TurnsCase{"NotHeadings",
                  "[00:75] Speaker A:\n[ab:cd] X:\n[00:05]:\nИтог: да:",
                  {{-1, "", "[00:75] Speaker A:\n[ab:cd] X:\n[00:05]:\nИтог: да:"}}},
        TurnsCase{"TurnWithoutText",
                  "[00:01] Анна:\n\n[00:02] Борис:\nда",
                  {{1000, "Анна", ""}, {2000, "Борис", "да"}}},
        TurnsCase{"Empty", "", {}}),
    [](const testing::TestParamInfo<TurnsCase>& param) { return param.param.name; });

}  // namespace
}  // namespace orvane
