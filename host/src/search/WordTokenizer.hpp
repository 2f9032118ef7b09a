#pragma once

#include <sqlite3.h>

#include <functional>
#include <string>
#include <string_view>

namespace orvane {

// The words of a text as the transcript index keeps them: runs of letters and digits, lower
// case, each reduced to its stem by Snowball's stemmer for its script (Russian for words with
// Cyrillic letters, English for Latin ones), so that "выручка", "выручки" and "выручку" are one
// word. `start` and `end` are the word's byte offsets in the text.
class WordStemmer {
  public:
    WordStemmer();
    ~WordStemmer();
    WordStemmer(const WordStemmer&) = delete;
    WordStemmer& operator=(const WordStemmer&) = delete;

    using Visitor = std::function<bool(std::string_view stem, int start, int end)>;
    // Calls `visit` for each word in order; stops early when it returns false.
    void forEachWord(std::string_view text, const Visitor& visit);

    std::string stem(std::string_view lowerCaseWord);

  private:
    struct Stemmers;
    Stemmers* stemmers_;
};

// The FTS5 tokenizer over WordStemmer, registered with a connection under this name.
inline constexpr const char* kWordTokenizerName = "orvane_words";
// Raised when the tokenizer's output changes, so that an index made with another one is rebuilt.
inline constexpr int kWordTokenizerVersion = 1;

// Registers the tokenizer with the connection's FTS5. SQLITE_OK or SQLite's error code.
int registerWordTokenizer(sqlite3* db);

}  // namespace orvane
