/*
 * Keeps a library's transcripts in one SQLite file with FTS5 tables and answers typed searches
 * over turns and folder names. open makes the connection, and prepareSchema registers the
 * tokenizer and inflate, then makes the tables or checks their version and data folder; a writer
 * deletes and rebuilds a file that fails this once. Writers call put and remove between begin and
 * commit, comparing stamps with a library scan. search picks one turn per recording, and snippets
 * then fetches display text for chosen turns. Both map ids to folders through the folders_ cache,
 * which writes and other connections' commits invalidate.
 */
#include "search/SearchIndex.hpp"

#include <unistd.h>

#include <QByteArray>

#include <algorithm>
#include <cstdio>
#include <unordered_map>

#include "search/SearchQuery.hpp"
#include "search/TranscriptTurns.hpp"

namespace orvane {
namespace {

// Raised when the tables change; with the tokenizer's version it makes the file's user_version.
constexpr int kSchemaVersion = 2;
// Example: with kSchemaVersion 2, a tokenizer version of 3 would give 2003, so a change of either
// makes prepareSchema refuse a file made before it.
constexpr int kFileVersion = kSchemaVersion * 1000 + kWordTokenizerVersion;

// A turn's row id: the recording's id above, the turn's number below.
constexpr int kTurnBits = 20;
// 1 << 20 is 1048576 turns per recording. Recording 5's turn 7 gets row id 5 * 1048576 + 7 =
// 5242887, and shifting that right by kTurnBits gives 5 back.
constexpr long long kTurnsPerRecording = 1LL << kTurnBits;
// Up to this many matching turns, each recording's best ranked turn is chosen.
constexpr std::size_t kRankedRows = 3000;

// turns is an external-content FTS5 table that reads its rows through turn_view and stores only
// the index. Its rows must therefore be inserted and deleted by hand, with the same values
// turn_view yields. Names have their own FTS5 table, whose rowid is the recording's id.
constexpr const char* kSchema = R"sql(
CREATE TABLE settings(key TEXT PRIMARY KEY, value TEXT NOT NULL) WITHOUT ROWID;
CREATE TABLE recordings(
    id INTEGER PRIMARY KEY,
    folder TEXT NOT NULL UNIQUE,
    transcript TEXT NOT NULL,
    size INTEGER NOT NULL,
    modified INTEGER NOT NULL);
CREATE VIRTUAL TABLE names USING fts5(name, tokenize='orvane_words');
CREATE TABLE turn_texts(
    id INTEGER PRIMARY KEY,
    speaker TEXT NOT NULL,
    text BLOB NOT NULL,
    start INTEGER NOT NULL);
CREATE VIEW turn_view AS SELECT id, speaker, inflate(text) AS text FROM turn_texts;
CREATE VIRTUAL TABLE turns USING fts5(speaker, text, content='turn_view', content_rowid='id',
                                      tokenize='orvane_words');
)sql";

// Turn texts are kept compressed (about a third of their size for Russian text); the full-text
// table reads them through turn_view, which inflates them with this function.
constexpr int kCompressionLevel = 3;

// qUncompress gives a null array on bad data, and an empty blob also gives null but is a
// legitimate empty text, hence the length test. SQLITE_CORRUPT makes the error damaged(), so a
// writer rebuilds the file on its next open. SQLITE_TRANSIENT makes SQLite copy the text before
// the local array is freed.
void inflateFunction(sqlite3_context* context, int, sqlite3_value** values) {
    const auto* bytes = static_cast<const char*>(sqlite3_value_blob(values[0]));
    const int length = sqlite3_value_bytes(values[0]);
    const QByteArray text = qUncompress(reinterpret_cast<const uchar*>(bytes), length);
    if (text.isNull() && length > 0) {
        sqlite3_result_error_code(context, SQLITE_CORRUPT);
        return;
    }
    sqlite3_result_text(context, text.constData(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// The blob is in qCompress's format, which inflateFunction reads back with qUncompress.
QByteArray deflated(const std::string& text) {
    return qCompress(reinterpret_cast<const uchar*>(text.data()),
                     static_cast<qsizetype>(text.size()), kCompressionLevel);
}

// Owns one prepared statement and finalizes it when it goes out of scope. A failed prepare leaves
// a null statement, which prepared() reports and which sqlite3_finalize accepts.
class Statement {
  public:
    Statement(sqlite3* db, const char* sql) {
        status_ = sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr);
    }
    ~Statement() { sqlite3_finalize(statement_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool prepared() const { return status_ == SQLITE_OK; }
    // SQLITE_TRANSIENT copies the bytes, so temporaries such as the result of deflated can be
    // bound.
    void bind(int index, const std::string& text) {
        sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT);
    }
    void bind(int index, long long value) { sqlite3_bind_int64(statement_, index, value); }
    void bind(int index, const QByteArray& blob) {
        sqlite3_bind_blob(statement_, index, blob.constData(), static_cast<int>(blob.size()),
                          SQLITE_TRANSIENT);
    }
    // SQLITE_ROW, SQLITE_DONE or an error code.
    int step() { return sqlite3_step(statement_); }
    // Bindings are cleared as well, so a reused statement never carries a value over from its last
    // row.
    void reset() {
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
    }
    long long integer(int column) const { return sqlite3_column_int64(statement_, column); }
    std::string text(int column) const {
        // The text is fetched before its byte count, the order SQLite asks for, so the count is of
        // the UTF-8 form. A NULL value becomes an empty string.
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

// db is null when sqlite3_open_v2 could not even allocate a handle, and the message then comes
// from the code alone.
IndexError errorOf(sqlite3* db, int code) {
    return IndexError{code, db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code)};
}

// The highlight marks are the index's own: taken out of the text so that a snippet's marks are
// always its matches.
std::string withoutMarks(std::string text) {
    for (const char* mark : {kMatchStart, kMatchEnd}) {
        // Each mark is three bytes in UTF-8. The search starts again at the same position, so it
        // also catches a mark that an erase has joined together.
        for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at))
            text.erase(at, 3);
    }
    return text;
}

}  // namespace

bool IndexError::damaged() const {
    // Extended result codes keep the primary code in the low eight bits: SQLITE_CORRUPT_VTAB, 267,
    // masks to 11, which is SQLITE_CORRUPT.
    const int primary = code & 0xFF;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

IndexError SearchIndex::lastError() const {
    return errorOf(db_, sqlite3_extended_errcode(db_));
}

void SearchIndex::discard(const std::string& file) {
    // Failures to unlink, such as for a journal that does not exist, are ignored.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        ::unlink((file + suffix).c_str());
}

IndexResult<std::unique_ptr<SearchIndex>> SearchIndex::open(const std::string& file,
                                                            const std::string& dataFolder,
                                                            Role role) {
    // At most two tries: the second follows only when a writer has discarded an unusable file on
    // the first.
    for (int attempt = 0; attempt < 2; ++attempt) {
        sqlite3* db = nullptr;
        // Only the writer may create the file; a reader asked to open a missing file gets the open
        // error.
        const int opened = sqlite3_open_v2(
            file.c_str(), &db,
            role == Role::Writer ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX
                                 : SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
            nullptr);
        if (opened != SQLITE_OK) {
            IndexError error = errorOf(db, opened);
            // sqlite3_open_v2 may hand back a handle even when it fails, so it is closed here.
            sqlite3_close(db);
            return error;
        }
        std::unique_ptr<SearchIndex> index(new SearchIndex(db));
        IndexStatus prepared = index->prepareSchema(dataFolder, role);
        if (prepared)
            return index;
        // Destroying the index closes its connection before the file is deleted.
        index.reset();
        // Damaged, made by another version or for another data folder: start again empty.
        if (role == Role::Writer && attempt == 0 &&
            (prepared.error().damaged() || prepared.error().code == SQLITE_SCHEMA)) {
            discard(file);
            continue;
        }
        // A reader, or a writer whose rebuilt file still fails, gets the error as it is.
        return prepared.error();
    }
    return IndexError{SQLITE_ERROR, "the search index could not be made"};
}

SearchIndex::~SearchIndex() {
    sqlite3_close_v2(db_);
}

IndexStatus SearchIndex::prepareSchema(const std::string& dataFolder, Role role) {
    // Waits up to five seconds on a lock held by another connection to the file before an
    // operation fails with SQLITE_BUSY.
    sqlite3_busy_timeout(db_, 5000);
    // The tokenizer and inflate must both exist on this connection before any table is touched,
    // because the FTS5 tables name the tokenizer and turn_view calls inflate.
    if (registerWordTokenizer(db_) != SQLITE_OK)
        return lastError();
    if (sqlite3_create_function(db_, "inflate", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                inflateFunction, nullptr, nullptr) != SQLITE_OK)
        return lastError();
    const auto run = [&](const char* sql) -> IndexStatus {
        if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            return lastError();
        return {};
    };
    // WAL lets readers keep reading while the writer commits, and NORMAL syncs less often than the
    // default.
    if (auto status = run("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"); !status)
        return status;
    Statement version(db_, "PRAGMA user_version");
    if (!version.prepared() || version.step() != SQLITE_ROW)
        return lastError();
    const long long found = version.integer(0);
    // A user_version of 0 means a new or empty file. A reader cannot make the tables, so it
    // reports SQLITE_SCHEMA, and open never discards a file for a reader.
    if (found == 0 && role == Role::Reader)
        return IndexError{SQLITE_SCHEMA, "the search index is not made yet"};
    if (found == 0) {
        // BEGIN IMMEDIATE takes the write lock first. Of two writers starting together, only one
        // creates the tables, and the other then sees them in the check below.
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
            // The version is set last, inside the same transaction, so a file never shows it
            // without its tables and its data_folder setting.
            const std::string setVersion = "PRAGMA user_version=" + std::to_string(kFileVersion);
            if (auto status = run(setVersion.c_str()); !status)
                return status;
        }
        again.reset();
        return run("COMMIT");
    }
    // An older or newer layout or tokenizer: the writer rebuilds the file, and a reader gives up.
    if (found != kFileVersion)
        return IndexError{SQLITE_SCHEMA, "the search index was made by another version"};
    Statement folder(db_, "SELECT value FROM settings WHERE key = 'data_folder'");
    if (!folder.prepared())
        return lastError();
    // A missing setting row counts as another data folder.
    if (folder.step() != SQLITE_ROW || folder.text(0) != dataFolder)
        return IndexError{SQLITE_SCHEMA, "the search index was made for another data folder"};
    return {};
}

// Gives each indexed folder's stamp, for comparing with a scan of the library to find recordings
// to put or remove.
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
        // The rollback ends the transaction, so the connection is not left inside it after a
        // failed commit.
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        return error;
    }
    return {};
}

