#include "search/SearchIndex.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <unordered_map>

#include "search/SearchQuery.hpp"
#include "search/TranscriptTurns.hpp"

namespace orvane {
namespace {

// Raised when the tables change; with the tokenizer's version it makes the file's user_version.
constexpr int kSchemaVersion = 1;
constexpr int kFileVersion = kSchemaVersion * 1000 + kWordTokenizerVersion;

// A turn's row id: the recording's id above, the turn's number below.
constexpr int kTurnBits = 20;
constexpr long long kTurnsPerRecording = 1LL << kTurnBits;

constexpr const char* kSchema = R"sql(
CREATE TABLE settings(key TEXT PRIMARY KEY, value TEXT NOT NULL) WITHOUT ROWID;
CREATE TABLE recordings(
    id INTEGER PRIMARY KEY,
    folder TEXT NOT NULL UNIQUE,
    transcript TEXT NOT NULL,
    size INTEGER NOT NULL,
    modified INTEGER NOT NULL);
CREATE VIRTUAL TABLE names USING fts5(name, tokenize='orvane_words');
CREATE VIRTUAL TABLE turns USING fts5(speaker, text, start UNINDEXED, tokenize='orvane_words');
)sql";

class Statement {
  public:
    Statement(sqlite3* db, const char* sql) {
        status_ = sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr);
    }
    ~Statement() { sqlite3_finalize(statement_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool prepared() const { return status_ == SQLITE_OK; }
    void bind(int index, const std::string& text) {
        sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT);
    }
    void bind(int index, long long value) { sqlite3_bind_int64(statement_, index, value); }
    // SQLITE_ROW, SQLITE_DONE or an error code.
    int step() { return sqlite3_step(statement_); }
    void reset() {
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
    }
    long long integer(int column) const { return sqlite3_column_int64(statement_, column); }
    std::string text(int column) const {
        const auto* bytes = sqlite3_column_text(statement_, column);
        return bytes == nullptr
                   ? std::string()
                   : std::string(
                         reinterpret_cast<const char*>(bytes),
                         static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)));
    }
    double real(int column) const { return sqlite3_column_double(statement_, column); }

  private:
    sqlite3_stmt* statement_ = nullptr;
    int status_ = SQLITE_ERROR;
};

IndexError errorOf(sqlite3* db, int code) {
    return IndexError{code, db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code)};
}

// The highlight marks are the index's own: taken out of the text so that a snippet's marks are
// always its matches.
std::string withoutMarks(std::string text) {
    for (const char* mark : {kMatchStart, kMatchEnd}) {
        for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at))
            text.erase(at, 3);
    }
    return text;
}

}  // namespace

bool IndexError::damaged() const {
    const int primary = code & 0xFF;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

IndexError SearchIndex::lastError() const {
    return errorOf(db_, sqlite3_extended_errcode(db_));
}

void SearchIndex::discard(const std::string& file) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        ::unlink((file + suffix).c_str());
}

IndexResult<std::unique_ptr<SearchIndex>> SearchIndex::open(const std::string& file,
                                                            const std::string& dataFolder,
                                                            Role role) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        sqlite3* db = nullptr;
        const int opened = sqlite3_open_v2(
            file.c_str(), &db,
            role == Role::Writer ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX
                                 : SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
            nullptr);
        if (opened != SQLITE_OK) {
            IndexError error = errorOf(db, opened);
            sqlite3_close(db);
            return error;
        }
        std::unique_ptr<SearchIndex> index(new SearchIndex(db));
        IndexStatus prepared = index->prepareSchema(dataFolder, role);
        if (prepared)
            return index;
        index.reset();
        // Damaged, made by another version or for another data folder: start again empty.
        if (role == Role::Writer && attempt == 0 &&
            (prepared.error().damaged() || prepared.error().code == SQLITE_SCHEMA)) {
            discard(file);
            continue;
        }
        return prepared.error();
    }
    return IndexError{SQLITE_ERROR, "the search index could not be made"};
}

SearchIndex::~SearchIndex() {
    sqlite3_close_v2(db_);
}

