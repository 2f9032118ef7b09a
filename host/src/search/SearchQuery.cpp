/*
 * Turns what the user typed into an FTS5 query of quoted strings, which FTS5 joins with an
 * implicit AND. Each run of non-space characters becomes one string, and the text between a pair
 * of quotes from kQuotes becomes one phrase. Pieces in which the WordStemmer finds no word are
 * dropped, so the result may be empty. Example: hello «big cat» gives "hello" "big cat".
 */
#include "search/SearchQuery.hpp"

#include "search/WordTokenizer.hpp"

namespace orvane {
namespace {

struct Quote {
    std::string_view open;
    std::string_view close;
};

// Straight, guillemet and curly pairs, with „ closed by “. An opening mark is recognised at any
// position, even in the middle of a word, and ends the word before it.
constexpr Quote kQuotes[] = {{"\"", "\""}, {"«", "»"}, {"“", "”"}, {"„", "“"}};

bool hasWord(std::string_view text, WordStemmer& words) {
    bool found = false;
    // Returning false stops at the first word found.
    words.forEachWord(text, [&](std::string_view, int, int) {
        found = true;
        return false;
    });
    return found;
}

// Appends `piece` as one FTS5 string. The piece never holds a straight double quote (quotes
// split the text), but any is doubled anyway, as FTS5 strings escape it.
void appendString(std::string& query, std::string_view piece, WordStemmer& words) {
    if (!hasWord(piece, words))
        return;
    if (!query.empty())
        query += ' ';
    query += '"';
    for (const char c : piece) {
        if (c == '"')
            query += '"';
        query += c;
    }
    query += '"';
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

}  // namespace

std::string fullTextQuery(std::string_view typed, WordStemmer& words) {
    std::string query;
    std::size_t at = 0;
    std::size_t wordStart = std::string_view::npos;
    // Flushes the pending word, if one was started, as the text up to end.
    const auto endWord = [&](std::size_t end) {
        if (wordStart != std::string_view::npos)
            appendString(query, typed.substr(wordStart, end - wordStart), words);
        wordStart = std::string_view::npos;
    };
    while (at < typed.size()) {
        const Quote* quote = nullptr;
        for (const Quote& candidate : kQuotes) {
            if (typed.substr(at, candidate.open.size()) == candidate.open) {
                quote = &candidate;
                break;
            }
        }
        if (quote != nullptr) {
            endWord(at);
            const std::size_t start = at + quote->open.size();
            std::size_t close = typed.find(quote->close, start);
            // An unclosed quote runs to the end of the text.
            if (close == std::string_view::npos)
                close = typed.size();
            appendString(query, typed.substr(start, close - start), words);
            at = close == typed.size() ? close : close + quote->close.size();
            continue;
        }
        // Only ASCII white space separates words.
        if (isSpace(typed[at])) {
            endWord(at);
        } else if (wordStart == std::string_view::npos) {
            wordStart = at;
        }
        ++at;
    }
    endWord(typed.size());
    return query;
}

}  // namespace orvane