IndexStatus SearchIndex::remove(const std::string& folder) {
    foldersValid_ = false;
    Statement find(db_, "SELECT id FROM recordings WHERE folder = ?1");
    if (!find.prepared())
        return lastError();
    find.bind(1, folder);
    const int found = find.step();
    // An unknown folder is nothing to remove and is not an error.
    if (found == SQLITE_DONE)
        return {};
    if (found != SQLITE_ROW)
        return lastError();
    const long long id = find.integer(0);
    // The full-text table forgets a row when given the row's indexed values once more.
    Statement forget(
        db_,
        "INSERT INTO turns(turns, rowid, speaker, text) "
        "SELECT 'delete', id, speaker, text FROM turn_view WHERE id BETWEEN ?1 AND ?2");
    Statement texts(db_, "DELETE FROM turn_texts WHERE id BETWEEN ?1 AND ?2");
    Statement name(db_, "DELETE FROM names WHERE rowid = ?1");
    Statement recording(db_, "DELETE FROM recordings WHERE id = ?1");
    if (!forget.prepared() || !texts.prepared() || !name.prepared() || !recording.prepared())
        return lastError();
    for (Statement* turns : {&forget, &texts}) {
        // Recording 5's turns span 5242880 to 6291455, the whole block its id reserves.
        turns->bind(1, id * kTurnsPerRecording);
        turns->bind(2, id * kTurnsPerRecording + kTurnsPerRecording - 1);
    }
    name.bind(1, id);
    recording.bind(1, id);
    // The 'delete' rows read their values from turn_view, so they must run before the turn_texts
    // rows go. Otherwise the full-text index would keep entries for turns that no longer exist.
    if (forget.step() != SQLITE_DONE || texts.step() != SQLITE_DONE || name.step() != SQLITE_DONE ||
        recording.step() != SQLITE_DONE)
        return lastError();
    return {};
}