IndexStatus SearchIndex::prepareSchema(const std::string& dataFolder, Role role) {
    sqlite3_busy_timeout(db_, 5000);
    if (registerWordTokenizer(db_) != SQLITE_OK)
        return lastError();
    const auto run = [&](const char* sql) -> IndexStatus {
        if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            return lastError();
        return {};
    };
    if (auto status = run("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"); !status)
        return status;
    Statement version(db_, "PRAGMA user_version");
    if (!version.prepared() || version.step() != SQLITE_ROW)
        return lastError();
    const long long found = version.integer(0);
    if (found == 0 && role == Role::Reader)
        return IndexError{SQLITE_SCHEMA, "the search index is not made yet"};
    if (found == 0) {
        if (auto status = run("BEGIN IMMEDIATE"); !status)
            return status;
        Statement again(db_, "PRAGMA user_version");
        if (!again.prepared() || again.step() != SQLITE_ROW)
            return lastError();
        // Another connection may have made the tables meanwhile.
        if (again.integer(0) == 0) {
            again.reset();
            if (auto status = run(kSchema); !status)
                return status;
            Statement folder(db_, "INSERT INTO settings(key, value) VALUES('data_folder', ?1)");
            folder.bind(1, dataFolder);
            if (folder.step() != SQLITE_DONE)
                return lastError();
            const std::string setVersion = "PRAGMA user_version=" + std::to_string(kFileVersion);
            if (auto status = run(setVersion.c_str()); !status)
                return status;
        }
        again.reset();
        return run("COMMIT");
    }
    if (found != kFileVersion)
        return IndexError{SQLITE_SCHEMA, "the search index was made by another version"};
    Statement folder(db_, "SELECT value FROM settings WHERE key = 'data_folder'");
    if (!folder.prepared())
        return lastError();
    if (folder.step() != SQLITE_ROW || folder.text(0) != dataFolder)
        return IndexError{SQLITE_SCHEMA, "the search index was made for another data folder"};
    return {};
}

IndexResult<std::unordered_map<std::string, TranscriptStamp>> SearchIndex::stamps() {
    Statement query(db_, "SELECT folder, transcript, size, modified FROM recordings");
    if (!query.prepared())
        return lastError();
    std::unordered_map<std::string, TranscriptStamp> stamps;
    int status = SQLITE_ROW;
    while ((status = query.step()) == SQLITE_ROW)
        stamps.emplace(query.text(0),
                       TranscriptStamp{query.text(1), query.integer(2), query.integer(3)});
    if (status != SQLITE_DONE)
        return lastError();
    return stamps;
}

IndexStatus SearchIndex::begin() {
    if (sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        return lastError();
    return {};
}

IndexStatus SearchIndex::commit() {
    if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        IndexError error = lastError();
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        return error;
    }
    return {};
}

IndexStatus SearchIndex::remove(const std::string& folder) {
    Statement find(db_, "SELECT id FROM recordings WHERE folder = ?1");
    if (!find.prepared())
        return lastError();
    find.bind(1, folder);
    const int found = find.step();
    if (found == SQLITE_DONE)
        return {};
    if (found != SQLITE_ROW)
        return lastError();
    const long long id = find.integer(0);
    Statement turns(db_, "DELETE FROM turns WHERE rowid BETWEEN ?1 AND ?2");
    Statement name(db_, "DELETE FROM names WHERE rowid = ?1");
    Statement recording(db_, "DELETE FROM recordings WHERE id = ?1");
    if (!turns.prepared() || !name.prepared() || !recording.prepared())
        return lastError();
    turns.bind(1, id * kTurnsPerRecording);
    turns.bind(2, id * kTurnsPerRecording + kTurnsPerRecording - 1);
    name.bind(1, id);
    recording.bind(1, id);
    if (turns.step() != SQLITE_DONE || name.step() != SQLITE_DONE ||
        recording.step() != SQLITE_DONE)
        return lastError();
    return {};
}

