#pragma once

#include <string>
#include <string_view>

namespace orvane {

class WordStemmer;

// The full-text expression for what the user typed into the search field. The user's text is
// never taken as query syntax: every word and every quoted phrase ("…", «…» or “…”; an unclosed
// quote runs to the end) becomes one quoted FTS5 string, and all of them must occur. Pieces
// without a word (punctuation alone) are left out; an empty result means nothing to search for.
std::string fullTextQuery(std::string_view typed, WordStemmer& words);

}  // namespace orvane