IndexStatus SearchIndex::put(const std::string& folder, const TranscriptStamp& stamp,
                             const std::string& transcript) {
    foldersValid_ = false;
    // The recording gets a new id, so its old rows are deleted rather than overwritten.
    if (auto removed = remove(folder); !removed)
        return removed;
    Statement recording(db_,
                        "INSERT INTO recordings(folder, transcript, size, modified) "
                        "VALUES(?1, ?2, ?3, ?4)");
    Statement name(db_, "INSERT INTO names(rowid, name) VALUES(?1, ?2)");
    Statement text(db_, "INSERT INTO turn_texts(id, speaker, text, start) VALUES(?1, ?2, ?3, ?4)");
    Statement turn(db_, "INSERT INTO turns(rowid, speaker, text) VALUES(?1, ?2, ?3)");
    if (!recording.prepared() || !name.prepared() || !text.prepared() || !turn.prepared())
        return lastError();
    recording.bind(1, folder);
    recording.bind(2, stamp.fileName);
    recording.bind(3, stamp.size);
    recording.bind(4, stamp.modifiedNs);
    if (recording.step() != SQLITE_DONE)
        return lastError();
    // recordings.id is an INTEGER PRIMARY KEY, so the id is the rowid SQLite just assigned.
    const long long id = sqlite3_last_insert_rowid(db_);
    name.bind(1, id);
    name.bind(2, folder);
    if (name.step() != SQLITE_DONE)
        return lastError();
    long long number = 0;
    // Turns are numbered from 0 in the order parseTranscriptTurns returns them. The unranked path
    // of search relies on this when it takes a recording's first match as its earliest.
    for (const TranscriptTurn& parsed : parseTranscriptTurns(transcript)) {
        // Beyond the turns a recording's ids hold (a million), the rest is not indexed.
        if (number == kTurnsPerRecording)
            break;
        const long long rowid = id * kTurnsPerRecording + number++;
        // Marks are removed before storing, so any mark in a later snippet is one that snippet()
        // placed.
        const std::string speaker = withoutMarks(parsed.speaker);
        const std::string content = withoutMarks(parsed.text);
        text.bind(1, rowid);
        text.bind(2, speaker);
        // turn_texts stores the compressed text, while turns is given the plain text. That must be
        // the same text turn_view inflates, or a later 'delete' would not match what was indexed.
        text.bind(3, deflated(content));
        text.bind(4, parsed.startMs);
        turn.bind(1, rowid);
        turn.bind(2, speaker);
        turn.bind(3, content);
        if (text.step() != SQLITE_DONE || turn.step() != SQLITE_DONE)
            return lastError();
        text.reset();
        turn.reset();
    }
    return {};
}