IndexStatus SearchIndex::put(const std::string& folder, const TranscriptStamp& stamp,
                             const std::string& transcript) {
    if (auto removed = remove(folder); !removed)
        return removed;
    Statement recording(db_,
                        "INSERT INTO recordings(folder, transcript, size, modified) "
                        "VALUES(?1, ?2, ?3, ?4)");
    Statement name(db_, "INSERT INTO names(rowid, name) VALUES(?1, ?2)");
    Statement turn(db_, "INSERT INTO turns(rowid, speaker, text, start) VALUES(?1, ?2, ?3, ?4)");
    if (!recording.prepared() || !name.prepared() || !turn.prepared())
        return lastError();
    recording.bind(1, folder);
    recording.bind(2, stamp.fileName);
    recording.bind(3, stamp.size);
    recording.bind(4, stamp.modifiedNs);
    if (recording.step() != SQLITE_DONE)
        return lastError();
    const long long id = sqlite3_last_insert_rowid(db_);
    name.bind(1, id);
    name.bind(2, folder);
    if (name.step() != SQLITE_DONE)
        return lastError();
    long long number = 0;
    for (const TranscriptTurn& parsed : parseTranscriptTurns(transcript)) {
        // Beyond the turns a recording's ids hold (a million), the rest is not indexed.
        if (number == kTurnsPerRecording)
            break;
        turn.bind(1, id * kTurnsPerRecording + number++);
        turn.bind(2, withoutMarks(parsed.speaker));
        turn.bind(3, withoutMarks(parsed.text));
        turn.bind(4, parsed.startMs);
        if (turn.step() != SQLITE_DONE)
            return lastError();
        turn.reset();
    }
    return {};
}

IndexResult<SearchMatches> SearchIndex::search(const std::string& typed) {
    SearchMatches matches;
    const std::string expression = fullTextQuery(typed, words_);
    if (expression.empty())
        return matches;
    Statement turns(db_,
                    "SELECT r.folder, t.rowid, t.start, bm25(turns) FROM turns t "
                    "JOIN recordings r ON r.id = t.rowid >> 20 WHERE turns MATCH ?1");
    if (!turns.prepared())
        return lastError();
    turns.bind(1, expression);
    struct Best {
        TurnMatch match;
        double rank = 0;
    };
    std::unordered_map<std::string, Best> best;
    int status = SQLITE_ROW;
    while ((status = turns.step()) == SQLITE_ROW) {
        const double rank = turns.real(3);
        std::string folder = turns.text(0);
        auto found = best.find(folder);
        if (found == best.end())
            best.emplace(folder, Best{{folder, turns.integer(1), turns.integer(2)}, rank});
        else if (rank < found->second.rank)
            found->second = Best{{folder, turns.integer(1), turns.integer(2)}, rank};
    }
    if (status != SQLITE_DONE)
        return lastError();
    std::vector<Best> ranked;
    ranked.reserve(best.size());
    for (auto& [folder, entry] : best)
        ranked.push_back(std::move(entry));
    std::sort(ranked.begin(), ranked.end(),
              [](const Best& a, const Best& b) { return a.rank < b.rank; });
    for (Best& entry : ranked)
        matches.turns.push_back(std::move(entry.match));

    Statement names(db_,
                    "SELECT r.folder FROM names n JOIN recordings r ON r.id = n.rowid "
                    "WHERE names MATCH ?1");
    if (!names.prepared())
        return lastError();
    names.bind(1, expression);
    while ((status = names.step()) == SQLITE_ROW)
        matches.names.push_back(names.text(0));
    if (status != SQLITE_DONE)
        return lastError();
    return matches;
}

IndexResult<std::vector<TurnSnippet>> SearchIndex::snippets(const std::string& typed,
                                                            const std::vector<long long>& turns) {
    std::vector<TurnSnippet> snippets;
    const std::string expression = fullTextQuery(typed, words_);
    if (expression.empty())
        return snippets;
    const std::string sql =
        std::string("SELECT r.folder, t.start, t.speaker, snippet(turns, 1, '") + kMatchStart +
        "', '" + kMatchEnd +
        "', '…', 24) FROM turns t JOIN recordings r ON r.id = t.rowid >> 20 "
        "WHERE turns MATCH ?1 AND t.rowid = ?2";
    Statement query(db_, sql.c_str());
    if (!query.prepared())
        return lastError();
    for (const long long turn : turns) {
        query.bind(1, expression);
        query.bind(2, turn);
        const int status = query.step();
        if (status == SQLITE_ROW)
            snippets.push_back(
                TurnSnippet{turn, query.text(0), query.integer(1), query.text(2), query.text(3)});
        else if (status != SQLITE_DONE)
            return lastError();
        query.reset();
    }
    return snippets;
}

IndexStatus SearchIndex::optimize() {
    if (sqlite3_exec(db_,
                     "INSERT INTO turns(turns) VALUES('optimize');"
                     "INSERT INTO names(names) VALUES('optimize');",
                     nullptr, nullptr, nullptr) != SQLITE_OK)
        return lastError();
    return {};
}

}  // namespace orvane
