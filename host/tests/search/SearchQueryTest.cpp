/*
 * Checks the two steps that turn typed text into search terms. fullTextQuery must quote every word
 * and phrase, so that none of the text acts as FTS5 syntax. WordStemmer reduces Russian and
 * English word forms to one stem and reports the byte offsets of each word as written.
 */
#include <gtest/gtest.h>

#include "search/SearchQuery.hpp"
#include "search/WordTokenizer.hpp"

namespace orvane {
namespace {

// One case holds a name for the test, the typed text, and the exact expression expected.
struct QueryCase {
    std::string name;
    std::string typed;
    std::string expression;
};

class SearchQueryTest : public testing::TestWithParam<QueryCase> {};

// Every piece of the user's text ends up inside one FTS5 string: none of it is query syntax.
TEST_P(SearchQueryTest, QuotesEveryWordAndPhrase) {
    WordStemmer words;
    EXPECT_EQ(fullTextQuery(GetParam().typed, words), GetParam().expression);
}

// The cases show the rules: « » quote like double quotes, and an unclosed quote runs to the end. A
// quote inside a word splits it, and pieces made only of punctuation, such as '); and "", are
// dropped while words keep their inner punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, SearchQueryTest,
    testing::Values(
        QueryCase{"Words", "  выручка  квартал ", R"("выручка" "квартал")"},
        QueryCase{"Phrases", "\"релиз в марте\" дата «ёлка»", R"("релиз в марте" "дата" "ёлка")"},
        QueryCase{"UnclosedQuote", "дата \"релиз в", R"("дата" "релиз в")"},
        QueryCase{"QuoteInsideAWord", "ab\"cd ef\"gh", R"("ab" "cd ef" "gh")"},
        QueryCase{"SyntaxIsText", "NOT a OR b* NEAR(c d) speaker:x ^e",
                  R"q("NOT" "a" "OR" "b*" "NEAR(c" "d)" "speaker:x" "^e")q"},
        QueryCase{"SqlIsText", "'); DROP TABLE recordings;--", R"("DROP" "TABLE" "recordings;--")"},
        QueryCase{"PunctuationAlone", "- ? \"\" « » *", ""}, QueryCase{"Empty", "", ""}),
    [](const testing::TestParamInfo<QueryCase>& param) { return param.param.name; });

TEST(WordStemmer, MakesOneWordOfRussianAndEnglishWordForms) {
    WordStemmer words;
    std::vector<std::string> stems;
    const std::string text = "Выручки, ВЫРУЧКУ и выручка; Ёлка/елка — meetings meeting 2026";
    std::vector<std::pair<int, int>> spans;
    // The callback returns true for every word; start and end are byte offsets into text.
    words.forEachWord(text, [&](std::string_view stem, int start, int end) {
        stems.emplace_back(stem);
        spans.emplace_back(start, end);
        return true;
    });
    // There are nine words, since the dash is none. Stems match for entries 0, 1 and 3 (forms of
    // выручка), for 4 and 5 (ё against е) and for 6 and 7 (plural against singular), while 2026
    // stays as written.
    ASSERT_EQ(stems.size(), 9u);
    EXPECT_EQ(stems[0], stems[1]);
    EXPECT_EQ(stems[0], stems[3]);
    EXPECT_EQ(stems[4], stems[5]);
    EXPECT_EQ(stems[6], stems[7]);
    EXPECT_EQ(stems[8], "2026");
    // The offsets cover the word as written, for highlighting.
    EXPECT_EQ(text.substr(static_cast<std::size_t>(spans[1].first),
                          static_cast<std::size_t>(spans[1].second - spans[1].first)),
              "ВЫРУЧКУ");
}

}  // namespace
}  // namespace orvane