const std::unordered_map<long long, std::string>* SearchIndex::folders() {
    // data_version changes when another connection commits, so the writer's changes reach a
    // reader's cache on its next search.
    Statement version(db_, "PRAGMA data_version");
    if (!version.prepared() || version.step() != SQLITE_ROW)
        return nullptr;
    const long long seen = version.integer(0);
    // To reuse the map, both the flag (for this connection's writes) and the version (for other
    // connections') must be unchanged.
    if (foldersValid_ && seen == foldersVersion_)
        return &folders_;
    Statement query(db_, "SELECT id, folder FROM recordings");
    if (!query.prepared())
        return nullptr;
    folders_.clear();
    int status = SQLITE_ROW;
    while ((status = query.step()) == SQLITE_ROW)
        folders_.emplace(query.integer(0), query.text(1));
    if (status != SQLITE_DONE)
        return nullptr;
    foldersVersion_ = seen;
    foldersValid_ = true;
    // The pointer is to the member map and stays good until the next call that reloads it.
    return &folders_;
}

IndexResult<SearchMatches> SearchIndex::search(const std::string& typed) {
    SearchMatches matches;
    const std::string expression = fullTextQuery(typed, words_);
    if (expression.empty())
        return matches;
    // The first matching turn of each recording (rows come in turn order), or, while the matches
    // are few enough to rank quickly, the best ranked one.
    std::vector<long long> rows;
    {
        // FTS5 returns these rows in ascending rowid order, so each recording's turns come in turn
        // order and recordings come in id order.
        Statement turns(db_, "SELECT rowid FROM turns WHERE turns MATCH ?1");
        if (!turns.prepared())
            return lastError();
        turns.bind(1, expression);
        int status = SQLITE_ROW;
        while ((status = turns.step()) == SQLITE_ROW)
            rows.push_back(turns.integer(0));
        if (status != SQLITE_DONE)
            return lastError();
    }
    struct Best {
        long long turn = 0;
        double rank = 0;
    };
    std::unordered_map<long long, Best> best;  // by recording id
    std::vector<long long> order;              // recording ids, best first when ranked
    // Ranking needs bm25 for every matching row, so it runs only while there are at most 3000
    // rows. Beyond that, each recording keeps its earliest matching turn, and recordings stay in
    // id order.
    if (rows.size() <= kRankedRows) {
        // ORDER BY rank sorts by bm25 from best to worst. The first row seen for a recording is
        // therefore its best turn, and order lists recordings from best to worst.
        Statement ranked(db_,
                         "SELECT rowid, bm25(turns) FROM turns WHERE turns MATCH ?1 ORDER BY rank");
        if (!ranked.prepared())
            return lastError();
        ranked.bind(1, expression);
        int status = SQLITE_ROW;
        while ((status = ranked.step()) == SQLITE_ROW) {
            const long long recording = ranked.integer(0) >> kTurnBits;
            // emplace keeps the first entry for a recording and reports whether it was new.
            if (best.emplace(recording, Best{ranked.integer(0), ranked.real(1)}).second)
                order.push_back(recording);
        }
        if (status != SQLITE_DONE)
            return lastError();
    } else {
        for (const long long row : rows) {
            const long long recording = row >> kTurnBits;
            if (best.emplace(recording, Best{row, 0}).second)
                order.push_back(recording);
        }
    }
    const auto* folders = this->folders();
    if (folders == nullptr)
        return lastError();
    // Matches whose recording is missing from the cache are dropped.
    for (const long long recording : order) {
        auto folder = folders->find(recording);
        if (folder != folders->end())
            matches.turns.push_back(TurnMatch{folder->second, best[recording].turn});
    }

    // Name matches use the same expression, and their rowid is the recording id itself.
    Statement names(db_, "SELECT rowid FROM names WHERE names MATCH ?1");
    if (!names.prepared())
        return lastError();
    names.bind(1, expression);
    int status = SQLITE_ROW;
    while ((status = names.step()) == SQLITE_ROW) {
        auto folder = folders->find(names.integer(0));
        if (folder != folders->end())
            matches.names.push_back(folder->second);
    }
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
    // snippet() marks the matches in column 1, the turn text, with the index's marks, puts an
    // ellipsis at cut ends and keeps at most 24 tokens. Shifting right by 20, as kTurnBits does,
    // finds the recording, and the MATCH gives snippet() its matching words.
    const std::string sql =
        std::string("SELECT r.folder, x.start, x.speaker, snippet(turns, 1, '") + kMatchStart +
        "', '" + kMatchEnd +
        "', '…', 24) FROM turns t JOIN recordings r ON r.id = t.rowid >> 20 "
        "JOIN turn_texts x ON x.id = t.rowid WHERE turns MATCH ?1 AND t.rowid = ?2";
    Statement query(db_, sql.c_str());
    if (!query.prepared())
        return lastError();
    for (const long long turn : turns) {
        // Each turn is a separate one-row lookup. A turn that no longer matches or exists gives
        // SQLITE_DONE and is left out.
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

// VACUUM cannot run inside a transaction, so this is called outside begin and commit. The TRUNCATE
// checkpoint also empties the WAL file.
IndexStatus SearchIndex::optimize() {
    // Merged into one segment, and the pages freed by merging given back to the file system.
    if (sqlite3_exec(db_,
                     "INSERT INTO turns(turns) VALUES('optimize');"
                     "INSERT INTO names(names) VALUES('optimize');"
                     "VACUUM; PRAGMA wal_checkpoint(TRUNCATE);",
                     nullptr, nullptr, nullptr) != SQLITE_OK)
        return lastError();
    return {};
}

}  // namespace orvane
