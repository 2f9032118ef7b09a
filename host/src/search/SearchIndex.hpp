#pragma once

#include <sqlite3.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/Result.hpp"
#include "search/WordTokenizer.hpp"

namespace orvane {

// Why an operation of the index failed: SQLite's result code and its message.
struct IndexError {
    int code = SQLITE_ERROR;
    std::string message;
    // The file is not a database, or a damaged one: it is thrown away and built anew.
    bool damaged() const;
};

template <typename T>
using IndexResult = Result<T, IndexError>;
using IndexStatus = Status<IndexError>;

// What a recording's transcript was when it was indexed; a change of any field means the
// transcript has changed. A recording without a transcript has an empty file name.
struct TranscriptStamp {
    std::string fileName;
    long long size = 0;
    long long modifiedNs = 0;
    bool operator==(const TranscriptStamp&) const = default;
};

// The best matching turn of one recording (its time and text come with its snippet).
struct TurnMatch {
    std::string folder;
    long long turn = 0;
};

struct SearchMatches {
    std::vector<TurnMatch> turns;    // one per recording whose transcript matches, best first
    std::vector<std::string> names;  // recordings whose name matches
};

// One matching turn for display: its text around the matching words, each match between
// kMatchStart and kMatchEnd.
struct TurnSnippet {
    long long turn = 0;
    std::string folder;
    long long startMs = -1;
    std::string speaker;
    std::string text;
};

inline constexpr const char* kMatchStart = "\xEE\x80\x80";  // U+E000
inline constexpr const char* kMatchEnd = "\xEE\x80\x81";    // U+E001

// The full-text index of a library's transcripts, one SQLite file: per recording its folder
// name (indexed too), the stamp of its transcript, and one row per speaker turn (speaker name
// and text, both indexed with WordStemmer, and the turn's start). A file made for another data
// folder, by another version of the index, or that is no database is replaced by an empty one.
//
// One connection per object; an object is used by one thread at a time. Several objects (one
// writer, readers) may share a file.
class SearchIndex {
  public:
    // The writer makes the file (or replaces it, see above); a reader only opens one that is
    // ready for `dataFolder`.
    enum class Role { Writer, Reader };
    static IndexResult<std::unique_ptr<SearchIndex>> open(const std::string& file,
                                                          const std::string& dataFolder,
                                                          Role role = Role::Writer);
    // Removes the file with its journal files.
    static void discard(const std::string& file);
    ~SearchIndex();
    SearchIndex(const SearchIndex&) = delete;
    SearchIndex& operator=(const SearchIndex&) = delete;

    IndexResult<std::unordered_map<std::string, TranscriptStamp>> stamps();

    // Replaces what the index holds for the recording `folder`.
    IndexStatus put(const std::string& folder, const TranscriptStamp& stamp,
                    const std::string& transcript);
    IndexStatus remove(const std::string& folder);

    // Several changes in one transaction: far faster, and seen by readers together.
    IndexStatus begin();
    IndexStatus commit();

    // What the user typed (see fullTextQuery); nothing matches an empty query.
    IndexResult<SearchMatches> search(const std::string& typed);
    // The snippets of the given turns for the same typed text; unknown turns are left out.
    IndexResult<std::vector<TurnSnippet>> snippets(const std::string& typed,
                                                   const std::vector<long long>& turns);

    // Merges the index into its most compact form (after a first build).
    IndexStatus optimize();

  private:
    explicit SearchIndex(sqlite3* db) : db_(db) {}
    IndexStatus prepareSchema(const std::string& dataFolder, Role role);
    IndexError lastError() const;
    // Recording ids to folder names, read again when the file has changed.
    const std::unordered_map<long long, std::string>* folders();

    sqlite3* db_;
    WordStemmer words_;
    std::unordered_map<long long, std::string> folders_;
    long long foldersVersion_ = 0;
    bool foldersValid_ = false;
};

}  // namespace orvane
