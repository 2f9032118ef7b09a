/*
 * Splits UTF-8 text into lower-cased, stemmed words and serves them to SQLite FTS5 as a tokenizer
 * of its own. forEachWord decodes characters one by one and collects runs of word characters into
 * a lower-cased word. It then passes each finished word through stem, which picks a Snowball
 * stemmer by script and remembers the result. The FTS5 callbacks wrap one WordStemmer per
 * tokenizer instance, so each instance has its own stemmers and cache.
 */
#include "search/WordTokenizer.hpp"

#include <libstemmer.h>

#include <cstdint>
#include <unordered_map>

#include "common/Utf8.hpp"

namespace orvane {
namespace {

// Words longer than this are kept as they are: no real word is, and stemming them costs.
constexpr std::size_t kLongestStemmedWord = 120;
// The stems remembered per stemmer; most words of a library repeat, so most lookups hit.
constexpr std::size_t kStemCacheSize = 200000;

struct DecodedCharacter {
    char32_t value = 0;
    int length = 1;  // bytes; an invalid byte is one code point 0xFFFD of length 1
};

// A bad lead byte, a truncated sequence or a bad continuation byte gives U+FFFD of one byte.
// Decoding then resumes at the next byte and never reads past the text.
DecodedCharacter decode(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const unsigned char first = byte(0);
    if (first < 0x80)
        return {first, 1};
    int length = 0;
    char32_t value = 0;
    if ((first & 0xE0) == 0xC0) {
        length = 2;
        value = first & 0x1Fu;
    } else if ((first & 0xF0) == 0xE0) {
        length = 3;
        value = first & 0x0Fu;
    } else if ((first & 0xF8) == 0xF0) {
        length = 4;
        value = first & 0x07u;
    } else {
        return {0xFFFD, 1};
    }
    if (at + static_cast<std::size_t>(length) > text.size())
        return {0xFFFD, 1};
    for (int i = 1; i < length; ++i) {
        const unsigned char next = byte(static_cast<std::size_t>(i));
        if ((next & 0xC0) != 0x80)
            return {0xFFFD, 1};
        value = (value << 6) | (next & 0x3Fu);
    }
    return {value, length};
}

bool isCyrillic(char32_t c) {
    return c >= 0x0400 && c <= 0x052F;
}

// Letters and digits of any script; punctuation, symbols and blanks separate words.
bool isWordCharacter(char32_t c) {
    if (c < 0x80)
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    // Below 0xC0 lie Latin-1 controls and symbols; 0xD7 and 0xF7 are the multiplication and
    // division signs.
    if (c < 0xC0 || c == 0xD7 || c == 0xF7 || c == 0xFFFD)
        return false;
    if (c >= 0x2000 && c <= 0x2BFF)  // punctuation, symbols, arrows, dingbats
        return false;
    if (c >= 0x3000 && c <= 0x303F)  // CJK punctuation
        return false;
    if (c >= 0xE000 && c <= 0xF8FF)  // private use (the index's highlight marks)
        return false;
    if (c >= 0xFE00 && c <= 0xFE6F)  // variation selectors, small and vertical forms
        return false;
    if (c >= 0xFF00 && c <= 0xFF0F)  // full-width punctuation
        return false;
    return !(c >= 0x1F000 && c <= 0x1FAFF);  // emoji and pictographs
}

// Lower case for the scripts of the transcripts (Latin, Cyrillic); "ё" is written "е".
char32_t lowerCase(char32_t c) {
    if (c >= 'A' && c <= 'Z')
        return c + 0x20;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return c + 0x20;
    if (c >= 0x0410 && c <= 0x042F)
        return c + 0x20;
    // Cyrillic 0x0400–0x040F move to their lower case at 0x0450–0x045F and go on to the ё check,
    // so Ё 0x0401 becomes 0x0451 and then 0x0435.
    if (c >= 0x0400 && c <= 0x040F)
        c += 0x50;
    if (c == 0x0451)
        return 0x0435;
    return c;
}

}  // namespace

struct WordStemmer::Stemmers {
    sb_stemmer* russian = sb_stemmer_new("russian", "UTF_8");
    sb_stemmer* english = sb_stemmer_new("english", "UTF_8");
    std::unordered_map<std::string, std::string> cache;
    ~Stemmers() {
        if (russian != nullptr)
            sb_stemmer_delete(russian);
        if (english != nullptr)
            sb_stemmer_delete(english);
    }
};

WordStemmer::WordStemmer() : stemmers_(new Stemmers) {}

WordStemmer::~WordStemmer() {
    delete stemmers_;
}

std::string WordStemmer::stem(std::string_view word) {
    // Overlong words skip both stemming and the cache.
    if (word.size() > kLongestStemmedWord)
        return std::string(word);
    auto& cache = stemmers_->cache;
    std::string key(word);
    if (auto found = cache.find(key); found != cache.end())
        return found->second;
    bool cyrillic = false;
    bool latin = false;
    for (std::size_t at = 0; at < word.size();) {
        const DecodedCharacter c = decode(word, at);
        cyrillic = cyrillic || isCyrillic(c.value);
        latin = latin || (c.value >= 'a' && c.value <= 'z');
        at += static_cast<std::size_t>(c.length);
    }
    // Any Cyrillic letter picks Russian, otherwise any a–z picks English. Words of digits or other
    // scripts are kept as they are, as is every word whose stemmer could not be created.
    sb_stemmer* stemmer = cyrillic ? stemmers_->russian : latin ? stemmers_->english : nullptr;
    std::string result = key;
    if (stemmer != nullptr) {
        const sb_symbol* stemmed =
            sb_stemmer_stem(stemmer, reinterpret_cast<const sb_symbol*>(word.data()),
                            static_cast<int>(word.size()));
        if (stemmed != nullptr) {
            result.assign(reinterpret_cast<const char*>(stemmed),
                          static_cast<std::size_t>(sb_stemmer_length(stemmer)));
        }
    }
    // When full, the cache is emptied as a whole rather than evicting single entries.
    if (cache.size() >= kStemCacheSize)
        cache.clear();
    cache.emplace(std::move(key), result);
    return result;
}

void WordStemmer::forEachWord(std::string_view text, const Visitor& visit) {
    std::string word;
    std::size_t start = 0;
    bool inWord = false;
    // One step past the end, a non-word sentinel closes a word that reaches the end of the text.
    for (std::size_t at = 0; at <= text.size();) {
        const DecodedCharacter c = at < text.size() ? decode(text, at) : DecodedCharacter{0, 1};
        // A combining accent (stress marks) belongs to its word and is dropped.
        if (inWord && c.value == 0x0301) {
            at += static_cast<std::size_t>(c.length);
            continue;
        }
        if (at < text.size() && isWordCharacter(c.value)) {
            if (!inWord) {
                inWord = true;
                start = at;
                word.clear();
            }
            appendUtf8(word, static_cast<std::uint32_t>(lowerCase(c.value)));
        } else if (inWord) {
            inWord = false;
            // `at` is the byte after the word, so start and end bound it in the original text,
            // stress marks included.
            if (!visit(stem(word), static_cast<int>(start), static_cast<int>(at)))
                return;
        }
        at += static_cast<std::size_t>(c.length);
    }
}

namespace {

// FTS5 arguments are ignored; each tokenizer instance gets its own stemmers and cache.
int createTokenizer(void*, const char**, int, Fts5Tokenizer** out) {
    *out = reinterpret_cast<Fts5Tokenizer*>(new WordStemmer);
    return SQLITE_OK;
}

void deleteTokenizer(Fts5Tokenizer* tokenizer) {
    delete reinterpret_cast<WordStemmer*>(tokenizer);
}

int tokenize(Fts5Tokenizer* tokenizer, void* context, int, const char* text, int length,
             int (*token)(void*, int, const char*, int, int, int)) {
    auto* stemmer = reinterpret_cast<WordStemmer*>(tokenizer);
    int status = SQLITE_OK;
    // The first status other than SQLITE_OK stops the walk and is returned to FTS5. The flags
    // argument is ignored, so documents and queries are split alike.
    stemmer->forEachWord(std::string_view(text, static_cast<std::size_t>(length)),
                         [&](std::string_view stem, int start, int end) {
                             status = token(context, 0, stem.data(), static_cast<int>(stem.size()),
                                            start, end);
                             return status == SQLITE_OK;
                         });
    return status;
}

fts5_api* fts5Of(sqlite3* db) {
    fts5_api* api = nullptr;
    sqlite3_stmt* statement = nullptr;
    // Null when the statement cannot be prepared; the pointer is filled in only when FTS5's fts5()
    // function runs.
    if (sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &statement, nullptr) != SQLITE_OK)
        return nullptr;
    sqlite3_bind_pointer(statement, 1, &api, "fts5_api_ptr", nullptr);
    sqlite3_step(statement);
    sqlite3_finalize(statement);
    return api;
}

}  // namespace

int registerWordTokenizer(sqlite3* db) {
    fts5_api* api = fts5Of(db);
    if (api == nullptr)
        return SQLITE_ERROR;
    fts5_tokenizer methods{createTokenizer, deleteTokenizer, tokenize};
    return api->xCreateTokenizer(api, kWordTokenizerName, nullptr, &methods, nullptr);
}

}  // namespace orvane
